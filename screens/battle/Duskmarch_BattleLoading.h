// Duskmarch_BattleLoading: the window between the map and the battle. It
// picks the arena from the land around the player's army, builds both
// battle sides and the battle, loads the arena scene on a worker thread with
// a progress bar and then hands over to the battle window.
//
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "battle/Battle.h"
#include "screens/Duskmarch_ScreenInterfaces.h"

inline constexpr int32_t BattleBarLength = 254;
inline constexpr int32_t BattleBarHeight = 14;
inline constexpr int32_t ModelBytesPerType = 2796640;
inline constexpr int32_t ModelBytesUnloaded = 299461; // more when the model is not yet loaded
inline constexpr int32_t ArenaUploadBudget = 10000000;

// The arena name of a kind; empty for kind 0 or above 15 (the name stays).
std::string BattleArenaNameOfKind(int32_t kind);
// Sets BattleArenaName from the kind by the rule above.
void ApplyBattleArenaKind(uint8_t kind, uint16_t tags);
// The words that select the arena's objects: the tag words, "island" for a
// lake, and "-collision" to leave the collision objects out.
std::string BattleArenaTagText(uint16_t tags, const std::string& arenaName);
// The bar's columns for the amount loaded; 0 (keep the last width) while
// nothing is loaded or nothing is expected; at most 254.
int32_t BattleLoadingBarWidth(int64_t done, int64_t arenaEstimate, int64_t modelEstimate);
// The model estimate of a battle: per distinct unit type of both sides
// ModelBytesPerType, and ModelBytesUnloaded more when typeLoaded says the
// type's arena model is not loaded yet.
int64_t BattleModelEstimate(const TBattle& battle, bool (*typeLoaded)(int32_t unitType));

// The measured amount of an arena ("Arenas" section of the game options),
// and storing it; both under the options lock.
int32_t ReadArenaLoadAmount(const std::string& arenaName);
void StoreArenaLoadAmount(const std::string& arenaName, int32_t amount);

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
void BattleLoadingScreen_WindowHandler(int32_t state, TGUI_Window* window);
// The map's request: the loading window in the map's place (BattleEnemyArmy
// set). Without the window the battle is not fought and a line says so.
void BattleLoading_Open();
// The worker thread's body.
int32_t BattleArenaLoadingThread();

// The renderer's loaded amount: the bytes of all loaded meshes and textures.
int64_t RendererLoadedAmount();
// The bytes of the meshes and textures waiting in the upload queue.
int64_t RendererQueuedAmount();
// What the arena's load measures: loaded since the open, and what it left
// in the upload queue for the main thread.
int32_t MeasuredArenaLoadAmount();
// The open steps: the arena, the sides, the battle and the estimates.
void OpenBattleLoading();
// The thread's part of one frame (start, join, uploads); true when the
// arena is loaded and every upload made. In test mode the loader is joined
// in the frame that starts it and every upload is made at once.
bool BattleLoadingFrameStep(bool testMode);
// Waits for a running arena loader and joins it, and marks a finished load
// joined. Every way out of a battle's loading passes here: the hand-over,
// the window's close, and the program's end before the renderer goes.
void JoinBattleArenaLoader();
// The battle window takes over from the loading window.
void BattleLoadingHandOver();
