// The map group's one composition place: every entry of an interface record
// and every loader slot that the map, its menu, the assault dialog, the
// journal, the mini-map, the story events and the saved games fill is set
// here, by the function that runs when its screen is built.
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

void EventJumpToPlayerArmy()
{
    if (GameArmies.empty())
        return;
    // The model has stopped the march and taken the army's building as its
    // target; the map follows the army there.
    FollowArmyWithCamera(PlayerArmy);
    ResetMapCameraMotion();
    StopPlayerArmy(0);
    BuildBuildingLabels();
    RefreshMapScene();
}

} // namespace

void InstallMapControl()
{
    MapControl.GetCameraPose = MapGetCameraPose;
    MapControl.SetCameraPose = MapSetCameraPose;
    MapControl.RenderMap = RenderMapSceneOnce;
    MapControl.HideRoute = VisualArmyPath_Hide;
    MapControl.SetInput = SetMapInputEnabled;
    MapControl.ReleaseHotkey = ReleaseMapHotkey;
    MapControl.ClearMarch = MapClearMarch;
    MapControl.ResumeClock = ResumeMapClock;
    MapControl.StopPlayerArmy = [](bool freeze) { StopPlayerArmy(freeze ? 1 : 0); };
    MapControl.SetFrozen = FreezeMap;
    MapControl.ResetCameraMotion = MapResetCameraMotion;
    MapControl.RequestPick = RequestMapPick;
    MapControl.RefreshScene = MapRefreshScene;
    MapControl.PlaceResourcePanel = MapPlaceResourcePanel;
    MapControl.ScreenPointOf = MapScreenPointOf;
    MapControl.InputStateLine = MapInputStateLine;
}

void InstallMapScriptHooks()
{
    MapScriptHooks.SetMapPause = [](bool paused) { SetMapPause(paused ? 1 : 0); };
    MapScriptHooks.EnableMapButtons = EnableMapScriptButtons;
    MapScriptHooks.RequestEventCheck = RequestMapEventCheck;
    MapScriptHooks.ShowPlayerArmy = [](bool shown) {
        if (static_cast<size_t>(PlayerArmy) >= ArmyRenders.size())
            return;
        ArmyRenders[static_cast<size_t>(PlayerArmy)].Concealed = shown ? 0 : 1;
        SceneHooks().UpdateArmyModel(PlayerArmy);
    };
    MapScriptHooks.StartScriptedMarch = StartMapScriptMarch;
    MapScriptHooks.DrawBlackSprite = DrawMapScriptBlack;
}

void InstallMapEventHooks()
{
    EventScreenHooks.RequestPick = RequestMapPick;
    EventScreenHooks.JumpToPlayerArmy = EventJumpToPlayerArmy;
    EventWindowHooks.ProcessPlayerEncounters = [] { ProcessPlayerEncounters(); };
}

void InstallMapWindowWiring()
{
    InstallMapControl();
    InstallMapScriptHooks();
    InstallMapEventHooks();
    PlayServices.UpdateResourcePanel = UpdateMapResourcePanel;
}

void InstallMapMenuWiring()
{
    MapScreenHooks.MapMenuScreen_Open = [] { MapMenuScreen_Open(nullptr); };
}

void InstallMapAssaultWiring()
{
    // The dialog opens over the map once both battle sides are built.
    MapScreenHooks.AssaultScreen_Open = [] {
        BuildPlayerBattleSides(PlayerArmy, BattleEnemyArmy);
        AssaultScreen_Open();
    };
}

void InstallMapJournalWiring()
{
    // The rows as the list lays them out; b_Journal and its keys, the
    // new-quest marker and the scroll's mini-map.
    JournalRowHooks.FitTitle = FitJournalRowTitle;
    JournalRowHooks.TextHeight = JournalRowTextHeight;
    MapScreenHooks.JournalScreen_Open = [] { JournalScreen_Open(nullptr); };
    MapScreenHooks.HasNewQuests = HasNewQuests;
    MapScreenHooks.DrawMiniMap = [] {
        if (MiniMapState.ScrollShown == 0)
            return;
        UpdateMiniMapView();
        DrawMiniMap(false);
    };
}

void InstallMapSaveWiring()
{
    MapScreenHooks.SaveWriterBusy = [] { return SaveWriterState.load(std::memory_order_acquire) != 0; };
    MapScreenHooks.Quicksave = Quicksave;
    MapScreenHooks.Autosave = Autosave;
    MapScreenHooks.LoadGame = LoadGame;
    MapScreenHooks.SaveFailed = [] {
        DropFailedSaveEntry();
        return TakeSaveFailure();
    };
    // Quickload: the player's own saves as listed, names as the quicksave
    // wrote them (UTF-8, as the save hook reads them).
    MapScreenHooks.PrivateSaves = [](std::vector<std::string>& displayNames, std::vector<std::string>& fileNames) {
        for (std::string& name : PrivateSaveNames())
            displayNames.push_back(std::move(name));
        for (const TSavedGameEntry& entry : SaveLoadState.PrivateSaves)
            fileNames.push_back(entry.FileName);
    };
}

void InstallMapEventScreenWiring()
{
    PlayServices.FilterEventText = [](const std::u16string& text) {
        std::u16string result;
        FilterEventText(text, result);
        return result;
    };
    PlayServices.EventScreen_OpenNextEvent = OpenNextStoryEvent;
}

void InstallMapEventWindowWiring()
{
    EventWindowHooks.Open = OpenEventWindowRequest;
    EventWindowHooks.Close = CloseEventWindowRequest;
    EventWindowHooks.LayoutPage = LayoutEventPage;
}

void UninstallMapEventWindowWiring()
{
    UninstallInterfaceEntry(EventWindowHooks, &TEventWindowHooks::Open);
    UninstallInterfaceEntry(EventWindowHooks, &TEventWindowHooks::Close);
    UninstallInterfaceEntry(EventWindowHooks, &TEventWindowHooks::LayoutPage);
}

void InstallMapLoaderSlots(TLoaderSlotSetter setLoaderSlot, TLoaderSlotSetter setPostLoadSlot)
{
    // The journal: its window and the scroll's mini-map made at start-up,
    // the entries and icons of each loaded game.
    setLoaderSlot("JournalScreen_Create", JournalScreen_Create);
    setLoaderSlot("JournalScreen_CreateMiniMap", JournalScreen_CreateMiniMap);
    setPostLoadSlot("ResetQuestEntries", ResetQuestEntries);
    setPostLoadSlot("BuildMiniMapIcons", BuildMiniMapIcons);
    InstallCompanionsPanelWiring(setLoaderSlot, setPostLoadSlot);
}

void InstallCompanionsPanelWiring(TLoaderSlotSetter setLoaderSlot, TLoaderSlotSetter setPostLoadSlot)
{
    // The panel lives in the map window, which frees it when it goes; with
    // no map window there is nothing to show it in, and nothing is made.
    setLoaderSlot("TAdditionalPersonage.Create", [] {
        if (MapState.Window != nullptr)
            AdditionalPersonage.Create(MapState.Window);
    });
    // Every started or loaded game shows its own army's companions. The
    // worker refreshes while the loading window draws, so the name lists'
    // text goes to their sprites under the render's lock.
    setPostLoadSlot("CompanionsRefresh", [] {
        std::lock_guard<TCriticalSection> lock(RenderLock);
        AdditionalPersonage.Refresh();
    });
}
