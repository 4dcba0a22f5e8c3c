// The map scene's render, inline at the frame's render step or in the map
// render worker, which draws while the main thread runs the world frame.
//
// Threads: the main thread prepares the scene (lights, shadows, culling),
// sets MapWorkerBusy and signals MapState.StartEvent; the worker renders and
// signals MapState.DoneEvent; the main thread waits for it before it touches
// the scene again. MapState.PickState is the only value both sides write: the
// worker turns Picking into Drawn only between the two events.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <pthread.h>
#include <thread>

#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/map/Landscape_Armies.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/map/Landscape_Placement.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_RunOptions.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapState.h"

SCREEN_INTERFACE_INSTANCE(TMapRenderHooks, MapRenderHooks, {.DrawScene = DrawMapSceneIfBuilt});

namespace {

std::thread MapRenderThreadHandle;
std::atomic<bool> MapRenderStopping{false};
// Frames the worker has drawn (tests read it after the done event).
std::atomic<int64_t> MapWorkerFrames{0};
// Whether this frame's render went to the worker (the wait is due).
bool MapRenderSignalled = false;

// Where the map's live frames spend their time (a test-mode run prints it
// at the end): the whole frame, the wait for the worker at its render
// step's end, the render itself; the frames that drew the picking passes
// apart.
using TMapClock = std::chrono::steady_clock;
struct TMapFrameTimes {
    int64_t Frames = 0, PickFrames = 0;
    double FrameMs = 0, LargestMs = 0, WaitMs = 0, RenderMs = 0;
    double PickFrameMs = 0, PickWaitMs = 0;
};
TMapFrameTimes MapFrameTimes;
TMapClock::time_point MapFrameStart;
bool MapFramePicking = false;
double MapFrameWaitMs = 0;
// Written by whichever thread renders, read after the done event.
double MapFrameRenderMs = 0;
TMapRenderShare MapLastRenderShare;

double MapMsSince(TMapClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TMapClock::now() - start).count();
}

// The MAP scene's passes drawn, with the picking passes when asked.
void DrawMapScenePasses(bool picking)
{
    if (MainRender == nullptr)
        return;
    T3D_Scene* scene = MapScene();
    if (scene == nullptr) {
        // Without the map pipeline the window's own 2D scene is drawn.
        if (MapState.Window != nullptr)
            if (T3D_Scene* own = MainRender->Scene_Get(MapState.Window->DrawScene))
                own->Render(false);
        return;
    }
    if (picking) {
        scene->EnablePass("CP_XYZ", 1);
        scene->EnablePass("CP_INDEX", 1);
    }
    scene->Render(false);
    if (picking) {
        scene->EnablePass("CP_XYZ", 0);
        scene->EnablePass("CP_INDEX", 0);
    }
}

// A test's stand-in draws in the scene's place.
bool StandInDraws()
{
    return MapRenderHooks.DrawScene != DrawMapSceneIfBuilt;
}

} // namespace

void DrawMapSceneIfBuilt(bool picking)
{
    if (MainRender != nullptr && MapScene() != nullptr)
        DrawMapScenePasses(picking);
}

void RenderMapScene()
{
    // Without the map pipeline there is nothing to pick from.
    const bool scene = StandInDraws() || (MainRender != nullptr && MapScene() != nullptr);
    const bool picking = scene && MapState.PickState.load() == TPickState::Picking;
    const TMapClock::time_point start = TMapClock::now();
    MapRenderHooks.DrawScene(picking);
    MapFrameRenderMs = MapMsSince(start);
    if (picking)
        MapState.PickState = TPickState::Drawn;
}

void RenderMapSceneOnce()
{
    MapRenderHooks.DrawScene(false);
}

int32_t MapRenderThread()
{
    // The name the crash reporter lists the thread under (15 bytes at most).
    pthread_setname_np(pthread_self(), "MapRenderThread");
    while (MapState.StartEvent.Wait(OS_INFINITE)) {
        if (MapRenderStopping.load())
            break;
        RenderMapScene();
        // The frame is shown by the main thread, from its own context: the
        // present of a drawing thread other than the window's keeps the frame
        // and waits until it is complete.
        if (!StandInDraws() && MainRender != nullptr && MapScene() != nullptr)
            if (IDirect3DDevice9* device = MainRender->Device)
                device->Present(nullptr, nullptr, nullptr, nullptr);
        MapWorkerFrames++;
        MapState.DoneEvent.Set();
    }
    return 0;
}

void StartMapRenderThread()
{
    if (MapRenderThreadHandle.joinable())
        return;
    MapRenderStopping = false;
    MapState.StartEvent.Reset();
    MapState.DoneEvent.Reset();
    MapRenderThreadHandle = std::thread([] { MapRenderThread(); });
}

void BeginMapFrameTiming()
{
    MapFrameStart = TMapClock::now();
    MapFrameWaitMs = 0;
    MapFrameRenderMs = 0;
}

void EndMapFrameTiming()
{
    const double ms = MapMsSince(MapFrameStart);
    TMapFrameTimes& t = MapFrameTimes;
    t.Frames++;
    t.FrameMs += ms;
    t.LargestMs = std::max(t.LargestMs, ms);
    t.WaitMs += MapFrameWaitMs;
    t.RenderMs += MapFrameRenderMs;
    TMapRenderShare& share = MapLastRenderShare;
    share.Frame++;
    share.Ms = share.Worker ? MapFrameWaitMs : MapFrameRenderMs;
    if (MapFramePicking) {
        t.PickFrames++;
        t.PickFrameMs += ms;
        t.PickWaitMs += MapFrameWaitMs;
    }
}

void StopMapRenderThread()
{
    // At the program's end a reproducible run reports the map's frames
    // (stderr: the digest stays alone on stdout).
    const TMapFrameTimes& t = MapFrameTimes;
    if (TestMode() && t.Frames > 0) {
        const double frames = static_cast<double>(t.Frames);
        const double picks = static_cast<double>(std::max<int64_t>(t.PickFrames, 1));
        std::fprintf(stderr,
                     "map-frames frames %lld frame-ms %.2f largest-ms %.2f wait-ms %.2f render-ms %.2f pick-frames "
                     "%lld pick-frame-ms %.2f pick-wait-ms %.2f worker %d\n",
                     static_cast<long long>(t.Frames), t.FrameMs / frames, t.LargestMs, t.WaitMs / frames,
                     t.RenderMs / frames, static_cast<long long>(t.PickFrames), t.PickFrameMs / picks,
                     t.PickWaitMs / picks, MapRenderThreadHandle.joinable() ? 1 : 0);
        MapFrameTimes = TMapFrameTimes{};
    }
    if (!MapRenderThreadHandle.joinable())
        return;
    MapRenderStopping = true;
    MapState.StartEvent.Set();
    MapRenderThreadHandle.join();
    MapRenderThreadHandle = std::thread();
    MapState.StartEvent.Reset();
    MapState.DoneEvent.Reset();
    MapRenderSignalled = false;
}

TMapRenderShare LastMapRenderShare()
{
    return MapLastRenderShare;
}

bool MapRenderThreadRunning()
{
    return MapRenderThreadHandle.joinable();
}

int64_t MapRenderWorkerFrames()
{
    return MapWorkerFrames.load();
}

void PrepareMapRender()
{
    T3D_Scene* scene = MainRender != nullptr ? MapScene() : nullptr;
    if (scene == nullptr)
        return;
    UpdateMapShadowCascades(false);
    SetMapTime(GetFrameTime(false));
    UpdateMapLighting();
    scene->UpdateAttachments();
    RebuildMapPipeIfDue(MapState.PickState.load() == TPickState::Picking);
    // Where the view reaches past the map's edge it shows the haze of the
    // distance, not the cleared target.
    if (T3D_RenderPass* main = MapPass("MAIN"))
        main->ClearColor = 0xFF000000u | (LightSet.FogColor & 0xFFFFFFu);
}

void StartMapFrameRender()
{
    PrepareMapRender();
    // Set in both modes, so that the world frame defers the same scene
    // changes whether or not a thread draws meanwhile.
    MapWorkerBusy = 1;
    MapFramePicking = MapState.PickState.load() == TPickState::Picking;
    MapLastRenderShare.Worker = MapRenderThreadRunning();
    if (MapLastRenderShare.Worker) {
        MapRenderSignalled = true;
        MapState.StartEvent.Set();
    } else {
        RenderMapScene();
    }
}

void FinishMapFrameRender()
{
    if (MapRenderSignalled) {
        const TMapClock::time_point start = TMapClock::now();
        MapState.DoneEvent.Wait(OS_INFINITE);
        MapFrameWaitMs = MapMsSince(start);
        MapRenderSignalled = false;
    }
    MapWorkerBusy = 0;
    ApplyDeferredMapChanges();
}

void ApplyDeferredMapChanges()
{
    if (MainRender == nullptr || MapScene() == nullptr)
        return;
    FlushMapObjectVisibility();
    const size_t count = std::min(ArmyRenders.size(), static_cast<size_t>(std::max(ArmyCount + 1, 0)));
    for (size_t a = 0; a < count; ++a)
        if (ArmyRenders[a].UpdatePending != 0)
            UpdateArmyModel(static_cast<int32_t>(a));
}
