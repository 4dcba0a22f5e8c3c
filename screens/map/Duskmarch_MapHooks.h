// Duskmarch_MapHooks: the calls the strategic map makes upward, into
// screens of the groups above it (the battle loading window, the camp, the
// building screen, the tutorials). The map reaches its menu, journal,
// mini-map, assault dialog and saved games directly. The start-up check
// names any entry left out, which otherwise does nothing.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/map/Duskmarch_MapScript.h"

// The entries the map's own group does not answer: the battle's wiring
// (BattleLoading_Open), the party's (TentScreen_Open, BuildingScreen_Open,
// UpdateBuildingResourcePanel) and the front end's (TutorialsScreen_Open),
// all in the game's wiring list (screens/front/Duskmarch_GameWiring.cpp).
// The map opens its assault dialog, autosaves and loads directly.
#define MAP_SCREEN_HOOKS_ENTRIES(X)                                                                            \
    /* The battle loading window in the map's place; BattleEnemyArmy (Duskmarch_PlayServices.h) and both */    \
    /* sides are set. */                                                                                       \
    X(void, BattleLoading_Open, ())                                                                            \
    X(void, TentScreen_Open, ())                                                                               \
    X(void, BuildingScreen_Open, (int32_t building))                                                           \
    /* The building window's resource labels as the map's panel shows them, while it is the top window */     \
    /* or the one just below it (under a dialogue of its own). */                                              \
    X(void, UpdateBuildingResourcePanel, ())                                                                   \
    X(void, TutorialsScreen_Open, (int32_t page))
SCREEN_INTERFACE_RECORD(TMapScreenHooks, MAP_SCREEN_HOOKS_ENTRIES)
extern TMapScreenHooks MapScreenHooks;

// The opponent of the battle the map starts and whether it is an assault:
// BattleEnemyArmy and BattleIsAssault (Duskmarch_PlayServices.h).

// Every slot back to its first value, with the script queue's and the story
// event's state (tests).
void ResetMapScreenHooks();
