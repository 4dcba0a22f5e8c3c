// The battle window's state: the camera update due and the ambient loop.
// Written by the battle window (screens/battle/Duskmarch_Battle.cpp) and
// the battle loading (the camera update).
#pragma once

#include <cstdint>

#include "screens/battle/Duskmarch_Battle.h"

struct TBattleScreenState {
    // A camera update is due (the loader sets it, the wheel too).
    uint8_t CameraUpdateRequested = 0;
    // The playlist entry of the ambient loop playing, 0 none.
    int32_t AmbientEntry = 0;
};
extern TBattleScreenState BattleScreenState;
