// The battle HUD's work in one frame while the player chooses, 12 against
// 12 on the installation's tables: the turn driver's waiting step, the
// markers from the action map, the queue's keys and slides, both panels
// with the action bar, a forecast of the hovered target and the log's
// flush; no drawing. And the cursor's pick resolved over a pike's target,
// through each of the 18 sub-hexes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "battle/Battle.h"
#include "battle/BattleSide.h"
#include "bench/SampleTables.h"
#include "model/tables/BonusType.h"
#include "screens/battle/Duskmarch_Battle_Field.h"
#include "screens/battle/Duskmarch_Battle_Hud.h"
#include "screens/battle/Duskmarch_Battle_Input.h"
#include "screens/battle/Duskmarch_Battle_Log.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "tools/dmtool/BattleRun.h"

namespace {

int32_t HudBenchClock = 60000;
int32_t HudBenchTime(bool)
{
    return HudBenchClock;
}

// Two companies of twelve from the sample's soldiers.
std::string WriteTwelveAgainstTwelve()
{
    const std::string file = "/tmp/duskmarch_bench_hud_12x12.ini";
    std::ofstream out(file);
    out << "[Battle]\nArena=1\nLight=1\nDifficulty=2\n\n[Side1]\nName=Red company\n";
    const char* const red[4] = {"man_at_arms", "militia_spear", "pikeman", "levy"};
    const char* const blue[4] = {"footpad", "cutthroat", "brigand_chief", "levy"};
    for (int i = 1; i <= 12; ++i)
        out << "Unit" << i << "=" << red[(i - 1) % 4] << ", 0, auto\n";
    out << "\n[Side2]\nName=Blue company\n";
    for (int i = 1; i <= 12; ++i)
        out << "Unit" << i << "=" << blue[(i - 1) % 4] << ", 0, auto\n";
    return file;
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
    auto sides = std::make_unique<TBattleSide[]>(2);
    TPreparedBattle prepared;
    std::string error;
    if (!LoadBattleFile(WriteTwelveAgainstTwelve(), 1, true, sides[0], sides[1], prepared, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    CurrentBattle = std::make_unique<TBattle>();
    CurrentBattle->Init(sides[0], sides[1], prepared.Arena, prepared.Light, PlayerSide1);
    BattleTurn = TBattleTurnRecord{};
    ResetBattleHud();
    for (int i = 0; i < 20000 && BattleTurn.State != 1; ++i) {
        RunBattleTurn();
        HudBenchClock += 40;
    }
    return BattleTurn.State == 1;
}

void BM_BattleFrame(benchmark::State& state)
{
    if (!PrepareBattle()) {
        state.SkipWithError("no player's turn");
        return;
    }
    TBattle& b = *CurrentBattle;
    const int32_t enemy = 1;
    for (auto _ : state) {
        HudBenchClock += 16;
        RunBattleTurn();
        RefreshPersonageMarkers();
        benchmark::DoNotOptimize(AnimateMarkers());
        RefreshInitiativeQueue();
        AnimateInitiativeQueue();
        ShowPersonagePanel(1, BattleTurn.SelectedSide, BattleTurn.SelectedSlot, true);
        ShowPersonagePanel(2, 2, enemy, false);
        UpdatePanelStats(1);
        UpdatePanelStats(2);
        SetHighlightedPersonage(2, enemy);
        TPersonageDelta delta{};
        b.ForecastAttack(BattleDecision.Side, BattleDecision.Slot, 2, enemy, THexCell{0, 0}, delta);
        benchmark::DoNotOptimize(FormatForecast(delta, nullptr));
        FlushBattleLog(HudBenchClock);
    }
    CurrentBattle.reset();
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMicrosecond);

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

} // namespace

BENCHMARK_MAIN();
