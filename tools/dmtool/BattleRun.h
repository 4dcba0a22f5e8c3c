// BattleRun: headless battles of two armies described by a battle file
// (battle/BattleFile.h), played by the computer on both sides, one line per
// seed and a digest of all lines.
#pragma once

#include <cstdint>
#include <string>

#include "battle/BattleFile.h"

struct TBattleRunOptions {
    std::string BattleFile;
    int32_t FirstSeed = 1;
    int32_t LastSeed = 1;
    bool Player1 = false; // side 1 is the player's army, the battle driven turn by turn
    // With Player1: the player's decisions in turn, one TBattleDecision a
    // line as the hex of its bytes; past the last, and without a file, the
    // engine's own suggestion.
    std::string DecisionsFile;
    // With Player1: after each seed's line, the world's aftermath of the
    // battle ("rewards ..." as FormatBattleRewards writes them) and the two
    // finished side records ("sides <hex>"). Not part of the digest.
    bool Rewards = false;
    // With Player1: past the given decisions the side goes to the computer,
    // as the battle screen's fast battle hands it over, instead of taking
    // the engine's suggestions.
    bool FastBattle = false;
};

// The installation's tables and settings must be loaded. Prints to stdout;
// false with the reason when the battle file can't be used, and then no
// battle has been run.
bool RunBattles(const TBattleRunOptions& options, std::string& error);
