// The map scene's render, inline at the frame's render step or in the map
// render worker, which draws while the main thread runs the world frame.
//
// Threads: the main thread prepares the scene (lights, shadows, culling),
// sets MapWorkerBusy and signals MapStartEvent; the worker renders and
// signals MapDoneEvent; the main thread waits for it before it touches the
// scene again. PickState is the only value both sides write: the worker
// turns 3 into 4 only between the two events.
#include <atomic>
#include <cstdio>
#include <pthread.h>
#include <thread>

#include "platform/os/OS.h"
#include "render/QX9_GUI.h"
#include "render/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/Landscape_Daylight.h"
#include "scenes/Landscape_Pipeline.h"
#include "scenes/Landscape_Placement.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"

std::atomic<uint8_t> PickState{3};
TAutoResetEvent MapStartEvent;
TAutoResetEvent MapDoneEvent;
void (*MapRenderStandIn)(bool picking) = nullptr;

namespace {

std::thread MapRenderThreadHandle;
std::atomic<bool> MapRenderStopping{false};
// Frames the worker has drawn (tests read it after the done event).
std::atomic<int64_t> MapWorkerFrames{0};
// Whether this frame's render went to the worker (the wait is due).
bool MapRenderSignalled = false;

// The MAP scene's passes drawn, with the picking passes when asked.
void DrawMapScenePasses(bool picking)
{
    if (MainRender == nullptr)
        return;
    T3D_Scene* scene = MapScene();
    if (scene == nullptr) {
        // Without the map pipeline the window's own 2D scene is drawn.
        if (MapWindow != nullptr)
            if (T3D_Scene* own = MainRender->Scene_Get(MapWindow->DrawScene))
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

} // namespace

void RenderMapScene()
{
    // Without the map pipeline there is nothing to pick from.
    const bool scene = MapRenderStandIn != nullptr || (MainRender != nullptr && MapScene() != nullptr);
    const bool picking = scene && PickState.load() == 3;
    if (MapRenderStandIn != nullptr)
        MapRenderStandIn(picking);
    else
        DrawMapScenePasses(picking);
    if (picking)
        PickState = 4;
}

int32_t MapRenderThread()
{
    // The name the crash reporter lists the thread under (15 bytes at most).
    pthread_setname_np(pthread_self(), "MapRenderThread");
    while (MapStartEvent.Wait(OS_INFINITE)) {
        if (MapRenderStopping.load())
            break;
        RenderMapScene();
        // The frame is shown by the main thread, from its own context: the
        // present of a drawing thread other than the window's keeps the frame
        // and waits until it is complete.
        if (MapRenderStandIn == nullptr && MainRender != nullptr && MapScene() != nullptr)
            if (IDirect3DDevice9* device = MainRender->Device)
                device->Present(nullptr, nullptr, nullptr, nullptr);
        MapWorkerFrames++;
        MapDoneEvent.Set();
    }
    return 0;
}

void StartMapRenderThread()
{
    if (MapRenderThreadHandle.joinable())
        return;
    MapRenderStopping = false;
    MapStartEvent.Reset();
    MapDoneEvent.Reset();
    MapRenderThreadHandle = std::thread([] { MapRenderThread(); });
}

void StopMapRenderThread()
{
    if (!MapRenderThreadHandle.joinable())
        return;
    MapRenderStopping = true;
    MapStartEvent.Set();
    MapRenderThreadHandle.join();
    MapRenderThreadHandle = std::thread();
    MapStartEvent.Reset();
    MapDoneEvent.Reset();
    MapRenderSignalled = false;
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
    RebuildMapPipeIfDue(PickState.load() == 3);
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
    if (MapRenderThreadRunning()) {
        MapRenderSignalled = true;
        MapStartEvent.Set();
    } else {
        RenderMapScene();
    }
}

void FinishMapFrameRender()
{
    if (MapRenderSignalled) {
        MapDoneEvent.Wait(OS_INFINITE);
        MapRenderSignalled = false;
    }
    MapWorkerBusy = 0;
}
