#include "screens/front/Duskmarch_MapWiring.h"

#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_Tent_Trees.h"

void InstallCampLoaderSlots()
{
    // The camp: its window made at start-up, and the hero's talent tree
    // rebuilt for every started or loaded game.
    SetLoaderSlot("TentScreen_Create", TentScreen_Create);
    SetPostLoadSlot("BuildTalentTree", BuildTalentTree);
}
