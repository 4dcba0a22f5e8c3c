// The battle window's state: the parts it runs with, the camera update due
// and the ambient loop. Written by the battle window
// (screens/battle/Duskmarch_Battle.cpp) and the battle loading (the camera
// update).
#pragma once

#include <cstdint>

#include "screens/battle/Duskmarch_Battle.h"

// The parts the battle window runs with.
enum class TBattleWindowParts : uint8_t {
    // The game's window: the HUD is built, opened, drawn and takes the
    // player's orders.
    WithHud,
    // The arena and the turn driver alone, as the driver's tests run it: no
    // HUD is built or drawn, and the player's turn takes the engine's own
    // suggestion, which the decision already holds.
    WithoutHud,
};

struct TBattleScreenState {
    TBattleWindowParts Parts = TBattleWindowParts::WithHud;
    // A camera update is due (the loader sets it, the wheel too).
    uint8_t CameraUpdateRequested = 0;
    // The playlist entry of the ambient loop playing, 0 none.
    int32_t AmbientEntry = 0;
};
extern TBattleScreenState BattleScreenState;
