// The battle loading's state: the arena loader's stage, the arena of the
// battle, the load measurement and the window. Written by the battle loading
// (screens/battle/Duskmarch_BattleLoading.cpp); others read the arena's name
// through BattleArenaName() and set the estimate through SetArenaLoadEstimate.
//
// Threads: the arena loader writes LoaderStage and the measurement; the window
// reads them on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "screens/battle/Duskmarch_BattleLoading.h"

struct TBattleLoadingState {
    // 0 not started, 1 the loader runs, 3 the loader has finished, 4 the thread
    // has been joined.
    std::atomic<int32_t> LoaderStage{0};
    // The arena of the battle: the kind and tags of the player's cell, and the
    // arena name (kept from the previous battle for kind 0 or above 15).
    uint8_t ArenaKind = 0;
    uint16_t ArenaTags = 0;
    std::string ArenaName = "Plain";
    // The load measurement, bytes.
    int32_t ArenaLoadStart = 0;
    int32_t ArenaLoadEstimate = 0;
    int32_t ModelLoadEstimate = 0;
    int32_t ArenaLoadDone = 0;
    TGUI_GraphicWindow* Window = nullptr;
};
extern TBattleLoadingState BattleLoadingState;
