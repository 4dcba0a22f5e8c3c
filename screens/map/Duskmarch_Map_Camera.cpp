/*
 * Moves the map camera by wheel zoom, mouse rotation and following an army. ZoomMapCamera and
 * StartMapCameraRotation only record a starting state, from which UpdateMapCameraZoom and
 * RotateMapCamera then compute the camera. Each of these moves ends in ClampMapCamera, which keeps
 * the camera in range and derives Target from ViewOffset.
 */
#include <algorithm>
#include <cmath>

#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_Map_Private.h"


namespace {

constexpr float CameraPi = 3.14159265358979f;
int32_t AnchorX = 0, AnchorY = 0;
float AnchorYaw = 0, AnchorPitch = 0;

} // namespace

void MapResetCameraMotion()
{
    MapState.Zooming = 0;
    MapState.ZoomTarget = MapState.ZoomStart = 0;
    MapState.ZoomStartTime = MapState.ZoomEndTime = 0;
    MapState.HoveredPickId = 0;
}

void ClampMapCamera()
{
    const float distance = std::clamp(MapCamera.Distance, MapNearDistance, MapFarDistance);
    // A distance that had to be pulled back into range also ends the zoom, so a target beyond the
    // limit is not pursued.
    if (distance != MapCamera.Distance) {
        MapCamera.Distance = distance;
        MapState.Zooming = 0;
    }
    MapCamera.Pitch = std::clamp(MapCamera.Pitch, CameraPi / 6, 7 * CameraPi / 18);
    // ViewOffset is the negated position, so its range is negative: with MapSizeMinus1 at 255 it
    // runs from -223 to -32, which keeps the point looked at between 32 and 223.
    float low = 32.0f - static_cast<float>(MapInit.MapSizeMinus1), high = -32.0f;
    // A map under 64 cells a side leaves no room between the margins: the
    // camera then looks at the map's centre.
    if (low > high)
        low = high = -0.5f * static_cast<float>(MapInit.MapSizeMinus1);
    const float x = std::clamp(MapCamera.ViewOffset.x, low, high);
    const float z = std::clamp(MapCamera.ViewOffset.z, low, high);
    MapCamera.ViewOffset.x = x;
    MapCamera.ViewOffset.z = z;
    MapCamera.Target = {-MapCamera.ViewOffset.x, -MapCamera.ViewOffset.y, -MapCamera.ViewOffset.z};
}

void UpdateMapCameraZoom(int32_t now)
{
    if (MapState.Zooming == 0)
        return;
    if (now >= MapState.ZoomEndTime) {
        MapCamera.Distance = MapState.ZoomTarget;
        MapState.Zooming = 0;
    } else if (MapState.ZoomEndTime > MapState.ZoomStartTime) {
        MapCamera.Distance = MapState.ZoomStart + (MapState.ZoomTarget - MapState.ZoomStart) * static_cast<float>(now - MapState.ZoomStartTime) /
                                             static_cast<float>(MapState.ZoomEndTime - MapState.ZoomStartTime);
    }
    MapState.PickState = TPickState::Settling;
    ClampMapCamera();
}

void ZoomMapCamera(int32_t wheel, int32_t now)
{
    if (wheel == 0 || (wheel < 0 && MapCamera.Distance >= MapFarDistance) ||
        (wheel > 0 && MapCamera.Distance <= MapNearDistance))
        return;
    // A positive wheel brings the camera nearer: 120 gives a move of -6.
    const float move = -static_cast<float>(wheel) / 20.0f;
    // A further turn the same way lengthens the running zoom instead of restarting it: two moves
    // of -6 become -12 over 200, at an unchanged pace. A turn the other way starts anew from the
    // current distance.
    const bool sameWay = MapState.Zooming != 0 && ((MapState.ZoomTarget - MapState.ZoomStart) < 0) == (move < 0);
    if (sameWay) {
        MapState.ZoomTarget += move;
        MapState.ZoomEndTime += 100;
    } else {
        MapState.Zooming = 1;
        MapState.ZoomStart = MapCamera.Distance;
        MapState.ZoomStartTime = now;
        MapState.ZoomTarget = MapCamera.Distance + move;
        MapState.ZoomEndTime = now + 100;
    }
}

void StartMapCameraRotation(int32_t mouseX, int32_t mouseY)
{
    MapState.Rotating = 1;
    AnchorX = mouseX;
    AnchorY = mouseY;
    AnchorYaw = MapCamera.Yaw;
    AnchorPitch = MapCamera.Pitch;
}

void RotateMapCamera(int32_t mouseX, int32_t mouseY, int32_t screenWidth)
{
    if (MapState.Rotating == 0 || screenWidth <= 0)
        return;
    // Both angles are measured from the anchor, not from the last mouse position, so rounding does
    // not add up. Dragging across the full width turns the yaw by 4 radians.
    MapCamera.Yaw = AnchorYaw - 4.0f * static_cast<float>(mouseX - AnchorX) / static_cast<float>(screenWidth);
    MapCamera.Pitch = AnchorPitch + static_cast<float>(mouseY - AnchorY) * CameraPi / static_cast<float>(screenWidth);
    MapState.PickState = TPickState::Settling;
    ClampMapCamera();
}

void FollowArmyWithCamera(int32_t army)
{
    if (army < 0 || static_cast<size_t>(army) >= GameArmies.size())
        return;
    const TGameArmy& a = GameArmies[static_cast<size_t>(army)];
    MapCamera.ViewOffset = {-a.Pos[0], -a.Pos[1], -a.Pos[2] - MapState.CameraHeightOffset};
    ClampMapCamera();
}

void SetCameraHeightOffset()
{
    MapState.CameraHeightOffset = 0;
}
