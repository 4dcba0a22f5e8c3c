// The strategic map's own work on the full-size sample (1025 map, 250
// armies), without a window or a render:
// - BM_MapFrameMain_1025: the map's live frames at speed 4 (the world frame
//   with the map's encounter hook, the route request, the labels, the last
//   free cell, the route's progress and the follow camera, the scene
//   refresh), 300 frames of 33 ms after one warm-up game day, each timed
//   alone: mean and largest. The same frames are then played again as bare
//   world frames with the same steps and hook, from the same world: the
//   difference is the screen's own work (screen_ms_per_frame), and both
//   plays must end in one world (same_world).
// - BM_RouteShow: the route's points and arrows of a cross-map route
//   (corner to corner, about 560 arrows) laid on the terrain and loaded
//   into the route mesh; the route plan is not timed.
// - BM_MapFrame_1280: the game itself on its own X server at 1280 x 1024
//   (llvmpipe), the full-size sample its only scenario, the map scene drawn
//   by the render worker: a new game, Go, 60 frames of the running clock,
//   then turns of the wheel, each followed by a picking frame. From the
//   program's "map-frames" line: the live frame (mean and largest), the
//   wait for the worker at its end (the render's share of the frame), the
//   render's own time, and the picking frames alone.
// - BM_MapOverlay: the map's 2D layer of one frame on a device that only
//   counts, over the same world (250 armies, 1,500 buildings): the window
//   from Map.ini with its panels and labels, the open scroll's mini-map
//   with its icons, the script's effects, and every building's name plate
//   and army's coat of arms on the screen at once; the layer's render is
//   not timed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "bench/FullSampleWorld.h"
#include "bench/InstallationCopy.h"
#include "bench/ScreenBench.h"
#include "model/ai/AIMain_Encounters.h"
#include "model/ai/AIMain_Walking.h"
#include "model/world/World_Digest.h"
#include "model/world/World_Frame.h"
#include "model/world/World_Setup.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/Duskmarch_MiniMap_Private.h"
#include "tests/support/Xvfb.h"
#include "tools/NullRender.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_MiniMapState.h"

namespace {

constexpr int32_t MapBenchSeed = 4242;
constexpr int32_t MapBenchFrameMs = 33;
constexpr int32_t MapBenchFrames = 300;

using TMapBenchClock = std::chrono::steady_clock;

double MapBenchMsSince(TMapBenchClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TMapBenchClock::now() - start).count();
}

int32_t MapBenchEngineMs = 60000;
int32_t MapBenchTime(bool)
{
    return MapBenchEngineMs;
}

bool MapBenchReady(benchmark::State& state)
{
    static TFullSampleWorld fixture(MapBenchTime);
    if (!fixture.Ready)
        state.SkipWithError("the full-size world could not be made");
    return fixture.Ready;
}

// A new game at speed 4, the clock running, after one game day of frames.
void MapBenchNewGame()
{
    HeroKind = 1;
    InitWorld(false, MapBenchSeed);
    ResetPlayerMarch();
    TargetPosition = {GameArmies[PlayerArmy].Pos[0], 0, GameArmies[PlayerArmy].Pos[2]};
    SetGameSpeed(4);
    SetMapPause(0);
    MapState.ClockRun = 1;
    for (int32_t f = 0; f < 288; ++f) {
        MapBenchEngineMs += 20;
        RunWorldFrame(50000, false, 1);
    }
    EncounterList.clear();
}

class TMapBenchHooks : public TWorldFrameHooks {
public:
    void Encounter(int32_t army) override { MapEncounter(army); }
};

void BM_MapFrameMain_1025(benchmark::State& state)
{
    if (!MapBenchReady(state))
        return;
    double total = 0, largest = 0;
    int32_t frames = 0;
    uint32_t digest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MapBenchNewGame();
        state.ResumeTiming();
        for (int32_t f = 0; f < MapBenchFrames; ++f) {
            MapBenchEngineMs += MapBenchFrameMs;
            MapState.LastFrameTime = MapBenchEngineMs;
            const TMapBenchClock::time_point start = TMapBenchClock::now();
            RunMapWorldStep(MapBenchFrameMs);
            const double ms = MapBenchMsSince(start);
            total += ms;
            largest = std::max(largest, ms);
            ++frames;
            // The player's encounters wait for the battle screens; the
            // frame goes on without them.
            EncounterList.clear();
        }
        state.PauseTiming();
        digest = WorldDigest();
        state.ResumeTiming();
    }
    // The same frames as bare world frames with the same hook.
    MapBenchNewGame();
    TMapBenchHooks hooks;
    const int64_t step = MapClockStep(MapBenchFrameMs, MapState.ClockTickMsX10000, true, false);
    double bare = 0;
    for (int32_t f = 0; f < MapBenchFrames; ++f) {
        MapBenchEngineMs += MapBenchFrameMs;
        SetWorldFrameHooks(&hooks);
        const TMapBenchClock::time_point start = TMapBenchClock::now();
        RunWorldFrame(step, false, 1);
        bare += MapBenchMsSince(start);
        SetWorldFrameHooks(nullptr);
        EncounterList.clear();
    }
    const double mean = frames > 0 ? total / frames : 0;
    state.counters["frame_mean_ms"] = mean;
    state.counters["frame_max_ms"] = largest;
    state.counters["world_ms_per_frame"] = bare / MapBenchFrames;
    state.counters["screen_ms_per_frame"] = mean - bare / MapBenchFrames;
    state.counters["same_world"] = WorldDigest() == digest ? 1 : 0;
}
BENCHMARK(BM_MapFrameMain_1025)->Unit(benchmark::kMillisecond)->Iterations(3);

// The route's arrow as the sample installation makes it: two slanted bars.
void MakeBenchArrow(T3D_Mesh& arrow)
{
    const float corners[8][3] = {{-0.45f, 0, -0.35f}, {-0.2f, 0, -0.35f}, {0.08f, 0, 0.35f}, {-0.12f, 0, 0.5f},
                                 {0.2f, 0, -0.35f},   {0.45f, 0, -0.35f}, {0.12f, 0, 0.5f},  {-0.08f, 0, 0.35f}};
    arrow.VertexStride = VertexFormatStride[MESH_TEXTURED];
    arrow.VertexCount = 8;
    arrow.Vertices.assign(8 * static_cast<size_t>(arrow.VertexStride), 0);
    for (size_t v = 0; v < 8; ++v)
        std::memcpy(arrow.Vertices.data() + v * static_cast<size_t>(arrow.VertexStride), corners[v], 12);
    arrow.Indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    arrow.IndexCount = 12;
}

void BM_RouteShow(benchmark::State& state)
{
    if (!MapBenchReady(state))
        return;
    const std::unique_ptr<T3D_Render> render = MakeNullRender();
    T3D_Mesh arrow(render.get(), "Pass_arrow", MESH_TEXTURED, 1);
    MakeBenchArrow(arrow);
    T3D_Mesh path(render.get(), "ArmyPath", MESH_NORMALMAPPED, 1);
    // Corner to corner over the playable map, zigzagging every 48 cells.
    std::vector<TVec2> waypoints;
    for (int32_t k = 0; k <= 15; ++k)
        waypoints.push_back({static_cast<float>(140 + 48 * k), static_cast<float>(140 + 48 * k + (k % 2) * 60)});
    std::vector<TVisualPathPoint> points;
    std::vector<T3D_Vertex> vertices;
    std::vector<uint16_t> indices;
    for (auto _ : state) {
        ComputeRoutePoints(waypoints, points);
        BuildRouteGeometry(arrow, points, vertices, indices, true);
        path.ImportGeometry(vertices, indices);
        path.Subsets.clear();
        path.CalcBounds(0, path.IndexCount);
        benchmark::DoNotOptimize(path.Vertices.data());
    }
    state.counters["arrows"] = static_cast<double>(points.size());
}
BENCHMARK(BM_RouteShow)->Unit(benchmark::kMillisecond);

constexpr const char* MapFrameScript = "DMRP 1\n"
                                       "wait-window MainMenu_Window 900\n"
                                       "click Btn_NewGame\n"
                                       "wait-window SelectScenario_Window 300\n"
                                       "frames 2\n"
                                       "click b_Yes\n"
                                       "wait-window SelectHero_Window 300\n"
                                       "frames 2\n"
                                       "click b_Yes\n"
                                       "wait-window Map_Window 900\n"
                                       "wait-window Event_Window 300\n"
                                       "frames 2\n"
                                       "click b_Close\n"
                                       "wait-window Map_Window 300\n"
                                       "click cb_Go\n"
                                       "frames 60\n"
                                       "wheel -120\n"
                                       "frames 15\n"
                                       "wheel 120\n"
                                       "frames 15\n"
                                       "wheel -120\n"
                                       "frames 15\n"
                                       "quit\n";

// The figures of the program's "map-frames" line; false without one.
bool RunMapFrames(const std::string& program, const std::string& display, std::map<std::string, double>& figures)
{
    const std::string text =
        RunGameScript(program, display, MapFrameScript, {"--frame-ms", "33", "--map-render", "worker"});
    return ReadFigureLines(text, "map-frames", "", figures);
}

void BM_MapFrame_1280(benchmark::State& state)
{
    static TInstallationWithScenario installation(ScenarioSizeMax);
    if (!installation.Ready) {
        state.SkipWithError("the full-size scenario could not be made");
        return;
    }
    TXvfb x{false, "1280x1024x24"};
    if (x.Name.empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    std::map<std::string, double> figures;
    for (auto _ : state) {
        if (!RunMapFrames(installation.Program, x.Name, figures)) {
            state.SkipWithError("the run printed no map-frames line");
            return;
        }
    }
    for (const char* name : {"frames", "frame-ms", "largest-ms", "wait-ms", "render-ms", "pick-frames", "pick-frame-ms",
                             "pick-wait-ms", "worker"})
        state.counters[name] = figures[name];
    const double frame = figures["frame-ms"];
    state.counters["wait-pct"] = frame > 0 ? 100 * figures["wait-ms"] / frame : 0;
}
BENCHMARK(BM_MapFrame_1280)->Unit(benchmark::kMillisecond)->Iterations(1);

// The map window on a counting device over the full-size world, made once:
// the benchmark's function runs several times.
struct TMapOverlayBench : TScreenBench {
    TMapOverlayBench() : TScreenBench(100000)
    {
        MapBenchNewGame();
        CreateHintList();
        // The map's records as the game wires them, then its window.
        InstallGameWiring();
        MapScreen_Create();
        if (MapState.Window == nullptr)
            return;
        Activate(MapState.Window);
        MapState.Window->State = GUI_STATE_ACTIVE;
        ResetQuestEntries();
        BuildMiniMapIcons();
        SetMapScrollExpanded(true);
        SetGameSpeed(4);
        UpdateClockLabels();
        UpdateMapResourcePanel();
        AddPlatesAndCoats();
    }

    // The name plates and coats of arms over a "MAP" scene seen from high
    // enough that every building and army lies on the screen: every plate
    // and coat is drawn (the worst frame), each plate with its owner's coat.
    void AddPlatesAndCoats()
    {
        T3D_Scene* map = Render->Scene_Get(Render->Scene_Add("MAP"));
        const int32_t box = Render->Mesh_Add(MESH_TEXTURED, "PlateBox", 1);
        T3D_Mesh* mesh = Render->Mesh_Get(box);
        mesh->Subsets.resize(1);
        for (auto& corner : mesh->Subsets[0].Corners)
            corner[0] = corner[1] = corner[2] = 4;
        BuildingInstances.assign(static_cast<size_t>(BuildingCount) + 1, {});
        for (int32_t b = 1; b <= BuildingCount; ++b) {
            const int32_t instance = map->AddMesh(box, "Building");
            map->GetMesh(instance)->Visible = 1;
            BuildingInstances[static_cast<size_t>(b)] = {instance};
            GameBuildings[static_cast<size_t>(b)].Undiscovered = 0;
            GameBuildings[static_cast<size_t>(b)].Banner = 1 + b % 6;
        }
        ResizeMapArmyRenders(ArmyCount + 1);
        for (int32_t a = 0; a <= ArmyCount; ++a) {
            ArmyRenders[static_cast<size_t>(a)].Visible = 1;
            ArmyRenders[static_cast<size_t>(a)].Render.Instance = 0;
            GameArmies[static_cast<size_t>(a)].Banner = 1 + a % 6;
        }
        CoatIcons.assign(7, TCoatIcon{});
        for (TCoatIcon& coat : CoatIcons) {
            coat.Icon26 = Render->Sprite_Add(26, 26);
            coat.Icon32 = Render->Sprite_Add(32, 32);
        }
        CoatLast = 6;
        FontSlots[19] = Render->Font_Load(InterfaceFolder + "Common\\Fonts\\Candara_17px_white.ini");
        // World x and z over the playable square onto the whole screen.
        const float half = static_cast<float>(PlayableLimit) / 2;
        MapCamera.Camera = IdentityMatrix;
        MapCamera.Projection = IdentityMatrix;
        // (The projection's rows give clip x, y, z, w of the point.)
        TMatrix4& look = MapCamera.LookMatrix;
        look = IdentityMatrix;
        look.e[0] = look.e[6] = 1 / (half + 1);
        look.e[3] = look.e[7] = -half / (half + 1);
        look.e[5] = look.e[10] = 0;
        BuildBuildingLabels();
        int32_t plates = 0;
        for (const TBuildingLabel& label : MapState.BuildingLabels)
            plates += label.Width > 0 ? 1 : 0;
        Plates = plates;
    }
    int32_t Plates = 0;
};

void BM_MapOverlay(benchmark::State& state)
{
    if (!MapBenchReady(state))
        return;
    static TMapOverlayBench bench;
    if (MapState.Window == nullptr) {
        state.SkipWithError("the map window could not be made");
        return;
    }
    const int64_t trianglesBefore = bench.Device.Triangles;
    for (auto _ : state) {
        DrawMapOverlay();
        state.PauseTiming();
        bench.Scene->Render(false);
        Now += 16;
        state.ResumeTiming();
    }
    const double frames = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["triangles/frame"] = static_cast<double>(bench.Device.Triangles - trianglesBefore) / frames;
    int32_t shown = 0;
    for (const TMiniMapIcon& icon : MiniMapState.Icons)
        shown += icon.Visible;
    state.counters["mini-map icons"] = shown;
    state.counters["plates"] = bench.Plates;
    state.counters["armies"] = ArmyCount;
}
BENCHMARK(BM_MapOverlay)->Unit(benchmark::kMicrosecond);

} // namespace
