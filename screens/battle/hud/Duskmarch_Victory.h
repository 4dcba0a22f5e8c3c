// Duskmarch_Victory: the window that ends a battle. Won, it shows the gold,
// the trophies (four at a time, with arrows) and each personage's experience,
// and Continue goes back to the map; lost, it offers loading the last save,
// the main menu or leaving the game.
//
// Threads: VictoryScreen_Create runs on the start-up loader thread; the rest
// on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "screens/kit/panels/Duskmarch_ArmyPanel.h"

class TGUI_GraphicWindow;
class TGUI_Label;
class TGUI_Object;
class TGUI_Window;

// One trophy: the item's picture and its count label (the gold's amount).
struct TTrophySlot {
    TGUI_Object* Image = nullptr;
    TGUI_Label* Count = nullptr;
    int32_t Item = 0;
};
inline constexpr int32_t TrophySlotsCreated = 50;

// Builds the window and installs the battle window's ShowResult hook.
void VictoryScreen_Create();
// The trophies' objects and the army panel freed, the hook taken back (the
// window's end; tests).
void VictoryScreen_Free();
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
