// What the map answers for the map script queue and the story events: the
// map installs these when it is built, beside its control.
#include <cstddef>

#include "model/SceneHooks.h"
#include "model/Support.h"
#include "model/ai/AIMain_Walking.h"
#include "model/scenario/MapPickIds.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"
#include "render/QX9_GUI.h"
#include "render/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/events/Duskmarch_Event.h"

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

} // namespace

void InstallMapScriptHooks()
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

void InstallMapEventHooks()
{
    EventScreenHooks.RequestPick = [] { PickState = TPickState::Picking; };
    EventScreenHooks.JumpToPlayerArmy = EventJumpToPlayerArmy;
    EventWindowHooks.ProcessPlayerEncounters = [] { ProcessPlayerEncounters(); };
}
