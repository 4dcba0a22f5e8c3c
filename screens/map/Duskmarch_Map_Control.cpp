// The map's control (screens/Duskmarch_MapControl.h) as the map installs it:
// every entry works on the map's own state.
#include <string>

#include "render/QX9_GUI.h"
#include "render/QX9_GUI_GraphicWindow.h"
#include "scenes/map/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Placement.h"
#include "screens/Duskmarch_MapControl.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/map/Duskmarch_Map.h"
#include "screens/map/Duskmarch_MapScript.h"

namespace {

void GetPose(TMapCameraPose& pose)
{
    pose = {MapCamera.Pitch,        MapCamera.Yaw,          MapCamera.Distance,
            MapCamera.ViewOffset.x, MapCamera.ViewOffset.y, MapCamera.ViewOffset.z};
}

void SetPose(const TMapCameraPose& pose)
{
    MapCamera.Pitch = pose.Pitch;
    MapCamera.Yaw = pose.Yaw;
    MapCamera.Distance = pose.Zoom;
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

std::u16string PersonageCount(int32_t count, int32_t limit)
{
    const std::string text = std::to_string(count) + "/" + std::to_string(limit);
    return std::u16string(text.begin(), text.end());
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
    MapControl.RefreshScene = MapRefreshScene;
    MapControl.PlaceResourcePanel = PlaceResourcePanel;
    MapControl.FormatPersonageCount = PersonageCount;
}
