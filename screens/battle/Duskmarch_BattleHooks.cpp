/*
 * Defines the shared hook record through which the battle menu opens.
 */
#include "screens/battle/Duskmarch_BattleHooks.h"

SCREEN_INTERFACE_INSTANCE(TBattleScreenHooks, BattleScreenHooks);
