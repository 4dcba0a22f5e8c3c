// Duskmarch_MapHooks: the calls the strategic map makes upward, into
// screens of the groups above it (the battle loading window, the camp, the
// building screen, the tutorials), and the few of its own that its tests
// catch. The map reaches its menu, journal, mini-map and saved games
// directly. The start-up check names any entry left out, which otherwise
// does nothing.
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
// all in the game's wiring list (screens/front/Duskmarch_GameWiring.cpp); the
// map's own (AssaultScreen_Open, Autosave, LoadGame) are there for the map's
// tests, which count and catch them in place of an assault dialog, a save
// file and a load.
#define MAP_SCREEN_HOOKS_ENTRIES(X)                                                                            \
    /* The assault dialog over the map (AssaultParams name the player as the attacker). */                     \
    X(void, AssaultScreen_Open, ())                                                                            \
    /* The battle loading window in the map's place; BattleEnemyArmy (Duskmarch_PlayServices.h) and both */    \
    /* sides are set. */                                                                                       \
    X(void, BattleLoading_Open, ())                                                                            \
    X(void, TentScreen_Open, ())                                                                               \
    X(void, BuildingScreen_Open, (int32_t building))                                                           \
    /* The building window's resource labels as the map's panel shows them, while it is the top window */     \
    /* or the one just below it (under a dialogue of its own). */                                              \
    X(void, UpdateBuildingResourcePanel, ())                                                                   \
    X(void, TutorialsScreen_Open, (int32_t page))                                                              \
    /* The rotating autosave; a load of a save of SavesFolder. */                                              \
    X(void, Autosave, ())                                                                                      \
    X(void, LoadGame, (const std::string& fileName))
SCREEN_INTERFACE_RECORD(TMapScreenHooks, MAP_SCREEN_HOOKS_ENTRIES)
extern TMapScreenHooks MapScreenHooks;

// The opponent of the battle the map starts and whether it is an assault:
// BattleEnemyArmy and BattleIsAssault (Duskmarch_PlayServices.h).

// Every slot back to its first value, with the script queue's and the story
// event's state (tests).
void ResetMapScreenHooks();
