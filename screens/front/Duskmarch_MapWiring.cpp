#include "screens/front/Duskmarch_MapWiring.h"

#include <mutex>

#include "model/Support.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/kit/panels/Duskmarch_Companions.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MiniMap.h"
#include "screens/map/journal/Duskmarch_Journal.h"

void InstallMapLoaderSlots()
{
    // The journal: its window and the scroll's mini-map made at start-up,
    // the entries and icons of each loaded game.
    SetLoaderSlot("JournalScreen_Create", JournalScreen_Create);
    SetLoaderSlot("JournalScreen_CreateMiniMap", JournalScreen_CreateMiniMap);
    SetPostLoadSlot("ResetQuestEntries", ResetQuestEntries);
    SetPostLoadSlot("BuildMiniMapIcons", BuildMiniMapIcons);
    InstallCompanionsPanelWiring();
}

void InstallCompanionsPanelWiring()
{
    // The panel lives in the map window, which frees it when it goes; with
    // no map window there is nothing to show it in, and nothing is made.
    SetLoaderSlot("TAdditionalPersonage.Create", [] {
        if (Map_Window != nullptr)
            AdditionalPersonage.Create(Map_Window);
    });
    // Every started or loaded game shows its own army's companions. The
    // worker refreshes while the loading window draws, so the name lists'
    // text goes to their sprites under the render's lock.
    SetPostLoadSlot("CompanionsRefresh", [] {
        std::lock_guard<TCriticalSection> lock(RenderLock);
        AdditionalPersonage.Refresh();
    });
}
