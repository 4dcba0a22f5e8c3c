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
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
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
    if (Map_Window == nullptr)
        return;
    for (const char* name : {"cb_Go", "cb_Pause", "b_Minus", "b_Plus", "b_Army", "b_Journal", "b_Menu"})
        if (TGUI_Object* button = Map_Window->FindObject(name))
            button->Enabled = enabled ? 1 : 0;
}

// A scripted march: the player's army sets off as a click on its target
// would send it (aux 1 a building, 2 a map point, 3 an army).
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
