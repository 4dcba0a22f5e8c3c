// The battle screen's per-frame and per-decision work without drawing: the
// effects manager's frame over a full field's tasks and actors, and the
// playback of the decisions of a whole battle (complex actions, timing,
// timeline and log queues) beyond the engine's PerformAction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SampleTables.h"
#include "battle/Battle.h"
#include "bench/FullSampleWorld.h"
#include "model/world/World_Setup.h"
#include "model/world/World_Tables.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/battle/Duskmarch_Battle_Effects.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "tools/dmtool/BattleRun.h"

namespace {

int32_t EffectsBenchCalls = 0;
void CountAnimation(const TEffectActor&, const std::string&, int32_t, bool)
{
    ++EffectsBenchCalls;
}
void CountPlace(const TEffectActor&, const float*)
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
    manager.Scene.PlacePersonage = CountPlace;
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
        sprites.push_back(manager.AddActor(3, "Sprite_Text", i));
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
                build.AddAnimTask(2, start, 0, 0, "attack", start, personages[static_cast<size_t>(i) % 24]);
                break;
            case 1:
                build.AddMoveTask(16, start, 2000, up, sprites[static_cast<size_t>(i) % 36]);
                break;
            case 2:
                build.AddValueTask(14, start, 1, sprites[static_cast<size_t>(i) % 36]);
                break;
            default:
                build.AddMoveTask(11, start, 0, up, sprites[static_cast<size_t>(i) % 36]);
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

// Every decision of the melee fixture battle (seed 1, the computer deciding
// for both sides), performed, then played back as the turn driver does; the
// time is the playback's alone, per decision.
void BM_PlayDecision(benchmark::State& state)
{
    static bool loaded = false;
    if (!loaded) {
        LoadSampleTables();
        loaded = true;
    }
    int32_t clock = 60000;
    GameTimeSource = nullptr;
    int64_t decisions = 0;
    double playbackNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto sides = std::make_unique<TBattleSide[]>(2);
        TPreparedBattle prepared;
        std::string error;
        if (!LoadBattleFile(DUSKMARCH_BATTLE_FIXTURES "/melee.ini", 1, false, sides[0], sides[1], prepared, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        auto battle = std::make_unique<TBattle>();
        battle->Init(sides[0], sides[1], prepared.Arena, prepared.Light, PlayerSide1);
        state.ResumeTiming();
        TBattleDecision d{};
        TActionList actions;
        for (int32_t guard = 0; battle->Over == 0 && guard < 2000; ++guard) {
            state.PauseTiming();
            std::memset(&d, 0, sizeof d);
            const bool selected = battle->SelectNextActor(d);
            if (!selected && d.Mode != mBusy) {
                state.ResumeTiming();
                break;
            }
            battle->EventCount = 0;
            if (!selected || d.Mode == mError) {
                state.ResumeTiming();
                continue;
            }
            actions.clear();
            battle->PerformAction(d, actions);
            BattleDecision = d;
            state.ResumeTiming();
            const auto t0 = std::chrono::steady_clock::now();
            PlayDecisionActions(*battle, actions, 1, clock);
            playbackNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
            ++decisions;
            clock += 3000;
            battle->EventCount = 0;
        }
    }
    state.counters["decisions"] =
        benchmark::Counter(static_cast<double>(decisions), benchmark::Counter::kAvgIterations);
    state.counters["playback_us_per_decision"] =
        decisions > 0 ? playbackNs / 1000.0 / static_cast<double>(decisions) : 0.0;
}
BENCHMARK(BM_PlayDecision)->Unit(benchmark::kMillisecond)->Iterations(5);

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

BENCHMARK_MAIN();
