// The battle screen's per-frame and per-decision work: the effects
// manager's frame over a full field's tasks and actors; on a device that
// only counts, the playback of the decisions of a whole battle with the
// show on the arena beyond the engine's PerformAction, and one whole active
// frame of the battle window while the player chooses; the loading
// window's open.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "battle/BattleFile.h"
#include "bench/BattleFiles.h"
#include "bench/BattleShowBench.h"
#include "bench/FullSampleWorld.h"
#include "bench/SampleTables.h"
#include "model/world/World_Setup.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_BattleWiring.h"
#include "screens/battle/Duskmarch_Battle_Private.h"
#include "screens/battle/Duskmarch_BattleLoading_Private.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/battle/Duskmarch_BattleTurnDriverState.h"
#include "screens/battle/field/Duskmarch_Battle_Effects.h"
#include "screens/battle/hud/Duskmarch_Battle_Hud_Private.h"
#include "screens/battle/hud/Duskmarch_Battle_HudWindow.h"
#include "screens/battle/Duskmarch_Battle_Log_Private.h"
#include "screens/battle/Duskmarch_Battle_Turn_Private.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "screens/kit/Duskmarch_Base_Hints.h"
#include "screens/kit/panels/Duskmarch_PersIcon.h"
#include "screens/map/Duskmarch_MapHooks.h"

namespace {

int32_t EffectsBenchCalls = 0;
void CountAnimation(const TEffectActor&, const std::string&, int32_t, bool)
{
    ++EffectsBenchCalls;
}
bool BenchPosition(const TEffectActor& actor, float position[3])
{
    position[0] = static_cast<float>(actor.Slot);
    position[1] = 0;
    position[2] = static_cast<float>(actor.Instance);
    return true;
}
void CountSprite(const TEffectActor&, int32_t, int32_t)
{
    ++EffectsBenchCalls;
}

// 24 personages, 36 text sprites over them, 500 tasks of the kinds a
// decision's show queues, spread over two seconds; one frame at the middle.
void BM_EffectsUpdate_500(benchmark::State& state)
{
    TEffectsManager manager;
    manager.Scene.PlayAnimation = CountAnimation;
    manager.Scene.PersonagePosition = BenchPosition;
    manager.Scene.DrawSprite = CountSprite;
    // A camera two units back looking along z.
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0.5f, 2};
    std::memcpy(manager.ViewProjection, view, sizeof view);
    std::vector<int32_t> personages, sprites;
    for (int32_t side = 1; side <= 2; ++side)
        for (int32_t slot = 1; slot <= 12; ++slot)
            personages.push_back(manager.FindPersonageActor(side, slot, nullptr));
    for (int32_t i = 0; i < 36; ++i) {
        sprites.push_back(manager.AddActor(TEffectActorKind::Sprite, "Sprite_Text", i));
        manager.Actors.back().Parent = personages[static_cast<size_t>(i) % personages.size()];
    }
    std::vector<TEffectTask> tasks;
    {
        TEffectsManager build;
        for (int32_t i = 0; i < 500; ++i) {
            const int32_t start = 60000 + (i * 37) % 2000;
            const float up[3] = {0, -300, 0};
            switch (i % 4) {
            case 0:
                build.AddAnimTask(TEffectTaskKind::PlayAnimation, start, 0, 0, "attack", start,
                                  personages[static_cast<size_t>(i) % 24]);
                break;
            case 1:
                build.AddMoveTask(TEffectTaskKind::MoveOffset, start, 2000, up, sprites[static_cast<size_t>(i) % 36]);
                break;
            case 2:
                build.AddValueTask(TEffectTaskKind::SetVisible, start, 1, sprites[static_cast<size_t>(i) % 36]);
                break;
            default:
                build.AddMoveTask(TEffectTaskKind::SetOffset, start, 0, up, sprites[static_cast<size_t>(i) % 36]);
                break;
            }
        }
        tasks = build.Tasks;
    }
    for (auto _ : state) {
        state.PauseTiming();
        manager.Tasks = tasks;
        state.ResumeTiming();
        manager.Update(61000);
        benchmark::DoNotOptimize(EffectsBenchCalls);
    }
    state.counters["calls_per_frame"] =
        benchmark::Counter(static_cast<double>(EffectsBenchCalls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EffectsUpdate_500)->Unit(benchmark::kMicrosecond);

TBattleShowBench& ShowBench()
{
    static TBattleShowBench bench(60000);
    return bench;
}

// Every decision of the melee fixture battle (seed 1, the computer deciding
// for both sides), performed, then played back as the battle window plays
// it: the complex actions and their timing, the show's tasks on the field
// of the battle (animations, sounds of blows, steps and falls, voices,
// spell meshes, floating texts) and the log's queue. Between decisions the
// effects manager runs the show to its end, as the frames would. The time
// is the whole battle's; the counters give, per decision, the playback
// beyond PerformAction and PerformAction itself.
void BM_PlayDecision(benchmark::State& state)
{
    TBattleShowBench& show = ShowBench();
    if (!show.Ready()) {
        state.SkipWithError("no arena scene");
        return;
    }
    GameTimeSource = BenchTime;
    int64_t decisions = 0, elements = 0, tasks = 0, sounds = 0, texts = 0;
    double playbackNs = 0, performNs = 0;
    // The decision of the most elements (the group attack with its
    // counters) and its playback.
    int64_t largest = 0;
    double largestNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        if (!StartBattleFromFile(DUSKMARCH_BATTLE_FIXTURES "/melee.ini", 1, false, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        show.BuildField();
        state.ResumeTiming();
        TBattle& battle = *CurrentBattle;
        TBattleDecision d{};
        TActionList actions;
        for (int32_t guard = 0; battle.Over == 0 && guard < 2000; ++guard) {
            std::memset(&d, 0, sizeof d);
            const bool selected = battle.SelectNextActor(d);
            if (!selected && d.Mode != mBusy)
                break;
            battle.EventCount = 0;
            if (!selected || d.Mode == mError)
                continue;
            actions.clear();
            const auto t0 = std::chrono::steady_clock::now();
            battle.PerformAction(d, actions);
            BattleDecision = d;
            const auto t1 = std::chrono::steady_clock::now();
            PlayDecisionActions(battle, actions, 1, Now);
            const auto t2 = std::chrono::steady_clock::now();
            performNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
            playbackNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
            ++decisions;
            elements += static_cast<int64_t>(actions.size());
            if (static_cast<int64_t>(actions.size()) > largest) {
                largest = static_cast<int64_t>(actions.size());
                largestNs = std::chrono::duration<double, std::nano>(t2 - t1).count();
            }
            tasks += static_cast<int64_t>(EffectsManager.Tasks.size());
            for (const TEffectTask& task : EffectsManager.Tasks) {
                sounds += task.Kind == TEffectTaskKind::PlaySound ? 1 : 0;
                texts += task.Kind == TEffectTaskKind::MoveOffset ? 1 : 0;
            }
            state.PauseTiming();
            Now += 3000;
            EffectsManager.Update(Now);
            state.ResumeTiming();
            battle.EventCount = 0;
        }
    }
    const double perDecision = decisions > 0 ? 1.0 / static_cast<double>(decisions) : 0.0;
    state.counters["decisions"] =
        benchmark::Counter(static_cast<double>(decisions), benchmark::Counter::kAvgIterations);
    state.counters["elements_per_decision"] = static_cast<double>(elements) * perDecision;
    state.counters["tasks_per_decision"] = static_cast<double>(tasks) * perDecision;
    state.counters["sounds_per_decision"] = static_cast<double>(sounds) * perDecision;
    state.counters["texts_per_decision"] = static_cast<double>(texts) * perDecision;
    state.counters["playback_us_per_decision"] = playbackNs / 1000.0 * perDecision;
    state.counters["perform_us_per_decision"] = performNs / 1000.0 * perDecision;
    state.counters["largest_elements"] = static_cast<double>(largest);
    state.counters["largest_playback_us"] = largestNs / 1000.0;
    BattleDecision = TBattleDecision{};
    TBattleShowBench::ClearField();
    CurrentBattle.reset();
}
BENCHMARK(BM_PlayDecision)->Unit(benchmark::kMillisecond)->Iterations(5);

// One active frame of the battle window, 12 against 12 on the plain arena,
// while the player chooses, the cursor over an enemy: the window's own
// active state (the turn driver waiting, the HUD's markers, 24 queue tiles,
// both panels with the 19 action slots and the bars over the heads, the
// effects manager with 100 live tasks of floating texts, the idle
// animations, the log's flush, the hints, the arena rendered with its
// picking passes on the counting device) and the hovered enemy's forecast.
// The posing of the 24 models, which the idle step does, and the arena's
// own render, which the 1280 x 1024 benchmark measures on the real device,
// are timed apart on the same state; the counters give them and the frame
// without them.
void BM_BattleFrame(benchmark::State& state)
{
    TBattleShowBench& show = ShowBench();
    if (!show.Ready()) {
        state.SkipWithError("no arena scene");
        return;
    }
    GameTimeSource = BenchTime;
    std::string error;
    if (!StartBattleFromFile(WriteTwelveAgainstTwelve(), 1, true, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    show.BuildField();
    static bool created = false;
    if (!created) {
        CreateHintList();
        LoadStatIcons();
        LoadIconSprites();
        InstallGameWiring();
        BattleScreen_Create();
        created = true;
    }
    TGUI_Window* window = Battle_Window;
    show.Processor->ActiveWindow = window;
    window->State = GUI_STATE_ACTIVE;
    ResetBattleViewState();
    ResetBattleHud();
    BattleScreen_WindowHandler(GUI_STATE_OPEN, window);
    for (int32_t i = 0; i < 20000 && BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder; ++i) {
        BattleScreen_WindowHandler(GUI_STATE_ACTIVE, window);
        Now += 40;
    }
    if (BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder) {
        state.SkipWithError("no player's turn");
        return;
    }
    // 36 text sprites over the heads, floating for the whole run.
    EffectsManager.Clear();
    std::vector<int32_t> personages;
    for (int32_t side = 1; side <= 2; ++side)
        for (int32_t slot = 1; slot <= 12; ++slot)
            personages.push_back(EffectsManager.FindPersonageActor(side, slot, nullptr));
    std::vector<int32_t> texts;
    for (int32_t i = 0; i < 36; ++i) {
        texts.push_back(
            EffectsManager.AddActor(TEffectActorKind::Sprite, "Sprite_Text", MainRender->Sprite_Add(64, 16)));
        EffectsManager.Actors.back().Parent = personages[static_cast<size_t>(i) % personages.size()];
    }
    const float up[3] = {0, -30, 0};
    for (int32_t i = 0; i < 100; ++i)
        EffectsManager.AddMoveTask(TEffectTaskKind::MoveOffset, Now, 600000, up,
                                   texts[static_cast<size_t>(i) % texts.size()]);
    const int32_t enemy = 1;
    const int64_t before = show.Device.Triangles;
    T3D_Scene* const arena = ArenaScene();
    double frameNs = 0, posingNs = 0, arenaNs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Now += 16;
        // The cursor over an enemy: its panel, its highlight, the forecast.
        SetHighlightedPersonage(2, enemy);
        ShowPersonagePanel(2, 2, enemy, false);
        TPersonageDelta delta{};
        CurrentBattle->ForecastAttack(BattleDecision.Side, BattleDecision.Slot, 2, enemy, THexCell{0, 0}, delta);
        benchmark::DoNotOptimize(FormatForecast(delta, nullptr));
        BattleScreen_WindowHandler(GUI_STATE_ACTIVE, window);
        const auto end = std::chrono::steady_clock::now();
        state.PauseTiming();
        frameNs += std::chrono::duration<double, std::nano>(end - start).count();
        // The two parts the frame holds that are measured elsewhere, again
        // on the same state: the posing of the models and the arena's own
        // render (its passes made anew and drawn with the picking passes).
        const auto t0 = std::chrono::steady_clock::now();
        for (int32_t side = 1; side <= 2; ++side)
            for (TPersRenderAnimationData& model : BattleModels(side))
                UpdatePersonageAnimation("ARENA", model, Now, 0);
        const auto t1 = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < arena->PassCount; i++)
            arena->Passes[static_cast<size_t>(i)]->Invalidate();
        if (T3D_RenderPass* pipe = ArenaPass("PIPE"))
            pipe->BuildPipeline();
        arena->SortPass("MAIN");
        arena->Render(false);
        const auto t2 = std::chrono::steady_clock::now();
        posingNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        arenaNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["posing_us"] = posingNs / 1000.0 / iterations;
    state.counters["arena_render_us"] = arenaNs / 1000.0 / iterations;
    state.counters["without_posing_and_arena_us"] = (frameNs - posingNs - arenaNs) / 1000.0 / iterations;
    state.counters["tasks"] = static_cast<double>(EffectsManager.Tasks.size());
    state.counters["triangles/frame"] = static_cast<double>(show.Device.Triangles - before) / iterations / 2;
    if (BattleTurnDriverState.Turn.State != TBattleTurnState::AwaitOrder)
        state.SkipWithError("the player's turn ended during the run");
    EffectsManager.Clear();
    BattleScreen_WindowHandler(GUI_STATE_CLOSE, window);
    BattleTurnDriverState.Turn = TBattleTurnRecord{};
    CurrentBattle.reset();
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMicrosecond);

// The loading window's open for 12 against 12 on the sample map, without a
// renderer: the arena of the hero's cell, both sides built from their
// armies, the battle initialised with its silent opening, the model
// estimate. The hero's army and the first computer army are filled with
// twelve of the sample's unit types.
int32_t LoadingOpenClock(bool)
{
    return 60000;
}

void BM_BattleLoadingOpen(benchmark::State& state)
{
    // The open without a renderer: the arena is the loader's.
    struct TNoRenderer {
        T3D_Render* const Kept = MainRender;
        TNoRenderer()
        {
            MainRender = nullptr;
            RemoveGameRenderHooks();
        }
        ~TNoRenderer()
        {
            MainRender = Kept;
            InstallGameRenderHooks();
        }
    } noRenderer;
    static TFullSampleWorld world(LoadingOpenClock);
    if (!world.Ready) {
        state.SkipWithError("the sample world did not load");
        return;
    }
    static bool started = false;
    if (!started) {
        HeroKind = 1;
        InitWorld(false, 1);
        started = true;
    }
    const int32_t enemy = 1;
    for (const int32_t army : {PlayerArmy, enemy}) {
        TArmyUnits& units = ArmyUnits[static_cast<size_t>(army)];
        for (int32_t slot = 1; slot <= 12; ++slot) {
            const int32_t type = 1 + (slot * 5 + army) % std::max<int32_t>(1, UnitTypeCount);
            units[slot] = UnitTypes[type];
            units[slot].Hits = units[slot].BaseStats[1];
        }
        TGameArmy& record = GameArmies[static_cast<size_t>(army)];
        record.PersonageCount = record.LivingCount = record.AbleCount = 12;
    }
    BattleEnemyArmy = enemy;
    for (auto _ : state) {
        OpenBattleLoading();
        benchmark::DoNotOptimize(CurrentBattle.get());
    }
    state.counters["personages"] =
        static_cast<double>(CurrentBattle->Sides[1].PersonageCount + CurrentBattle->Sides[2].PersonageCount);
    CurrentBattle.reset();
}
BENCHMARK(BM_BattleLoadingOpen)->Unit(benchmark::kMillisecond);

} // namespace
