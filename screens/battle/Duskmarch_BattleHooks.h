// The battle window's later parts install themselves here at start-up, so
// the window and the turn driver reach them without depending on them: the
// HUD and its input, the battle menu, and the window that takes the end of
// a battle. A part not installed is skipped.
#pragma once

#include <cstdint>

class TGUI_GraphicWindow;

struct TBattleScreenHooks {
    // Creates the HUD's objects (queue, panels, slots, log, mouse catcher)
    // in the battle window; called once from BattleScreen_Create.
    void (*CreateHud)(TGUI_GraphicWindow& window) = nullptr;
    // Called when the battle window opens for a new battle.
    void (*OpenHud)() = nullptr;
    // Each active frame of the battle window, after the turn driver.
    void (*HudFrame)() = nullptr;
    // Esc or the menu button: opens the battle menu.
    void (*OpenMenu)() = nullptr;
    // The battle is over (result as EndBattle takes it): the victory or
    // defeat window. Without it the battle window returns to the map.
    void (*ShowResult)(uint8_t result) = nullptr;
};
extern TBattleScreenHooks BattleScreenHooks;
