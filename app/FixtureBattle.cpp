#include "app/FixtureBattle.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "battle/Battle.h"
#include "battle/BattleAftermath.h"
#include "battle/rules/Battle_Loop.h"
#include "battle/BattleFile.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "platform/window/Window.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/Duskmarch_Replay.h"

namespace {

bool FixtureFailed = false;
void (*MapEndOfBattle)(uint8_t) = nullptr;

// The arena is drawn in daylight: noon of the first day.
constexpr int64_t FixtureBattleClock = int64_t{12 * 60} * 10000;

std::string FixtureBattlePath()
{
    return OS_ToProgramPath(RunOptions.BattleFile);
}

void FailFixtureBattle(const std::string& error)
{
    std::fprintf(stderr, "Duskmarch: --battle: %s\n", error.c_str());
    std::fflush(stderr);
    FixtureFailed = true;
    PostQuitMessage(2);
}

void PrintFixtureLine(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The file's world and sides for the run's seed (the harness's seeds are
// 0..2147483647); false when they can't be made, and the run ends.
bool ReadFixtureBattle(TBattleSide* sides, TPreparedBattle& prepared)
{
    if (RunOptions.Seed > static_cast<uint32_t>(INT32_MAX)) {
        FailFixtureBattle("the seed of a battle file is 0.." + std::to_string(INT32_MAX));
        return false;
    }
    std::string error;
    if (!LoadBattleFile(FixtureBattlePath(), static_cast<int32_t>(RunOptions.Seed), true, sides[0], sides[1], prepared,
                        error)) {
        FailFixtureBattle(error);
        return false;
    }
    return true;
}

// The battle is built from the file right before TBattle.Init, so that the
// seed's random numbers reach the battle as the harness's do.
void PrepareFixtureBattle(int32_t, int32_t)
{
    // The loading window goes on with the battle it finds, even when the
    // file has gone meanwhile and the run is ending.
    if (!CurrentBattle)
        CurrentBattle = std::make_unique<TBattle>();
    auto sides = std::make_unique<TBattleSide[]>(2);
    TPreparedBattle prepared;
    if (!ReadFixtureBattle(sides.get(), prepared))
        return;
    ApplyBattleArenaKind(prepared.Arena, 0);
    SetArenaLoadEstimate(ReadArenaLoadAmount(BattleArenaName()));
    CurrentBattle->Init(sides[0], sides[1], prepared.Arena, prepared.Light, PlayerSide1);
}

void PrintPlayerDecision(const TBattleDecision& decision)
{
    PrintFixtureLine("battle-decision " + DecisionToHex(decision));
}

// The world's steps at the battle's end as in any battle, then the records.
void EndFixtureBattle(uint8_t result)
{
    if (MapEndOfBattle != nullptr)
        MapEndOfBattle(result);
    else
        AI_GetBattleResult(*CurrentBattle, result);
    if (!CurrentBattle)
        return;
    // Finishing again gives the same records: the aftermath's own call left
    // the battle as it was.
    auto sides = std::make_unique<TBattleSide[]>(2);
    CurrentBattle->Finish(sides[0], sides[1]);
    PrintFixtureLine("battle-sides " + BattleSidesToHex(sides[0], sides[1]));
    PrintFixtureLine("battle-rewards " + FormatBattleRewards(BattleRewards));
    // There is no map to go back to: the run ends with the battle.
    PostQuitMessage(0);
}

// In the main menu's place: the file is read once here, so that a bad one
// ends the run before any battle window opens.
void OpenFixtureBattle()
{
    auto sides = std::make_unique<TBattleSide[]>(2);
    TPreparedBattle prepared;
    if (!ReadFixtureBattle(sides.get(), prepared))
        return;
    GameClock = FixtureBattleClock;
    BattleEnemyArmy = prepared.EnemyArmy;
    BattleLoadingHooks.PrepareBattle = PrepareFixtureBattle;
    BattleTurnHooks.PlayerDecision = PrintPlayerDecision;
    // The map's wiring installed its world steps while the screens were built.
    if (BattleTurnHooks.EndBattleWorld != EndFixtureBattle) {
        MapEndOfBattle = BattleTurnHooks.EndBattleWorld;
        BattleTurnHooks.EndBattleWorld = EndFixtureBattle;
    }
    BattleLoading_Open();
}

} // namespace

void FixtureBattle_Install()
{
    // Every battle of a test run tells its player's decisions, so that a
    // script's clicks can be checked against the orders they gave; a game
    // keeps them to itself.
    BattleTurnHooks.PlayerDecision = TestMode() ? PrintPlayerDecision : +[](const TBattleDecision&) {};
    if (RunOptions.BattleFile.empty())
        return;
    LoadingHooks.HandOverScreen = OpenFixtureBattle;
}

int32_t FixtureBattle_ExitCode(int32_t code)
{
    return FixtureFailed ? 2 : code;
}
