// The map group's wiring: every entry of an interface record that the map,
// the assault dialog, the story events and the saved games answer, each set
// and taken back by the same line.
#include "screens/map/Duskmarch_MapWiring.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "engine/files/QX9_System_Ini.h"
#include "model/SceneHooks.h"
#include "model/ai/AIMain_PlayerBattle.h"
#include "model/save/SavedGame.h"
#include "model/Support.h"
#include "model/ai/AIMain_Walking.h"
#include "model/scenario/MapPickIds.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/panels/Duskmarch_Companions.h"
#include "screens/map/Duskmarch_Assault.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MapMenu.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/Duskmarch_MiniMap_Private.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/events/Duskmarch_EventText.h"
#include "screens/map/events/Duskmarch_EventWindow.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_MiniMapState.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"

void WireMapControl(TWireWay way)
{
    Wire(way, MapControl, &TMapControl::GetCameraPose, MapGetCameraPose);
    Wire(way, MapControl, &TMapControl::SetCameraPose, MapSetCameraPose);
    Wire(way, MapControl, &TMapControl::RenderMap, RenderMapSceneOnce);
    Wire(way, MapControl, &TMapControl::HideRoute, VisualArmyPath_Hide);
    Wire(way, MapControl, &TMapControl::SetInput, SetMapInputEnabled);
    Wire(way, MapControl, &TMapControl::ReleaseHotkey, ReleaseMapHotkey);
    Wire(way, MapControl, &TMapControl::ClearMarch, MapClearMarch);
    Wire(way, MapControl, &TMapControl::ResumeClock, ResumeMapClock);
    Wire(way, MapControl, &TMapControl::StopPlayerArmy, [](bool freeze) { StopPlayerArmy(freeze ? 1 : 0); });
    Wire(way, MapControl, &TMapControl::ResetCameraMotion, MapResetCameraMotion);
    Wire(way, MapControl, &TMapControl::RequestPick, RequestMapPick);
    Wire(way, MapControl, &TMapControl::RefreshScene, MapRefreshScene);
    Wire(way, MapControl, &TMapControl::PlaceResourcePanel, MapPlaceResourcePanel);
    Wire(way, MapControl, &TMapControl::ScreenPointOf, MapScreenPointOf);
    Wire(way, MapControl, &TMapControl::InputStateLine, MapInputStateLine);
}

void WireMapResourcePanel(TWireWay way)
{
    Wire(way, PlayServices, &TPlayServices::UpdateResourcePanel, UpdateMapResourcePanel);
}

void WireMapEventScreen(TWireWay way)
{
    Wire(way, PlayServices, &TPlayServices::FilterEventText, [](const std::u16string& text) {
        std::u16string result;
        FilterEventText(text, result);
        return result;
    });
    Wire(way, PlayServices, &TPlayServices::EventScreen_OpenNextEvent, OpenNextStoryEvent);
}


void CreateCompanionsPanel()
{
    // The panel lives in the map window, which frees it when it goes; with
    // no map window there is nothing to show it in, and nothing is made.
    if (MapState.Window != nullptr)
        AdditionalPersonage.Create(MapState.Window);
}

void RefreshCompanionsPanel()
{
    // Every started or loaded game shows its own army's companions. The
    // worker refreshes while the loading window draws, so the name lists'
    // text goes to their sprites under the render's lock.
    std::lock_guard<TCriticalSection> lock(RenderLock);
    AdditionalPersonage.Refresh();
}
