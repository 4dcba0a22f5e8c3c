/*
 * Reads one battle setup, fights it anew for each seed in the range, and prints a line for each
 * battle and a checksum over those lines. RunBattles loads the inputs, swaps in the fixed clock
 * and restores it afterwards. For each seed OneBattle prepares fresh sides, sets up the battle,
 * plays the turn loop if side 1 is the player's, finishes the battle and formats the outcome.
 */
#include "tools/dmtool/BattleRun.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "battle/Battle.h"
#include "battle/BattleAftermath.h"
#include "battle/BattleArena.h"
#include "battle/BattleSide.h"
#include "battle/rules/Battle_Loop.h"
#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/ai/AIMain_Random.h"
#include "model/personage/Personage_Rules.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/BonusType.h"
#include "model/tables/Global.h"
#include "model/world/Army_Formation.h"
#include "model/world/Army_Operations.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "tools/dmtool/ToolOutput.h"

namespace {

// A fixed engine clock: battles read time only for their visual events.
int32_t BattleClock(bool)
{
    return 60000;
}

// The estimate is appended only for a player's battle, so the two modes print lines of different
// shape.
std::string SideText(const TBattleSide& s, bool estimate)
{
    char line[200];
    std::snprintf(line, sizeof line, " %d %d/%d %d %d %d", s.Result, s.LivingCount, s.StartCount, s.StartStrength,
                  s.EndStrength, s.ExperienceGained);
    std::string text = line;
    if (estimate) {
        std::snprintf(line, sizeof line, " est %d/%d", s.Estimate.StartHits, s.Estimate.HitsLost);
        text += line;
    }
    return text;
}

// One seed's battle; its line. With `aftermath`, the lines of the rewards
// and of the finished sides follow it there.
std::string OneBattle(const TBattleSetup& setup, int32_t seed, bool player1, bool fast,
                      const std::vector<TBattleDecision>* decisions, std::string* aftermath)
{
    auto sides = std::make_unique<TBattleSide[]>(2);
    TPreparedBattle prepared;
    PrepareBattleSides(setup, seed, player1, sides[0], sides[1], prepared);
    auto battle = std::make_unique<TBattle>();
    battle->Init(sides[0], sides[1], prepared.Arena, prepared.Light, player1 ? PlayerSide1 : Silent);
    if (player1) {
        // Counts from zero in each battle, so every seed replays the same decisions from the
        // first.
        size_t next = 0;
        TPlayerDecisionSource source;
        // With neither decisions nor fast battle the source stays empty. Otherwise, given three
        // decisions, the fourth request hands the side to the computer if fast is set, or leaves d
        // as it came.
        if (decisions != nullptr || fast)
            source = [&](TBattleDecision& d) {
                if (decisions != nullptr && next < decisions->size())
                    d = (*decisions)[next++];
                else if (fast)
                    BeginFastBattle(*battle);
            };
        PlayBattleLoop(*battle, source);
    }
    const int64_t decisionCount = battle->Counters.Decisions;
    battle->Finish(sides[0], sides[1]);
    // This global outlives the battle, so it is reset before the next seed.
    AssaultParams = NoAssaultParams;
    // Taken before the aftermath is worked out below, so asking for rewards can't change the
    // checksum.
    const uint32_t crc = BattleSidesCrc(&sides[0]);
    std::string report = battle->Report;
    // Keeps the report on the seed's single line; a CR LF pair becomes two bars.
    for (char& c : report)
        if (c == '\n' || c == '\r')
            c = '|';
    char head[120];
    std::snprintf(head, sizeof head, "seed %d rounds %d", seed, battle->Round);
    char tail[120];
    std::snprintf(tail, sizeof tail, " decisions %" PRId64 " report \"%s\" crc %08X", decisionCount, report.c_str(),
                  static_cast<unsigned>(crc));
    if (aftermath != nullptr) {
        // The world takes the battle as the battle screen hands it over at
        // its end: the player did not end it.
        AI_GetBattleResult(*battle, 0);
        *aftermath = "rewards " + FormatBattleRewards(BattleRewards) + "\nsides " +
                     BattleSidesToHex(sides[0], sides[1]) + "\n";
    }
    return head + SideText(sides[0], player1) + SideText(sides[1], player1) + tail;
}

} // namespace

bool RunBattles(const TBattleRunOptions& options, std::string& error)
{
    TBattleSetup setup;
    if (!ReadBattleFile(options.BattleFile, setup, error))
        return false;
    // The player's battle leaves its snapshot in the saves folder.
    std::vector<TBattleDecision> decisions;
    if (!options.DecisionsFile.empty()) {
        if (!ReadDecisionsFile(options.DecisionsFile, decisions, error))
            return false;
    }
    if (options.Player1)
        OS_CreateDirectoryTree(SavesFolder);
    // Nothing returns between here and the restoring assignment; an early return added in the loop
    // would leave the fixed clock in place.
    int32_t (*const keptClock)(bool) = GameTimeSource;
    GameTimeSource = BattleClock;
    uint32_t digest = 0xFFFFFFFFu;
    // The 64-bit counter can step past the largest 32-bit seed, so a range ending there still
    // stops. If the first seed is above the last, no battle runs and the digest prints as
    // 00000000.
    for (int64_t seed = options.FirstSeed; seed <= options.LastSeed; ++seed) {
        std::string aftermath;
        std::string line = OneBattle(setup, static_cast<int32_t>(seed), options.Player1, options.FastBattle,
                                     options.DecisionsFile.empty() ? nullptr : &decisions,
                                     options.Player1 && options.Rewards ? &aftermath : nullptr);
        std::printf("%s\n%s", line.c_str(), aftermath.c_str());
        // The newline is added after printing so that the digest covers the line as printed; the
        // aftermath stays out of it.
        line += '\n';
        digest = Crc(digest, line.data(), line.size());
    }
    GameTimeSource = keptClock;
    std::printf("digest %08X\n", static_cast<unsigned>(digest ^ 0xFFFFFFFFu));
    return true;
}
