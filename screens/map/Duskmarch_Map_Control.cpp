// The map's control (screens/Duskmarch_MapControl.h) as the map installs it:
// every entry works on the map's own state.
#include <numbers>

#include "render/QX9_GUI.h"
#include "render/QX9_GUI_GraphicWindow.h"
#include "scenes/map/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Placement.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapScript.h"

namespace {

// A pose speaks in the terms the player knows from the map: the pitch in
// degrees (the camera's 30 to 70) and the zoom as the share of the wheel's
// range, 0 nearest and 1 farthest; the camera itself keeps radians and a
// distance. This pair is the one place where the two meet.
constexpr float DegreesPerRadian = 180.0f / std::numbers::pi_v<float>;
constexpr float ZoomRange = MapFarDistance - MapNearDistance;

void GetPose(TMapCameraPose& pose)
{
    pose = {MapCamera.Pitch * DegreesPerRadian,
            MapCamera.Yaw,
            (MapCamera.Distance - MapNearDistance) / ZoomRange,
            MapCamera.ViewOffset.x,
            MapCamera.ViewOffset.y,
            MapCamera.ViewOffset.z};
}

void SetPose(const TMapCameraPose& pose)
{
    MapCamera.Pitch = pose.Pitch / DegreesPerRadian;
    MapCamera.Yaw = pose.Yaw;
    MapCamera.Distance = MapNearDistance + pose.Zoom * ZoomRange;
    MapCamera.ViewOffset = {pose.X, pose.Y, pose.Z};
    MapCamera.Target = {-pose.X, -pose.Y, -pose.Z};
    // The view moved: the scene is drawn and picked anew.
    MapSceneChanged = 1;
    PickState = TPickState::Settling;
    MapRefreshScene();
}

void ClearMarch()
{
    TargetBuilding = 0;
    MapClick.Pending = 0;
    MapFrozen = 0;
}

void PlaceResourcePanel()
{
    if (MapWindow == nullptr)
        return;
    // The labels are shared with the windows that borrow them: the map's own
    // description puts them back, with the clock's labels shown again.
    MapWindow->Arrange();
    for (const char* name : {"c_Time", "c_Date"})
        if (TGUI_Object* label = MapWindow->FindObject(name))
            label->Visible = 1;
}

} // namespace

void InstallMapControl()
{
    MapControl.GetCameraPose = GetPose;
    MapControl.SetCameraPose = SetPose;
    MapControl.RenderMap = RenderMapSceneOnce;
    MapControl.HideRoute = VisualArmyPath_Hide;
    MapControl.SetInput = [](bool on) { InputEnabled = on ? 1 : 0; };
    MapControl.ReleaseHotkey = [] { MapHotkeyHeld = false; };
    MapControl.ClearMarch = ClearMarch;
    MapControl.ResumeClock = [](int32_t now) { ClockRun = Paused != 0 ? 0 : now; };
    MapControl.StopPlayerArmy = [](bool freeze) { StopPlayerArmy(freeze ? 1 : 0); };
    MapControl.ResetCameraMotion = MapResetCameraMotion;
    MapControl.RequestPick = [] { PickState = TPickState::Picking; };
    MapControl.RefreshScene = MapRefreshScene;
    MapControl.PlaceResourcePanel = PlaceResourcePanel;
}
