// The battle window's state: the parts it runs with, whether it shows the
// decisions the turn driver plays, the camera update due and the ambient
// loop. Written by the battle window (screens/battle/Duskmarch_Battle.cpp)
// and the battle loading (the camera update); the driver's tests set the
// parts and the show.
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

// Whether the window shows each complex action the turn driver plays.
enum class TBattleShow : uint8_t {
    // The game's window: the driver hands each complex action to the show
    // (ShowComplexAction: the models' animations, the sounds, the spells'
    // meshes, the floating texts), times its elements by the models' clips
    // (ShowAnimationLength) and lets the model choose its set first (the
    // pike's stance and the death animation, ShowAnimationContext).
    Shown,
    // The driver's rules alone, as the tests that play the engine's battle
    // on the driver run it: the elements are only timed, every animation
    // UnshownAnimationLength long, and queued on the battle's timeline and
    // in its log; no model is touched and no task is made.
    Unshown,
};

struct TBattleScreenState {
    TBattleWindowParts Parts = TBattleWindowParts::WithHud;
    TBattleShow Show = TBattleShow::Shown;
    // A camera update is due (the loader sets it, the wheel too).
    uint8_t CameraUpdateRequested = 0;
    // The playlist entry of the ambient loop playing, 0 none.
    int32_t AmbientEntry = 0;
};
extern TBattleScreenState BattleScreenState;
