// Where the battle screens are joined to each other and to the screens
// around them: every entry of an interface record that the battle group
// fills, each set (TWireWay::Install) and taken back (TWireWay::Uninstall)
// by the same line. The game's wiring list
// (screens/front/Duskmarch_GameWiring.cpp) runs them in their order.
//
// Threads: main thread, or the start-up loader thread before the check.
#pragma once

#include "screens/Duskmarch_ScreenInterfaces.h"

// The texts the HUD's battle log writes its lines with.
void WireBattleLog(TWireWay way);
// The world steps that take a shown battle's outcome (the map's).
void WireBattleWorld(TWireWay way);
// The effects manager's scene: what the show's tasks do on the arena.
void WireBattleShow(TWireWay way);
// The map opens a battle through the battle loading window.
void WireBattleLoading(TWireWay way);
