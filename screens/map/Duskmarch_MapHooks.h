// Duskmarch_MapHooks: the calls the strategic map makes into screens that
// are built elsewhere (the assault dialog, the battle loading window, the
// map menu, the journal, the camp, the building screen, the tutorials, the
// mini-map, the saved games). Each owning screen installs its entries when
// it is built; the start-up check names any left out, which otherwise do
// nothing.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/map/Duskmarch_MapScript.h"

// Installed by the map's wiring (screens/map/Duskmarch_MapWiring.cpp) as each screen is built:
// InstallMapAssaultWiring (AssaultScreen_Open), InstallMapMenuWiring
// (MapMenuScreen_Open), InstallMapJournalWiring (JournalScreen_Open,
// DrawMiniMap, HasNewQuests), InstallMapSaveWiring (the saved games'
// entries); by the party's wiring: TentScreen_Open, BuildingScreen_Open,
// UpdateBuildingResourcePanel; by the battle's: BattleLoading_Open; by the
// front end's: TutorialsScreen_Open.
#define MAP_SCREEN_HOOKS_ENTRIES(X)                                                                            \
    /* The assault dialog over the map (AssaultParams name the player as the attacker). */                     \
    X(void, AssaultScreen_Open, ())                                                                            \
    /* The battle loading window in the map's place; BattleEnemyArmy (Duskmarch_PlayServices.h) and both */    \
    /* sides are set. */                                                                                       \
    X(void, BattleLoading_Open, ())                                                                            \
    X(void, MapMenuScreen_Open, ())                                                                            \
    X(void, JournalScreen_Open, ())                                                                            \
    X(void, TentScreen_Open, ())                                                                               \
    X(void, BuildingScreen_Open, (int32_t building))                                                           \
    /* The building window's resource labels as the map's panel shows them, while it is the top window */     \
    /* or the one just below it (under a dialogue of its own). */                                              \
    X(void, UpdateBuildingResourcePanel, ())                                                                   \
    X(void, TutorialsScreen_Open, (int32_t page))                                                              \
    /* The journal's mini-map in the map scroll and the new-quest marker test. */                              \
    X(void, DrawMiniMap, ())                                                                                   \
    X(bool, HasNewQuests, ())                                                                                  \
    /* Saved games: the writer's state, the quicksave (false when it could not start), the rotating */         \
    /* autosave, the own saves' display and file names (oldest first, appended), a load. */                    \
    X(bool, SaveWriterBusy, ())                                                                                \
    X(bool, Quicksave, ())                                                                                     \
    X(void, Autosave, ())                                                                                      \
    X(void, PrivateSaves, (std::vector<std::string> & displayNames, std::vector<std::string> & fileNames))     \
    X(void, LoadGame, (const std::string& fileName))                                                           \
    /* A save the map asked for could not be written: true once for it. */                                     \
    X(bool, SaveFailed, ())
SCREEN_INTERFACE_RECORD(TMapScreenHooks, MAP_SCREEN_HOOKS_ENTRIES)
extern TMapScreenHooks MapScreenHooks;

// The opponent of the battle the map starts and whether it is an assault:
// BattleEnemyArmy and BattleIsAssault (Duskmarch_PlayServices.h).

// Every slot back to its first value, with the script queue's and the story
// event's state (tests).
void ResetMapScreenHooks();
