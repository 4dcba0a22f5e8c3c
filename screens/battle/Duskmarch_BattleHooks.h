// The battle menu and the window that takes the end of a battle install
// themselves here at start-up; the battle window's tests stand in for them.
// A part not installed has the least behaviour named below. The HUD is
// called directly; the window without it is TBattleWindowParts::WithoutHud
// (Duskmarch_BattleScreenState.h).
#pragma once

#include <cstdint>

#include "screens/Duskmarch_ScreenInterfaces.h"

// What the battle window does without its menu or its result window: a log
// line; straight back to the map.
void BattleMenuNotBuilt();
void ReturnToMapAfterResult(uint8_t result);

// Installed in screens/battle/Duskmarch_BattleWiring.cpp: by WireBattleMenu (OpenMenu) and WireVictory
// (ShowResult), rows of the game's wiring list.
#define BATTLE_SCREEN_HOOKS_ENTRIES(X)                                                                             \
    /* Esc or the menu button: opens the battle menu. */                                                           \
    X(void, OpenMenu, (), BattleMenuNotBuilt)                                                                      \
    /* The battle is over (result as EndBattle takes it): the victory or */                                        \
    /* defeat window. Without it the battle window returns to the map. */                                          \
    X(void, ShowResult, (uint8_t result), ReturnToMapAfterResult)
SCREEN_INTERFACE_RECORD(TBattleScreenHooks, BATTLE_SCREEN_HOOKS_ENTRIES)
extern TBattleScreenHooks BattleScreenHooks;
