#include "screens/party/Duskmarch_PartyWiring.h"

#include "model/world/World_Tables.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_BuildingState.h"
#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_Tent_Trees.h"

void InstallPartyLoaderSlots(TLoaderSlotSetter setLoaderSlot, TLoaderSlotSetter setPostLoadSlot)
{
    setLoaderSlot("TentScreen_Create", TentScreen_Create);
    setPostLoadSlot("BuildTalentTree", BuildTalentTree);
}

void InstallPartyBuildingHooks()
{
    // The building screen opens over the building the player's army stands in.
    MapScreenHooks.BuildingScreen_Open = [](int32_t building) {
        if (IsBuildingEnterable(building))
            BuildingScreen_Open();
    };
    MapScreenHooks.UpdateBuildingResourcePanel = RefreshBuildingResourcePanel;
    EventScreenHooks.BuildingScreenCovered = EventBuildingCovered;
    EventScreenHooks.BuildingScreenShown = EventBuildingShown;
    EventScreenHooks.RebindBuildingArmyPanel = [] { BuildingState.ArmyPanel.SetArmy(PlayerArmy); };
    EventScreenHooks.CloseBuildingScreenLater = EventCloseBuildingLater;
    EventScreenHooks.PlayerInHostileBuilding = EventPlayerInHostileBuilding;
    EventScreenHooks.PlayerInBuilding = EventPlayerInBuilding;
    EventScreenHooks.CloseBuildingScreen = [] { BuildingScreen_Close(nullptr); };
    EventWindowHooks.BuildingScreenShown = EventBuildingShown;
    EventWindowHooks.BuildingChainEnded = EventBuildingChainEnded;
}

void InstallPartyTentHooks()
{
    MapScreenHooks.TentScreen_Open = [] { TentScreen_Open(nullptr); };
}
