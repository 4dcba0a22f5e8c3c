#include "screens/front/Duskmarch_MapWiring.h"

#include <cstdio>
#include <mutex>

#include "engine/QX9_System_Ini.h"
#include "model/SceneHooks.h"
#include "model/Support.h"
#include "model/ai/AIMain_PlayerBattle.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/ai/AIMain_Walking.h"
#include "model/scenario/MapPickIds.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/save/SavedGame.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/QX9_GUI.h"
#include "render/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/battle/Duskmarch_BattleLoading.h"
#include "screens/battle/Duskmarch_Battle_Turn.h"
#include "screens/front/Duskmarch_GameLoading.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/Duskmarch_MainMenu.h"
#include "screens/front/Duskmarch_Tutorials.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Companions.h"
#include "screens/map/Duskmarch_Assault.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MapMenu.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/Duskmarch_Map_BattleEnd.h"
#include "screens/map/Duskmarch_MiniMap.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "screens/party/Duskmarch_Building.h"
#include "screens/party/Duskmarch_Building_EncountersTab.h"
#include "screens/party/Duskmarch_Tent.h"
#include "screens/party/Duskmarch_Tent_Trees.h"

void InstallMapScreenHooks()
{
    MapScreenHooks.MapMenuScreen_Open = [] { MapMenuScreen_Open(nullptr); };
    MapScreenHooks.TutorialsScreen_Open = [](int32_t) { TutorialsScreen_Open(nullptr); };
    // The building screen opens over the building the player's army stands in.
    MapScreenHooks.BuildingScreen_Open = [](int32_t building) {
        if (IsBuildingEnterable(building))
            BuildingScreen_Open();
    };
    MapScreenHooks.SaveWriterBusy = [] { return SaveWriterState.load(std::memory_order_acquire) != 0; };
    MapScreenHooks.SaveGame = [](const std::string& name) { SaveGame(TIniFile::BytesToWide(name), true, -1); };
    MapScreenHooks.Autosave = Autosave;
    MapScreenHooks.LoadGame = LoadGame;
    MapScreenHooks.SaveFailed = [] {
        DropFailedSaveEntry();
        return TakeSaveFailure();
    };
    InstallEventScreen();

    // The assault dialog, over the map, once both battle sides are built.
    MapScreenHooks.AssaultScreen_Open = [] {
        BuildPlayerBattleSides(PlayerArmy, BattleEnemyArmy);
        AssaultScreen_Open();
    };

    // The journal: b_Journal and its keys, the new-quest marker, the
    // scroll's mini-map, and the entries and icons of each loaded game.
    MapScreenHooks.JournalScreen_Open = [] { JournalScreen_Open(nullptr); };
    MapScreenHooks.HasNewQuests = HasNewQuests;
    MapScreenHooks.DrawMiniMap = [] {
        if (MiniMapScrollShown == 0)
            return;
        UpdateMiniMapView();
        DrawMiniMap(false);
    };
    SetLoaderSlot("JournalScreen_Create", JournalScreen_Create);
    SetLoaderSlot("JournalScreen_CreateMiniMap", JournalScreen_CreateMiniMap);
    SetPostLoadSlot("ResetQuestEntries", ResetQuestEntries);
    SetPostLoadSlot("BuildMiniMapIcons", BuildMiniMapIcons);

    // Quickload: the player's own saves as listed, names as the quicksave
    // wrote them (UTF-8, as the save hook reads them).
    MapScreenHooks.PrivateSaves = [](std::vector<std::string>& displayNames, std::vector<std::string>& fileNames) {
        for (const TSavedGameEntry& entry : PrivateSaves) {
            displayNames.push_back(OS_WideToMultiByte(CP_UTF8, entry.DisplayName));
            fileNames.push_back(entry.FileName);
        }
    };
    // The battle the player watches: the loading window in the stand-in's
    // place, and the world steps at its end.
    MapScreenHooks.BattleLoading_Open = BattleLoading_Open;
    EndBattleWorldHook = MapBattleEndWorldSteps;
    // The camp: the map's camp button, its window made at start-up, and the
    // hero's talent tree rebuilt for every started or loaded game.
    MapScreenHooks.TentScreen_Open = [] { TentScreen_Open(nullptr); };
    SetLoaderSlot("TentScreen_Create", TentScreen_Create);
    SetPostLoadSlot("BuildTalentTree", BuildTalentTree);
    InstallCompanionsPanelWiring();
    InstallEventScreenWiring();
    InstallMapScriptWiring();
}

void InstallCompanionsPanelWiring()
{
    // The panel lives in the map window, which frees it when it goes; with
    // no map window there is nothing to show it in, and nothing is made.
    SetLoaderSlot("TAdditionalPersonage.Create", [] {
        if (MapWindow != nullptr)
            AdditionalPersonage.Create(MapWindow);
    });
    // Every started or loaded game shows its own army's companions. The
    // worker refreshes while the loading window draws, so the name lists'
    // text goes to their sprites under the render's lock.
    SetPostLoadSlot("CompanionsRefresh", [] {
        std::lock_guard<TCriticalSection> lock(RenderLock);
        AdditionalPersonage.Refresh();
    });
}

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
    if (MapWindow == nullptr)
        return;
    for (const char* name : {"cb_Go", "cb_Pause", "b_Minus", "b_Plus", "b_Army", "b_Journal", "b_Menu"})
        if (TGUI_Object* button = MapWindow->FindObject(name))
            button->Enabled = enabled ? 1 : 0;
}

// A scripted march: the player's army sets off as a click on its target
// would send it (aux 1 a building, 2 a map point, 3 an army).
bool StartMapScriptMarch(int32_t aux, int32_t target)
{
    const int32_t hovered = HoveredPickId;
    TVec3 ground{};
    bool known = true;
    if (aux == 1 && IsWorldBuilding(target)) {
        HoveredPickId = BuildingPickId(target);
    } else if (aux == 3 && target > 0 && target <= ArmyCount) {
        HoveredPickId = ArmyPickId(target);
    } else if (aux == 2 && target >= 1 && target <= MapPoints.Count) {
        HoveredPickId = 0;
        ground = {MapPoints[target].Pos[0], MapPoints[target].Pos[1], MapPoints[target].Pos[2]};
    } else {
        known = false;
    }
    if (known)
        IssueMapOrder(&ground);
    HoveredPickId = hovered;
    return known && ArmyHasPath(PlayerArmy);
}

} // namespace

void InstallMapScriptWiring()
{
    MapScriptHooks.SetMapPause = [](bool paused) { SetMapPause(paused ? 1 : 0); };
    MapScriptHooks.EnableMapButtons = EnableMapScriptButtons;
    MapScriptHooks.RequestEventCheck = [] { EventCheckRequest = 1; };
    MapScriptHooks.ShowPlayerArmy = [](bool shown) {
        if (static_cast<size_t>(PlayerArmy) >= ArmyRenders.size())
            return;
        ArmyRenders[static_cast<size_t>(PlayerArmy)].Concealed = shown ? 0 : 1;
        SceneHooks().UpdateArmyModel(PlayerArmy);
    };
    MapScriptHooks.StartScriptedMarch = StartMapScriptMarch;
    MapScriptHooks.DrawBlackSprite = DrawMapScriptBlack;
}

namespace {

bool EventBuildingShown()
{
    if (Building_Window == nullptr || OpenBuilding == 0)
        return false;
    const int32_t state = Building_Window->State;
    return state == GUI_STATE_ACTIVE || state == GUI_STATE_INACTIVE || state == BuildingStateIntro;
}

// Another window (the event's) stands over the building window.
bool EventBuildingCovered()
{
    return Building_Window != nullptr && OpenBuilding != 0 && Building_Window->State == GUI_STATE_INACTIVE;
}

bool EventPlayerInBuilding()
{
    return !GameArmies.empty() && IsWorldBuilding(GameArmies[PlayerArmy].Building);
}

bool EventPlayerInHostileBuilding()
{
    return EventPlayerInBuilding() && GetRelation(PlayerArmy, -GameArmies[PlayerArmy].Building, false) < 0;
}

// The building window leaves at its next active frame; marching out, the
// army walks back to the last free cell it stood on.
void EventCloseBuildingLater(bool marchOut)
{
    if (marchOut) {
        BuildingMoveRequest = true;
        BuildingMoveTargetX = LastFreeCell.X;
        BuildingMoveTargetZ = LastFreeCell.Z;
    }
    BuildingLeaveRequest = true;
}

void EventJumpToPlayerArmy()
{
    if (GameArmies.empty())
        return;
    FollowArmyWithCamera(PlayerArmy);
    TargetBuilding = GameArmies[PlayerArmy].Building;
    ResetMapCameraMotion();
    StopPlayerArmy(0);
    BuildBuildingLabels();
    SceneHooks().UpdateArmyModel(PlayerArmy);
    RefreshMapScene();
}

void EventOpenScenarioEnd(bool nextScenario)
{
    if (Map_Window != nullptr)
        RequestScreenClose(Map_Window);
    TGUI_Window* next = nextScenario ? Transfer_Window : ScenarioEnd_Window;
    if (next != nullptr)
        RequestScreenOpen(next, nullptr);
    else
        std::fprintf(stderr, "Event: the %s window is not built\n", nextScenario ? "transfer" : "scenario end");
}

void EventBuildingChainEnded(bool queueEmpty)
{
    if (queueEmpty)
        BuildingScreen_ShowTab(TabEncounters);
    else
        EventCloseBuildingLater(false);
}

} // namespace

void InstallEventScreenWiring()
{
    EventScreenHooks.RequestPick = [] { PickState = TPickState::Picking; };
    EventScreenHooks.JumpToPlayerArmy = EventJumpToPlayerArmy;
    EventScreenHooks.BuildingScreenCovered = EventBuildingCovered;
    EventScreenHooks.BuildingScreenShown = EventBuildingShown;
    EventScreenHooks.RebindBuildingArmyPanel = [] { BuildingArmyPanel.SetArmy(PlayerArmy); };
    EventScreenHooks.CloseBuildingScreenLater = EventCloseBuildingLater;
    EventScreenHooks.PlayerInHostileBuilding = EventPlayerInHostileBuilding;
    EventScreenHooks.PlayerInBuilding = EventPlayerInBuilding;
    EventScreenHooks.CloseBuildingScreen = [] { BuildingScreen_Close(nullptr); };
    EventScreenHooks.OpenScenarioEnd = EventOpenScenarioEnd;
    EventWindowHooks.BuildingScreenShown = EventBuildingShown;
    EventWindowHooks.ProcessPlayerEncounters = [] { ProcessPlayerEncounters(); };
    EventWindowHooks.BuildingChainEnded = EventBuildingChainEnded;
}
