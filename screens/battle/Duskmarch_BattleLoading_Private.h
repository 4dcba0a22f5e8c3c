// Duskmarch_BattleLoading_Private: the loading window's own parts, for the
// battle group's files and its tests: the bar's and the estimates' rules, the
// arena's names and tags, the worker's body and the frame's steps. The
// window's face to the other groups is Duskmarch_BattleLoading.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "battle/Battle.h"
#include "screens/Duskmarch_ScreenInterfaces.h"
#include "screens/battle/Duskmarch_BattleLoading.h"

inline constexpr int32_t BattleBarLength = 254;
inline constexpr int32_t BattleBarHeight = 14;
inline constexpr int32_t ModelBytesPerType = 2796640;
inline constexpr int32_t ModelBytesUnloaded = 299461; // more when the model is not yet loaded
inline constexpr int32_t ArenaUploadBudget = 10000000;

// The arena name of a kind; empty for kind 0 or above 15 (the name stays).
std::string BattleArenaNameOfKind(int32_t kind);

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

// Stores the measured amount of an arena, under the options lock.
void StoreArenaLoadAmount(const std::string& arenaName, int32_t amount);

void BattleLoadingScreen_WindowHandler(int32_t state, TGUI_Window* window);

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

// The battle window takes over from the loading window.
void BattleLoadingHandOver();
