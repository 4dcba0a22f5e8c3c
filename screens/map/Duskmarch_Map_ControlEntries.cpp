// What the map's control (screens/Duskmarch_MapControl.h) does: every entry
// works on the map's own state. The map's wiring installs them
// (Duskmarch_MapWiring.cpp).
#include <cstdio>
#include <numbers>
#include <string>

#include "model/ai/AIMain_Walking.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"

#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "screens/kit/Duskmarch_Base.h"
#include "scenes/map/Landscape_Placement.h"
#include "scenes/terrain/Landscape_Terrain.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/saves/Duskmarch_SaveLoadState.h"

namespace {

// A pose speaks in the terms the player knows from the map: the pitch in
// degrees (the camera's 30 to 70) and the zoom as the share of the wheel's
// range, 0 nearest and 1 farthest; the camera itself keeps radians and a
// distance. This pair is the one place where the two meet.
constexpr float DegreesPerRadian = 180.0f / std::numbers::pi_v<float>;
constexpr float ZoomRange = MapFarDistance - MapNearDistance;

} // namespace

void MapGetCameraPose(TMapCameraPose& pose)
{
    pose = {MapCamera.Pitch * DegreesPerRadian,
            MapCamera.Yaw,
            (MapCamera.Distance - MapNearDistance) / ZoomRange,
            MapCamera.ViewOffset.x,
            MapCamera.ViewOffset.y,
            MapCamera.ViewOffset.z};
}

void MapSetCameraPose(const TMapCameraPose& pose)
{
    MapCamera.Pitch = pose.Pitch / DegreesPerRadian;
    MapCamera.Yaw = pose.Yaw;
    MapCamera.Distance = MapNearDistance + pose.Zoom * ZoomRange;
    MapCamera.ViewOffset = {pose.X, pose.Y, pose.Z};
    MapCamera.Target = {-pose.X, -pose.Y, -pose.Z};
    // The view moved: the scene is drawn and picked anew.
    MapSceneChanged = 1;
    MapState.PickState = TPickState::Settling;
    MapRefreshScene();
}

void MapClearMarch()
{
    SetTargetBuilding(0);
    MapState.Click.Pending = TMapClickPending::None;
    SetMapFrozen(false);
}

void MapPlaceResourcePanel()
{
    if (MapState.Window == nullptr)
        return;
    // The labels are shared with the windows that borrow them: the map's own
    // description puts them back, with the clock's labels shown again.
    MapState.Window->Arrange();
    for (const char* name : {"c_Time", "c_Date"})
        if (TGUI_Object* label = MapState.Window->FindObject(name))
            label->Visible = 1;
}

// A point a little above the ground at an army's feet, a building's foot or
// a cell: what the player points at to mean that thing.
bool MapScreenPointOf(const std::string& kind, int32_t a, int32_t b, int32_t& x, int32_t& y)
{
    TVec3 at{};
    if (kind == "army" && a >= 0 && static_cast<size_t>(a) < GameArmies.size()) {
        const TGameArmy& army = GameArmies[static_cast<size_t>(a)];
        at = {army.Pos[0], army.Pos[1] + 1.0f, army.Pos[2]};
    } else if (kind == "building" && IsWorldBuilding(a)) {
        at = {MapBuildings[a].Pos[0], MapBuildings[a].Pos[1] + 1.5f, MapBuildings[a].Pos[2]};
    } else if (kind == "cell") {
        TVec3 ground{};
        GetTerrainPoint(TVec3{static_cast<float>(a), 0.0f, static_cast<float>(b)}, false, ground);
        at = ground;
    } else {
        return false;
    }
    float fx = 0, fy = 0;
    if (!ProjectOverlayPoint(MapViewProjection(), at, fx, fy))
        return false;
    x = static_cast<int32_t>(fx * static_cast<float>(RenderSettings.ScreenWidth));
    y = static_cast<int32_t>(fy * static_cast<float>(RenderSettings.ScreenHeight));
    return true;
}

std::string MapInputStateLine()
{
    const bool walking = PlayerArmy >= 0 && static_cast<size_t>(PlayerArmy) < ArmyTrackers.size() &&
                         ArmyHasPath(PlayerArmy);
    char line[320];
    std::snprintf(line, sizeof line,
                  "cursor %d hovered %d rotating %d zooming %d yaw %.4f distance %.3f target-army %d "
                  "target-building %d walking %d paused %d speed %.2f clock %lld quicksaves %d",
                  static_cast<int>(CurrentCursorKind()), MapState.HoveredPickId, MapState.Rotating, MapState.Zooming, static_cast<double>(MapCamera.Yaw),
                  static_cast<double>(MapCamera.Distance), PlayerTargetArmy, TargetBuilding, walking ? 1 : 0, MapState.Paused,
                  static_cast<double>(GameSpeed), static_cast<long long>(GameClock), SaveLoadState.QuicksaveCounter);
    return line;
}
