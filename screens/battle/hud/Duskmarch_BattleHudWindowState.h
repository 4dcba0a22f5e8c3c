// The HUD window's state: the battle log's window and where it stands.
// Written by the HUD window (screens/battle/hud/Duskmarch_Battle_HudWindow.cpp).
#pragma once

#include <cstdint>

#include "screens/battle/hud/Duskmarch_Battle_HudWindow_Private.h"

struct TBattleHudWindowState {
    TBattleLog Log;
    int32_t LogTop = 0;
};
extern TBattleHudWindowState BattleHudWindowState;
