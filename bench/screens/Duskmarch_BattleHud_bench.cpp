// The battle HUD's work in one frame while the player chooses, 12 against
// 12 on the installation's tables: the turn driver's waiting step, the
// markers from the action map, the queue's keys and slides, both panels
// with the action bar, a forecast of the hovered target and the log's
// flush; no drawing. The same frame drawn over the arena at 1280 x 1024 on
// the real device. And the cursor's pick resolved over a pike's target,
// through each of the 18 sub-hexes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "battle/Battle.h"
#include "battle/BattleFile.h"
#include "battle/BattleSide.h"
#include "bench/BattleFiles.h"
#include "bench/SampleTables.h"
#include "model/tables/BonusType.h"
#include "platform/os/OS.h"
#include "platform/window/Window.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Objects.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/arena/Arena_SceneFile.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/battle/Duskmarch_BattleWiring.h"
#include "screens/battle/Duskmarch_Battle_Private.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/field/Duskmarch_BattleFieldState.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/field/Duskmarch_Battle_Field_Private.h"
#include "screens/battle/field/Duskmarch_Battle_FieldHooks.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"
#include "screens/battle/Duskmarch_Battle_Input_Private.h"
#include "screens/battle/Duskmarch_Battle_Log_Private.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"
#include "screens/kit/Duskmarch_SharedSprites.h"

namespace {

int32_t HudBenchClock = 60000;
int32_t HudBenchTime(bool)
{
    return HudBenchClock;
}

// The shown battle, run to the player's first choice.
bool PrepareBattle()
{
    static bool loaded = false;
    if (!loaded) {
        LoadSampleTables();
        loaded = true;
    }
    GameTimeSource = HudBenchTime;
    std::string error;
    if (!StartBattleFromFile(WriteTwelveAgainstTwelve(), 1, true, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    BattleTurnDriverState.Turn = TBattleTurnRecord{};
    ResetBattleHud();
    for (int i = 0; i < 20000 && BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder; ++i) {
        RunBattleTurn();
        HudBenchClock += 40;
    }
    return BattleTurnDriverState.Turn.State == TBattleTurnState::AwaitOrder;
}

// The HUD's part of one frame of the player's turn, the cursor on an enemy.
void HudFrameWork(TBattle& b, int32_t enemy)
{
    HudBenchClock += 16;
    RunBattleTurn();
    RefreshPersonageMarkers();
    benchmark::DoNotOptimize(AnimateMarkers());
    RefreshInitiativeQueue();
    AnimateInitiativeQueue();
    ShowPersonagePanel(1, BattleTurnDriverState.Turn.SelectedSide, BattleTurnDriverState.Turn.SelectedSlot, true);
    ShowPersonagePanel(2, 2, enemy, false);
    UpdatePanelStats(1);
    UpdatePanelStats(2);
    SetHighlightedPersonage(2, enemy);
    TPersonageDelta delta{};
    b.ForecastAttack(BattleDecision.Side, BattleDecision.Slot, 2, enemy, THexCell{0, 0}, delta);
    benchmark::DoNotOptimize(FormatForecast(delta, nullptr));
    FlushBattleLog(HudBenchClock);
}

// The HUD's rules alone; the whole frame is the battle benchmark's.
void BM_BattleHudFrame(benchmark::State& state)
{
    if (!PrepareBattle()) {
        state.SkipWithError("no player's turn");
        return;
    }
    TBattle& b = *CurrentBattle;
    for (auto _ : state)
        HudFrameWork(b, 1);
    CurrentBattle.reset();
}
BENCHMARK(BM_BattleHudFrame)->Unit(benchmark::kMicrosecond);

void BM_ResolvePick(benchmark::State& state)
{
    if (!PrepareBattle()) {
        state.SkipWithError("no player's turn");
        return;
    }
    TBattle& b = *CurrentBattle;
    // A pikeman in the middle, its target two cells away, the field open.
    TBattleDecision d = BattleDecision;
    d.Side = 1;
    d.Slot = 3;
    TPersonage& pike = b.Personage(1, 3);
    pike.AttackMode = mFight;
    pike.BonusSet.Include(bPike);
    b.ActorSide = 0;
    b.Cells.fill(0);
    pike.FormationRow = 0;
    pike.FormationColumn = 1;
    WriteCellMapInt(b.Cells, THexCell{0, 1}, 3);
    TPersonage& target = b.Personage(2, 1);
    target.FormationRow = 0;
    target.FormationColumn = 3;
    WriteCellMapInt(b.Cells, THexCell{0, 3}, -1);
    b.PlayerMoveMap.fill(1);
    int32_t subHex = 0;
    TCursorTarget t;
    for (auto _ : state) {
        const bool found = ResolvePick(b, d, 0, static_cast<uint32_t>(PersonagePickId(subHex, 2, 1)), t);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(t.Direction);
        subHex = (subHex + 1) % PickSubHexes;
    }
    CurrentBattle.reset();
}
BENCHMARK(BM_ResolvePick)->Unit(benchmark::kNanosecond);

// ---------------------------------------------------------------------------
// The same frame drawn on the real device (Mesa's software rasteriser under
// SDL's offscreen driver when no display is set) at 1280 x 1024: the HUD's
// work, the arena's preparation, the plain arena with the 24 models and the
// field rendered with both picking passes, the picking targets copied and the
// pixel under the cursor read back, and the present. The interface layer's
// sprites are not drawn (no GUI processor runs here). The counter
// "arena_share" is the part of the frame spent rendering the ARENA scene and
// reading the pick back.

struct TBattleDrawBench {
    HWND Window = nullptr;
    std::unique_ptr<T3D_Render> Render;

    TBattleDrawBench()
    {
        setenv("DUSKMARCH_HEADLESS", "1", 0);
        if (std::getenv("DISPLAY") == nullptr)
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        QX9_Render_Initialization();
        TWindowCreateParams params;
        params.ClassName = "BattleFrameBench";
        params.Title = "Battle frame bench";
        params.Width = 1280;
        params.Height = 1024;
        Window = Window_Create(params);
        Render = std::make_unique<T3D_Render>();
        Render->CreateDevice(Window, 1280, 1024, 0, static_cast<int32_t>(D3DPRESENT_INTERVAL_IMMEDIATE), 0, D3DFMT_D24S8);
        MainRender = Render.get();
        Render->UploadQueue_End();
        RenderSettings.ScreenWidth = 1280;
        RenderSettings.ScreenHeight = 1024;
        GUIVirtualSize = {1, "GUI", 1280, 1024};
    }
};

void BM_BattleFrame_1280(benchmark::State& state)
{
    static TBattleDrawBench draw;
    if (!PrepareBattle()) {
        state.SkipWithError("no player's turn");
        return;
    }
    SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\");
    CreateGameArenaScene();
    T3D_Scene* scene = ArenaScene();
    if (scene == nullptr) {
        state.SkipWithError("no arena scene");
        return;
    }
    LoadSharedMeshes();
    ClearArenaScene();
    MainRender->Texture_SetLoadOptions(1, ARENA_TEXTURE_GROUP);
    LoadArenaScene(GetArenaFileName("Plain", int64_t{12 * 60} * 10000));
    SetArenaObjectTags(" -collision");
    BuildBattleField(0);
    MainRender->Texture_SetLoadOptions(0, 0);
    while (!MainRender->UploadQueue_Empty())
        MainRender->UploadQueue_Process(INT32_MAX);
    BattleFieldState.Ready = 1;
    EffectsManager.Create();
    TBattle& b = *CurrentBattle;
    double arenaSeconds = 0, frameSeconds = 0;
    uint16_t pick = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        HudFrameWork(b, 1);
        scene->EnablePass("CP_INDEX", 1);
        scene->EnablePass("CP_DIRECT", 1);
        PrepareArenaFrame();
        const auto arena = std::chrono::steady_clock::now();
        scene->Render(false);
        // The cursor's read in the field's middle: the picking passes are
        // drawn there, and the texel copied.
        const int32_t middle = RenderSettings.PickingSize / 2;
        scene->DrawForRead("CP_INDEX", middle, middle);
        scene->DrawForRead("CP_DIRECT", middle, middle);
        MainRender->Texture_CopyRenderTargetOnRead(ArenaTargets.PickIndex, ArenaTargets.PickIndexReadBack);
        MainRender->Texture_ReadPixel(ArenaTargets.PickIndexReadBack, middle, middle, &pick);
        const auto drawn = std::chrono::steady_clock::now();
        MainRender->Device->Present(nullptr, nullptr, nullptr, nullptr);
        const auto end = std::chrono::steady_clock::now();
        arenaSeconds += std::chrono::duration<double>(drawn - arena).count();
        frameSeconds += std::chrono::duration<double>(end - start).count();
        benchmark::DoNotOptimize(pick);
    }
    state.counters["arena_share"] = frameSeconds > 0 ? arenaSeconds / frameSeconds : 0;
    ClearBattleField();
    CurrentBattle.reset();
}
BENCHMARK(BM_BattleFrame_1280)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
