// The battle menu installs itself here at start-up; the battle window's
// tests stand in for it. Not installed, Esc only writes a log line. The HUD
// and the result window are called directly; the window without its HUD is
// TBattleWindowParts::WithoutHud (Duskmarch_BattleScreenState.h).
#pragma once

#include "screens/Duskmarch_ScreenInterfaces.h"

// What the battle window does without its menu: a log line.
void BattleMenuNotBuilt();

// Installed in screens/battle/Duskmarch_BattleWiring.cpp by WireBattleHud, a row of the game's wiring list.
#define BATTLE_SCREEN_HOOKS_ENTRIES(X)                                                                             \
    /* Esc or the menu button: opens the battle menu. */                                                           \
    X(void, OpenMenu, (), BattleMenuNotBuilt)
SCREEN_INTERFACE_RECORD(TBattleScreenHooks, BATTLE_SCREEN_HOOKS_ENTRIES)
extern TBattleScreenHooks BattleScreenHooks;
