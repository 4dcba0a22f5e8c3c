#include "screens/map/Duskmarch_MapHooks.h"

#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/events/Duskmarch_Event.h"

SCREEN_INTERFACE_INSTANCE(TMapScreenHooks, MapScreenHooks);

void ResetMapScreenHooks()
{
    MapScreenHooks = TMapScreenHooks{};
    ResetMapScript();
    CurrentStoryEvent = 0;
    EncounterPending = 0;
    BattleEnemyArmy = 0;
    BattleIsAssault = 0;
}
