// The turn driver's state: its stage and the actor, the timeline's idle latch,
// the fast battle's request and the complex actions it played last. Written
// by the battle screens' driver (screens/battle/); others read it through
// BattleTurn().
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/battle/field/Duskmarch_Battle_Playback.h"

// One complex action as the driver played it: the engine's elements and the
// plan that timed them.
struct TPlayedComplexAction {
    TComplexAction Complex;
    std::vector<TPlannedElement> Plan;
};
inline constexpr size_t PlayedActionLogLength = 256;

struct TBattleTurnDriverState {
    TBattleTurnRecord Turn;
    // 0 the timeline is busy, 1 it has just become idle, 2 the idle is handled.
    uint8_t IdleLatch = 0;
    // Set by F3, cleared when the battle window opens.
    uint8_t FastBattleRequested = 0;
    // The complex actions played (PlayComplexAction), shown or not, the
    // newest last, the last PlayedActionLogLength only: what the battle's
    // tests see reach the playback. A copy of each action's elements, few
    // beside the tasks the show makes of them.
    std::deque<TPlayedComplexAction> Played;
};
extern TBattleTurnDriverState BattleTurnDriverState;
