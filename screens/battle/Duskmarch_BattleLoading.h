// Duskmarch_BattleLoading: the window between the map and the battle. It
// picks the arena from the land around the player's army, builds both
// battle sides and the battle, loads the arena scene on a worker thread with
// a progress bar and then hands over to the battle window. What only the
// battle's own files use is in Duskmarch_BattleLoading_Private.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "battle/Battle.h"
#include "screens/Duskmarch_ScreenInterfaces.h"

// Sets BattleArenaName from the kind (BattleArenaNameOfKind).
void ApplyBattleArenaKind(uint8_t kind, uint16_t tags);

// The measured amount of an arena ("Arenas" section of the game options),
// under the options lock.
int32_t ReadArenaLoadAmount(const std::string& arenaName);

// The battle of the player's army against BattleEnemyArmy: formations
// validated, sides built, CurrentBattle initialised for the arena kind and
// the light of the game clock, the player on side 1 of a shown battle; the
// arena kind from ChooseBattleArena at the player's army's cell.
void PrepareBattle(int32_t playerArmy, int32_t enemyArmy);
// The arena of the battle being prepared or fought (kept from the previous
// battle for an arena kind without a name).
const std::string& BattleArenaName();
// The bytes the arena's load is expected to take (a test run's battle file
// measures its own arena).
void SetArenaLoadEstimate(int32_t bytes);
// What the loading window calls to prepare the battle: PrepareBattle, or a
// test run's battle of a battle file that brings its own sides, arena and
// light.
// The owner's own entry is its default; only a test run's fixture battle replaces it (app/FixtureBattle.cpp).
#define BATTLE_LOADING_HOOKS_ENTRIES(X) X(void, PrepareBattle, (int32_t playerArmy, int32_t enemyArmy))
SCREEN_INTERFACE_RECORD(TBattleLoadingHooks, BATTLE_LOADING_HOOKS_ENTRIES)
extern TBattleLoadingHooks BattleLoadingHooks;

// ---------------------------------------------------------------------------
// The window

class TGUI_Window;
class TGUI_GraphicWindow;

// Builds the window once, from the start-up loader.
void BattleLoadingScreen_Create();
// The map's request: the loading window in the map's place (BattleEnemyArmy
// set). Without the window the battle is not fought and a line says so.
void BattleLoading_Open();
// Waits for a running arena loader and joins it, and marks a finished load
// joined. Every way out of a battle's loading passes here: the hand-over,
// the window's close, and the program's end before the renderer goes.
void JoinBattleArenaLoader();
