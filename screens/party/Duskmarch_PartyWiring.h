// The party screens' wiring: every entry the camp and the building window
// answer in other screens' records, each set (TWireWay::Install) and taken
// back (TWireWay::Uninstall) by the same line. The game's wiring list
// (screens/front/Duskmarch_GameWiring.cpp) runs them.
//
// The party screens' own records for the kit (TPartyContext,
// TArmyPanelHooks) are not installed here: each screen defines
// its whole records where it is defined and makes them current with
// SetCurrentPartyScreen (screens/kit/Duskmarch_PartyScreen.h).
//
// Threads: main thread, or the start-up loader thread before the check.
#pragma once

#include "screens/Duskmarch_ScreenInterfaces.h"

// What the building answers for the map (opened over the building the
// player's army stands in, its resource panel) and for the story events
// (shown, covered, closed, its panel rebound, the player's army in a
// building).
void WirePartyBuilding(TWireWay way);

// The camp opened from the map.
void WirePartyTent(TWireWay way);
