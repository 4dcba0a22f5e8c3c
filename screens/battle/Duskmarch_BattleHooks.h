// The battle window's later parts install themselves here at start-up, so
// the window and the turn driver reach them without depending on them: the
// HUD and its input, the battle menu, and the window that takes the end of
// a battle. A part not installed is skipped, or has the least behaviour
// named below.
#pragma once

#include <cstdint>

#include "screens/Duskmarch_ScreenInterfaces.h"

class TGUI_GraphicWindow;

// What the battle window does without its menu or its result window: a log
// line; straight back to the map.
void BattleMenuNotBuilt();
void ReturnToMapAfterResult(uint8_t result);

// Installed in screens/battle/Duskmarch_BattleWiring.cpp: by WireBattleHud (CreateHud, OpenHud, HudFrame,
// DrawHud), WireBattleMenu (OpenMenu) and WireVictory (ShowResult), rows of the game's wiring list.
#define BATTLE_SCREEN_HOOKS_ENTRIES(X)                                                                             \
    /* Creates the HUD's objects (queue, panels, slots, log, mouse catcher) */                                     \
    /* in the battle window; called once from BattleScreen_Create. */                                              \
    X(void, CreateHud, (TGUI_GraphicWindow& window))                                                               \
    /* Called when the battle window opens for a new battle. */                                                    \
    X(void, OpenHud, ())                                                                                           \
    /* Each active frame of the battle window, after the turn driver. */                                           \
    X(void, HudFrame, ())                                                                                          \
    /* Draws the HUD (queue, panels, slots, bars) without taking input: a */                                       \
    /* window over the battle that renders the arena shows it under itself. */                                    \
    X(void, DrawHud, ())                                                                                           \
    /* Esc or the menu button: opens the battle menu. */                                                           \
    X(void, OpenMenu, (), BattleMenuNotBuilt)                                                                                          \
    /* The battle is over (result as EndBattle takes it): the victory or */                                        \
    /* defeat window. Without it the battle window returns to the map. */                                          \
    X(void, ShowResult, (uint8_t result), ReturnToMapAfterResult)
SCREEN_INTERFACE_RECORD(TBattleScreenHooks, BATTLE_SCREEN_HOOKS_ENTRIES)
extern TBattleScreenHooks BattleScreenHooks;
