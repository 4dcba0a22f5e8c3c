// The achievements' state: what the player unlocked, the tiles and their
// pictures, the window. Written by the achievements
// (screens/front/menus/Duskmarch_Achievements.cpp) only.
#pragma once

#include <vector>

#include "screens/front/menus/Duskmarch_Achievements.h"

struct TAchievementsState {
    std::vector<TUnlockedAchievement> Unlocked;
    tAllAchievements All[AchievementTileCount + 1];    // index 0..50
    TGUI_Object* Tiles[AchievementTileCount + 1] = {}; // index 1..50
    TGUI_GraphicWindow* Window = nullptr;
    bool HotkeyHeld = false;
};
extern TAchievementsState AchievementsState;
