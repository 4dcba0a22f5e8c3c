// The victory window's state: the window, the army panel and the trophies'
// slots and scroll. Written by the victory window
// (screens/battle/hud/Duskmarch_Victory.cpp) only.
#pragma once

#include <cstdint>
#include <vector>

#include "screens/battle/hud/Duskmarch_Victory_Private.h"

struct TVictoryState {
    TGUI_GraphicWindow* Window = nullptr;
    TArmyPanel ArmyPanel;
    // Made 50 at the window's creation and more when a battle brings more.
    std::vector<TTrophySlot> TrophySlots;
    int32_t TrophyScroll = 0;
    int32_t TrophyListWidth = 0;
};
extern TVictoryState VictoryState;
