/*
 * Connects the building window and the tent to the hook records through which the map and the
 * story events call them. Both functions hand the caller's TWireWay on to each Wire call, so one
 * list of lines serves for setting the entries and for taking them back. An entry added here
 * therefore needs no second line elsewhere to be removed.
 */
#include "screens/party/Duskmarch_PartyWiring.h"

#include "model/world/World_Tables.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "screens/party/Duskmarch_Tent.h"

void WirePartyBuilding(TWireWay way)
{
    // The building screen opens over the building the player's army stands in.
    Wire(way, MapScreenHooks, &TMapScreenHooks::BuildingScreen_Open, [](int32_t building) {
        // The building index serves the entry test alone; BuildingScreen_Open takes no argument.
        if (IsBuildingEnterable(building))
            BuildingScreen_Open();
    });
    Wire(way, MapScreenHooks, &TMapScreenHooks::UpdateBuildingResourcePanel, RefreshBuildingResourcePanel);
    Wire(way, EventScreenHooks, &TEventScreenHooks::BuildingScreenCovered, EventBuildingCovered);
    Wire(way, EventScreenHooks, &TEventScreenHooks::BuildingScreenShown, EventBuildingShown);
    Wire(way, EventScreenHooks, &TEventScreenHooks::RebindBuildingArmyPanel,
         [] { BuildingState.ArmyPanel.SetArmy(PlayerArmy); });
    Wire(way, EventScreenHooks, &TEventScreenHooks::CloseBuildingScreenLater, EventCloseBuildingLater);
    Wire(way, EventScreenHooks, &TEventScreenHooks::PlayerInHostileBuilding, EventPlayerInHostileBuilding);
    Wire(way, EventScreenHooks, &TEventScreenHooks::PlayerInBuilding, EventPlayerInBuilding);
    // The hook has no sender to pass on, hence the null.
    Wire(way, EventScreenHooks, &TEventScreenHooks::CloseBuildingScreen, [] { BuildingScreen_Close(nullptr); });
    Wire(way, EventWindowHooks, &TEventWindowHooks::BuildingScreenShown, EventBuildingShown);
    Wire(way, EventWindowHooks, &TEventWindowHooks::BuildingChainEnded, EventBuildingChainEnded);
}

void WirePartyTent(TWireWay way)
{
    Wire(way, MapScreenHooks, &TMapScreenHooks::TentScreen_Open, [] { TentScreen_Open(nullptr); });
}
