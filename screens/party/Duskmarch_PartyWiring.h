// The party screens' wiring: every entry the camp and the building window
// install in other screens' records, and the start-up loader's slots of the
// camp. Each function runs at the time its screen needs it.
//
// The party screens' own records for the kit (TPartyContext,
// TArmyPanelHooks, TTreeHooks) are not installed here: each screen defines
// its whole records where it is defined and makes them current with
// SetCurrentPartyScreen (screens/kit/Duskmarch_PartyScreen.h).
//
// Threads: main thread only.
#pragma once

#include <string>

#include "screens/Duskmarch_ScreenInterfaces.h"

// The camp's window made at start-up, and the hero's talent tree rebuilt for
// every started or loaded game. Called once, when the map screen is created
// (the loader reaches the camp's slot after the map's).
void InstallPartyLoaderSlots(TLoaderSlotSetter setLoaderSlot, TLoaderSlotSetter setPostLoadSlot);

// What the building answers for the map (opened over the building the
// player's army stands in, its resource panel) and for the story events
// (shown, covered, closed, its panel rebound, the player's army in a
// building). Called by BuildingScreen_Create.
void InstallPartyBuildingHooks();

// The camp opened from the map. Called by TentScreen_Create.
void InstallPartyTentHooks();
