// Duskmarch_Victory_Private: the result window's own parts, for the battle
// group's files and its tests: the trophy slots, opening, the handler, the
// layout and the buttons. The window's face to the other groups is
// Duskmarch_Victory.h.
#pragma once

#include <cstdint>
#include <vector>

#include "screens/battle/hud/Duskmarch_Victory.h"
#include "screens/kit/panels/Duskmarch_ArmyPanel.h"

// One trophy: the item's picture and its count label (the gold's amount).
struct TTrophySlot {
    TGUI_Object* Image = nullptr;
    TGUI_Label* Count = nullptr;
    int32_t Item = 0;
};
inline constexpr int32_t TrophySlotsCreated = 50;

// The battle is over: the window opens in victory or defeat mode.
void VictoryScreen_Open(uint8_t result);
void VictoryScreen_WindowHandler(int32_t state, TGUI_Window* window);
// Places the trophies of BattleRewards at the scroll and sets the outcome
// text.
void LayoutTrophies();

void VictoryScreen_Continue(TGUI_Object* object);
void VictoryScreen_LoadBefore(TGUI_Object* object);
void VictoryScreen_ResetBattle(TGUI_Object* object);
void VictoryScreen_ExitToMenu(TGUI_Object* object);
void VictoryScreen_ExitToWindows(TGUI_Object* object);
void VictoryScreen_ScrollLeft(TGUI_Object* object);
void VictoryScreen_ScrollRight(TGUI_Object* object);
