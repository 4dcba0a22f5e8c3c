// The map group's wiring: every entry of an interface record that the map,
// the assault dialog, the journal, the story events and the saved games
// answer, each set and taken back by the same line.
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
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_MiniMapState.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"

namespace {

// The black of the map script's fades: a picture the size of the screen,
// made on its first use.
int32_t MapScriptBlack = -1;

void DrawMapScriptBlack(int32_t alpha)
{
    if (MainRender == nullptr)
        return;
    if (MapScriptBlack < 0) {
        MapScriptBlack = LoadSprite(InterfaceFolder + "Common\\Black.DDS", 0);
        if (T3D_Sprite* black = MainRender->Sprite_Get(MapScriptBlack))
            black->SetSize(-1, static_cast<float>(GUIVirtualSize.Width), static_cast<float>(GUIVirtualSize.Height));
    }
    DrawSpriteAt(MapScriptBlack, 0, 0, alpha);
}

void EnableMapScriptButtons(bool enabled)
{
    if (MapState.Window == nullptr)
        return;
    for (const char* name : {"cb_Go", "cb_Pause", "b_Minus", "b_Plus", "b_Army", "b_Journal", "b_Menu"})
        if (TGUI_Object* button = MapState.Window->FindObject(name))
            button->Enabled = enabled ? 1 : 0;
}

// A scripted march: the model's order on the target (aux 1 a building, 2 a
// map point, 3 an army), its route shown as a click's would be.
bool StartMapScriptMarch(int32_t aux, int32_t target)
{
    const TMarchResult result = OrderScriptedMarch(static_cast<TMarchTarget>(aux), target);
    ShowMarchRoute(result);
    return result == TMarchResult::Marching;
}

} // namespace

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

void WireMapScript(TWireWay way)
{
    Wire(way, MapScriptHooks, &TMapScriptHooks::SetMapPause, [](bool paused) { SetMapPause(paused ? 1 : 0); });
    Wire(way, MapScriptHooks, &TMapScriptHooks::EnableMapButtons, EnableMapScriptButtons);
    Wire(way, MapScriptHooks, &TMapScriptHooks::RequestEventCheck, RequestMapEventCheck);
    Wire(way, MapScriptHooks, &TMapScriptHooks::ShowPlayerArmy, [](bool shown) {
        if (static_cast<size_t>(PlayerArmy) >= ArmyRenders.size())
            return;
        ArmyRenders[static_cast<size_t>(PlayerArmy)].Concealed = shown ? 0 : 1;
        SceneHooks().UpdateArmyModel(PlayerArmy);
    });
    Wire(way, MapScriptHooks, &TMapScriptHooks::StartScriptedMarch, StartMapScriptMarch);
    Wire(way, MapScriptHooks, &TMapScriptHooks::DrawBlackSprite, DrawMapScriptBlack);
}

void WireMapResourcePanel(TWireWay way)
{
    Wire(way, PlayServices, &TPlayServices::UpdateResourcePanel, UpdateMapResourcePanel);
}

void WireMapJournal(TWireWay way)
{
    // The rows as the list lays them out.
    Wire(way, JournalRowHooks, &TJournalRowHooks::FitTitle, FitJournalRowTitle);
    Wire(way, JournalRowHooks, &TJournalRowHooks::TextHeight, JournalRowTextHeight);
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
