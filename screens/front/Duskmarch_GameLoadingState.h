// The game loading's state: the expectations it measures, the worker's
// outcome, the transfer window and the slots filled after a load. Written by
// the game loading (screens/front/Duskmarch_GameLoading.cpp) only.
#pragma once

#include <cstdint>

#include "screens/front/Duskmarch_GameLoading.h"

struct TGameLoadingState {
    int32_t ScenarioLoadExpected = 0;
    // The expectation of the scenario in memory, which a save of it reuses.
    int32_t LoadedScenarioExpected = 0;
    // The worker's outcome: whether the world was loaded.
    bool Loaded = false;
    TGUI_GraphicWindow* Transfer_Window = nullptr;
    TGameLoadingSlot PostLoadSlots[PostLoadSlotCount];
    // The loaded game's speed (0: none).
    float LoadedGameSpeed = 0;
    TGameLoadingTimes Times{};
};
extern TGameLoadingState GameLoadingScreen;
