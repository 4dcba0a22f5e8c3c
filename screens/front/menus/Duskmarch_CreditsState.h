// The credits' state: the scrolling list, when it started and the candle.
// Written by the credits (screens/front/menus/Duskmarch_Credits.cpp) only.
#pragma once

#include <cstdint>

#include "screens/front/menus/Duskmarch_Credits.h"

struct TCreditsState {
    // The scenario end window that shows the credits, nullptr before it is built.
    TGUI_GraphicWindow* ScenarioEnd_Window = nullptr;
    TGUI_StringList* List = nullptr;
    int32_t StartTime = 0;
    TParticleEffect Candle;
};
extern TCreditsState CreditsState;
