// The map camera's limits: the clamp over maps of every size (a small map
// leaves no room between the margins), the pitch and distance bounds, and
// the wheel at the near and far distances.
#include <gtest/gtest.h>

#include <cmath>

#include "model/scenario/ScenarioMap_Tables.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_Map_Private.h"

namespace {

class MapCameraLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        SavedCamera = MapCamera;
        SavedSize = MapInit.MapSizeMinus1;
        MapResetCameraMotion();
        MapCamera.Distance = 100;
        MapCamera.Pitch = 0.8f;
    }
    void TearDown() override
    {
        MapCamera = SavedCamera;
        MapInit.MapSizeMinus1 = SavedSize;
        MapResetCameraMotion();
    }
    TMapCamera SavedCamera{};
    int32_t SavedSize = 0;
};

TEST_F(MapCameraLimits, ClampOverMapSizes)
{
    struct TCase {
        int32_t SizeMinus1;
        float X, Z;         // the view offset asked for
        float WantX, WantZ; // where the clamp leaves it
    };
    const TCase cases[] = {
        // Room between the margins: [32 - size, -32].
        {512, -100, -200, -100, -200},
        {512, 10, -600, -32, -480},
        {1024, -992, -32, -992, -32},
        {1024, -1000, 0, -992, -32},
        // Exactly no room: the one place is the centre.
        {64, -32, -32, -32, -32},
        {64, -10, -50, -32, -32},
        // Small maps: below 64 cells the margins cross; the camera looks at
        // the map's centre instead of an undefined clamp.
        {63, -100, 5, -31.5f, -31.5f},
        {32, -16, -16, -16, -16},
        {32, 0, 0, -16, -16},
        {0, 7, -7, 0, 0},
    };
    for (const TCase& c : cases) {
        MapInit.MapSizeMinus1 = c.SizeMinus1;
        MapCamera.ViewOffset = {c.X, 3, c.Z};
        ClampMapCamera();
        EXPECT_FLOAT_EQ(MapCamera.ViewOffset.x, c.WantX) << c.SizeMinus1 << " " << c.X << "," << c.Z;
        EXPECT_FLOAT_EQ(MapCamera.ViewOffset.z, c.WantZ) << c.SizeMinus1 << " " << c.X << "," << c.Z;
        // The point looked at follows the offset.
        EXPECT_FLOAT_EQ(MapCamera.Target.x, -MapCamera.ViewOffset.x);
        EXPECT_FLOAT_EQ(MapCamera.Target.z, -MapCamera.ViewOffset.z);
    }
}

TEST_F(MapCameraLimits, DistanceAndPitchBounds)
{
    MapInit.MapSizeMinus1 = 512;
    MapCamera.ViewOffset = {-100, 0, -100};
    const float pi = 3.14159265358979f;
    struct TCase {
        float Distance, Pitch, WantDistance, WantPitch;
    };
    const TCase cases[] = {
        {100, 0.8f, 100, 0.8f},   {60, 0.8f, 70, 0.8f},          {140, 0.8f, 130, 0.8f},
        {100, 0.1f, 100, pi / 6}, {100, 1.5f, 100, 7 * pi / 18},
    };
    for (const TCase& c : cases) {
        MapCamera.Distance = c.Distance;
        MapCamera.Pitch = c.Pitch;
        MapState.Zooming = 1;
        ClampMapCamera();
        EXPECT_FLOAT_EQ(MapCamera.Distance, c.WantDistance) << c.Distance;
        EXPECT_FLOAT_EQ(MapCamera.Pitch, c.WantPitch) << c.Pitch;
        // A clamped distance also ends the zoom.
        EXPECT_EQ(MapState.Zooming, c.Distance == c.WantDistance ? 1 : 0) << c.Distance;
    }
}

TEST_F(MapCameraLimits, WheelAtTheLimits)
{
    MapInit.MapSizeMinus1 = 512;
    // Rolling out at the far distance and in at the near one does nothing.
    MapCamera.Distance = 130;
    ZoomMapCamera(-120, 1000);
    EXPECT_EQ(MapState.Zooming, 0);
    MapCamera.Distance = 70;
    ZoomMapCamera(120, 1000);
    EXPECT_EQ(MapState.Zooming, 0);
    // One step in from 130 animates to 130 - w / 20 over 100 ms.
    MapCamera.Distance = 130;
    ZoomMapCamera(120, 1000);
    ASSERT_EQ(MapState.Zooming, 1);
    EXPECT_FLOAT_EQ(MapState.ZoomTarget, 124);
    EXPECT_EQ(MapState.ZoomEndTime, 1100);
    // A second step the same way lengthens the same animation.
    ZoomMapCamera(120, 1050);
    EXPECT_FLOAT_EQ(MapState.ZoomTarget, 118);
    EXPECT_EQ(MapState.ZoomEndTime, 1200);
    UpdateMapCameraZoom(1100);
    EXPECT_FLOAT_EQ(MapCamera.Distance, 124);
    UpdateMapCameraZoom(1200);
    EXPECT_FLOAT_EQ(MapCamera.Distance, 118);
    EXPECT_EQ(MapState.Zooming, 0);
    // Rolling far past the near limit stops there.
    ZoomMapCamera(2400, 2000);
    UpdateMapCameraZoom(2100);
    EXPECT_FLOAT_EQ(MapCamera.Distance, 70);
    EXPECT_EQ(MapState.Zooming, 0);
}

} // namespace
