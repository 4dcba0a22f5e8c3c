/*
 * Holds the map's record of upward calls and resets it together with the script, story event and
 * battle globals.
 */
#include "screens/map/Duskmarch_MapHooks.h"

#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/events/Duskmarch_Event.h"

SCREEN_INTERFACE_INSTANCE(TMapScreenHooks, MapScreenHooks);

void ResetMapScreenHooks()
{
    MapScreenHooks = TMapScreenHooks{};
    ResetMapScript();
    ResetStoryEventState();
    BattleEnemyArmy = 0;
    BattleIsAssault = 0;
}
