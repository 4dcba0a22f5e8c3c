// The battle menu's state: its window, its close key and the backdrop's
// target. Written by the battle menu (screens/battle/Duskmarch_BattleMenu.cpp) only.
#pragma once

#include <cstdint>

#include "screens/battle/Duskmarch_BattleMenu.h"

struct TBattleMenuState {
    TGUI_GraphicWindow* Window = nullptr;
    // The close key went down while the menu was shown; its release closes it.
    bool HotkeyDown = false;
    // The square render target the battle is drawn into for the backdrop (-1
    // until the menu first opens).
    int32_t BlurTarget = -1;
};
extern TBattleMenuState BattleMenuState;
