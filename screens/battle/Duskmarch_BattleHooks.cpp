#include "screens/battle/Duskmarch_BattleHooks.h"

TBattleScreenHooks BattleScreenHooks;
