// The battle rule settings: process-wide, read from section "DefaultRules"
// of "Options_AI.ini" at every battle set-up, so a changed file takes effect
// at the next battle (within a world frame, at the next frame).
#pragma once

#include <cstdint>

#include "model/RangeArray.h"

extern bool UseRetreat;                          // the computer's decision may retreat
extern bool FriendlyFear;                        // fear spreads to own personages
extern int32_t BattleEndTurn;                    // round at which a battle ends undecided
extern int32_t MinDamage;                        // smallest damage of a hit
extern int32_t MinManaCost;                      // smallest mana cost of a spell
extern TRangeArray<int64_t, 1, 6> ExpCorrection; // x 10000; entry 2 limits the aftermath's experience scaling
extern int64_t BadWound;                         // x 10000, stored negated; kept, unused by the rules
extern bool AnimationWait;                       // options screen: stay busy until each attack or spell event ends

// The built-in values (no settings file).
void ResetBattleRules();
// Built-in values, then the file's "DefaultRules" when the file exists;
// missing keys give the reader's defaults. The last reading's values serve
// again while the file and the folders it is looked up in show no change.
void LoadBattleRules();
// Tests: the readings of the file so far (a reused reading counts none).
int64_t BattleRulesFileReadings();

// The set-up's reading of the rules: LoadBattleRules, except that while a
// TBattleRulesHold lives the file is read by the first battle only. The
// world's frame plays many silent estimates and the file does not change
// within one frame.
void LoadBattleRulesForBattle();
class TBattleRulesHold {
public:
    TBattleRulesHold();
    ~TBattleRulesHold();
    TBattleRulesHold(const TBattleRulesHold&) = delete;
    TBattleRulesHold& operator=(const TBattleRulesHold&) = delete;
};
