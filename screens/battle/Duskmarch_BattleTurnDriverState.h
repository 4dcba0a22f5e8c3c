// The turn driver's state: its stage and the actor, the timeline's idle latch
// and the fast battle's request. Written by the battle screens' driver
// (screens/battle/); others read it through BattleTurn().
#pragma once

#include <cstdint>

#include "screens/battle/Duskmarch_Battle_Turn.h"

struct TBattleTurnDriverState {
    TBattleTurnRecord Turn;
    // 0 the timeline is busy, 1 it has just become idle, 2 the idle is handled.
    uint8_t IdleLatch = 0;
    // Set by F3, cleared when the battle window opens.
    uint8_t FastBattleRequested = 0;
};
extern TBattleTurnDriverState BattleTurnDriverState;
