// The mini-map's arithmetic: transforms at known points, the fixed mode's
// zoom, zooming about the mouse, dragging, the icon frames, the drawing
// margins, and a map that is not loaded.
#include "screens/map/Duskmarch_MiniMap_Private.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "screens/map/journal/Duskmarch_Journal.h"
#include "tests/screens/map/MapCameraGround.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/journal/Duskmarch_JournalState.h"
#include "screens/map/Duskmarch_MiniMapState.h"

namespace {

class MiniMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        SizeWorldTables(2, 3);
        MiniMapState = TMiniMapState{};
        MiniMapState.TextureSize = 512;
        MiniMapState.Span = 256; // a 513-cell grid: PlayableLimit 384
        MiniMapState.ViewSize = 512;
        PlaceMiniMap(100, 50, 300, 300, false);
    }
    void TearDown() override
    {
        MiniMapState = TMiniMapState{};
        MapCamera = SavedCamera;
        JournalState.QuestEntries.clear();
    }
    TMapCamera SavedCamera = MapCamera;
    // The world point under a screen pixel (the transform's inverse).
    static double WorldXAt(int32_t sx)
    {
        const TMiniMapState& m = MiniMapState;
        return ((sx - m.View.X) / m.Zoom + static_cast<double>(m.OriginX) / m.TextureSize * m.View.Width) / m.Scale + 128;
    }
    static double WorldZAt(int32_t sy)
    {
        const TMiniMapState& m = MiniMapState;
        return (m.View.Height - (sy - m.View.Y) / m.Zoom - static_cast<double>(m.OriginY) / m.TextureSize * m.View.Height) /
                   m.Scale +
               128;
    }
};

TEST_F(MiniMapTest, TransformsAtKnownPoints)
{
    struct TCase {
        float Zoom;
        int32_t OriginX, OriginY;
        float Wx, Wz;
        int32_t Sx, Sy;
    } cases[] = {
        {1, 0, 0, 128, 128, 100, 350},   // the map's corner: bottom left
        {1, 0, 0, 384, 384, 400, 50},    // the opposite corner: top right
        {1, 0, 0, 256, 256, 250, 200},   // the middle
        {2, 0, 0, 128, 384, 100, 50},    // zoomed in on the top left
        {2, 256, 256, 384, 128, 400, 350}, // the bottom right quarter
        {2, 128, 128, 256, 256, 250, 200}, // zoomed about the middle
    };
    for (const TCase& c : cases) {
        MiniMapState.Zoom = c.Zoom;
        MiniMapState.OriginX = c.OriginX;
        MiniMapState.OriginY = c.OriginY;
        EXPECT_EQ(MiniMapScreenX(c.Wx), c.Sx) << c.Wx << " at zoom " << c.Zoom;
        EXPECT_EQ(MiniMapScreenY(c.Wz), c.Sy) << c.Wz << " at zoom " << c.Zoom;
    }
}

TEST_F(MiniMapTest, FixedZoomIsAtLeastOne)
{
    EXPECT_NEAR(FixedMiniMapZoom(1024), 3.84f, 1e-5);
    EXPECT_NEAR(FixedMiniMapZoom(512), 1.28f, 1e-5);
    EXPECT_NEAR(FixedMiniMapZoom(256), 1.28f, 1e-5); // no border: the texture covers all 256 units
    EXPECT_EQ(FixedMiniMapZoom(300), 1.0f); // would be 0.22
    EXPECT_EQ(FixedMiniMapZoom(0), 1.0f);

    // Fixed mode on the 513-cell grid follows the army and spans 200 units.
    MapInit.MapSizeMinus1 = 512;
    PlaceMiniMap(10, 37, 300, 300, true);
    GameArmies[PlayerArmy].Cell = {256, 256};
    GameArmies[PlayerArmy].Pos[0] = 256;
    GameArmies[PlayerArmy].Pos[2] = 256;
    UpdateMiniMapView();
    EXPECT_NEAR(MiniMapState.Zoom, 1.28f, 1e-5);
    EXPECT_EQ(MiniMapState.ViewSize, 400);
    EXPECT_EQ(MiniMapScreenX(256), 10 + 150);
    EXPECT_EQ(MiniMapScreenY(256), 37 + 150);
    EXPECT_EQ(MiniMapScreenX(156), 10);
    EXPECT_EQ(MiniMapState.HeroVisible, 1);
    EXPECT_EQ(MiniMapState.HeroX, 160);
    // Near the map's edge the view stops at the texture's edge.
    GameArmies[PlayerArmy].Cell = {130, 500};
    UpdateMiniMapView();
    EXPECT_EQ(MiniMapState.OriginX, 0);
    EXPECT_EQ(MiniMapState.OriginY, 0);
    MapInit.MapSizeMinus1 = 0;
}

// The scroll as a loaded game sets it up, on a 1025-cell map and on a
// 257-cell one, too small for the 128-cell border: its texture covers the
// whole map, and the scroll still shows 200 units about the army with the
// army in the middle (or, near the map's corner, the view stopped at the
// texture's edge) and a town 30 units east of it 45 pixels to the right.
TEST_F(MiniMapTest, FixedModeFollowsTheArmyOnMapsWithAndWithoutABorder)
{
    const struct {
        int32_t N, CellX, CellZ;
        float Zoom;
        int32_t HeroX, HeroY; // in the 300-pixel viewport at (10, 37)
    } cases[] = {
        {1024, 500, 600, 3.84f, 160, 187},
        {1024, 200, 850, 3.84f, 118, 106}, // near the top-left: the view at the edge
        {256, 128, 128, 1.28f, 160, 187},
        {256, 60, 200, 1.28f, 100, 121}, // near the top-left: the view at the edge
    };
    BuildingTexts[1].Name = u"Hollin";
    MapBuildings[1].BuildingType = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "map " << c.N << " army at " << c.CellX << "," << c.CellZ);
        MapInit.MapSizeMinus1 = c.N;
        PlayableLimit = c.N - 128;
        TGameArmy& hero = GameArmies[PlayerArmy];
        hero.Cell = {static_cast<uint16_t>(c.CellX), static_cast<uint16_t>(c.CellZ)};
        hero.Pos[0] = static_cast<float>(c.CellX);
        hero.Pos[2] = static_cast<float>(c.CellZ);
        MapBuildings[1].Pos[0] = hero.Pos[0] + 30;
        MapBuildings[1].Pos[2] = hero.Pos[2];
        BuildMiniMapIcons();
        PlaceMiniMap(10, 37, 300, 300, true);
        UpdateMiniMapView();
        ASSERT_GT(MiniMapState.Span, 0);
        EXPECT_NEAR(MiniMapState.Zoom, c.Zoom, 1e-5);
        EXPECT_EQ(MiniMapState.HeroVisible, 1);
        EXPECT_NEAR(MiniMapState.HeroX, c.HeroX, 1);
        EXPECT_NEAR(MiniMapState.HeroY, c.HeroY, 1);
        const TMiniMapIcon& town = MiniMapState.Icons[static_cast<size_t>(ArmyCount)];
        EXPECT_EQ(town.Visible, 1);
        EXPECT_NEAR(town.ScreenX, MiniMapState.HeroX + 45, 1);
        EXPECT_EQ(town.ScreenY, MiniMapState.HeroY);
    }
    BuildingTexts[1].Name.clear();
    MapInit.MapSizeMinus1 = 0;
    PlayableLimit = 0;
}

TEST_F(MiniMapTest, ZoomKeepsThePointUnderTheMouseAndClamps)
{
    const int32_t mice[][2] = {{250, 200}, {130, 80}, {380, 330}, {200, 300}, {310, 120}};
    for (const auto& mouse : mice) {
        SetUp();
        const double wx = WorldXAt(mouse[0]), wz = WorldZAt(mouse[1]);
        for (float z : {1.5f, 2.0f, 3.5f, 2.5f, 1.0f}) {
            EXPECT_EQ(SetMiniMapZoom(true, z, mouse[0], mouse[1]), z);
            // Near the edges the clamp may move it; inside, within two pixels.
            if (MiniMapState.OriginX > 0 && MiniMapState.OriginX < MiniMapState.TextureSize - MiniMapState.ViewSize) {
                EXPECT_NEAR(MiniMapScreenX(static_cast<float>(wx)), mouse[0], 2) << mouse[0] << " zoom " << z;
            }
            if (MiniMapState.OriginY > 0 && MiniMapState.OriginY < MiniMapState.TextureSize - MiniMapState.ViewSize) {
                EXPECT_NEAR(MiniMapScreenY(static_cast<float>(wz)), mouse[1], 2) << mouse[1] << " zoom " << z;
            }
            EXPECT_GE(MiniMapState.OriginX, 0);
            EXPECT_LE(MiniMapState.OriginX, MiniMapState.TextureSize - MiniMapState.ViewSize);
        }
        EXPECT_EQ(MiniMapState.OriginX, 0); // back at zoom 1 the whole texture shows
    }
    EXPECT_EQ(SetMiniMapZoom(false, 9), MiniMapZoomMax);
    EXPECT_EQ(SetMiniMapZoom(false, 0), MiniMapZoomMin);
    EXPECT_EQ(SetMiniMapZoom(false, -2), MiniMapZoomMin);
}

TEST_F(MiniMapTest, ADragPansOnlyWhenZoomedAndPastTheZoomInPixels)
{
    MiniMapPress(200, 200);
    EXPECT_FALSE(MiniMapDrag(150, 150)); // zoom 1: the whole map shows
    SetMiniMapZoom(false, 2);
    const int32_t x0 = MiniMapState.OriginX, y0 = MiniMapState.OriginY;
    EXPECT_FALSE(MiniMapDrag(202, 199)); // not past 2 pixels
    EXPECT_EQ(MiniMapState.OriginX, x0);
    // The picture follows the mouse 30 pixels left: the view moves right.
    EXPECT_TRUE(MiniMapDrag(170, 200));
    EXPECT_EQ(MiniMapState.OriginX, x0 + static_cast<int32_t>(std::lrint(30.0 / 300 * 512 / 2)));
    EXPECT_EQ(MiniMapState.OriginY, y0);
    EXPECT_EQ(MiniMapState.DragX, 170);
    // Far past the edge: clamped.
    EXPECT_TRUE(MiniMapDrag(-5000, 5000));
    EXPECT_EQ(MiniMapState.OriginX, 512 - 256);
    EXPECT_EQ(MiniMapState.OriginY, 0);
    MiniMapRelease();
    EXPECT_FALSE(MiniMapDrag(100, 100));
}

TEST_F(MiniMapTest, BuildingFramesAndArmyFrames)
{
    const int32_t columns[][2] = {{0, 14}, {1, 3}, {2, 7}, {3, 6}, {5, 6}, {6, 15}, {7, 8}, {8, 13}, {9, 8},
                                  {10, 9}, {11, 10}, {12, 11}, {13, 12}, {14, 5}, {15, 1}, {16, 2}, {17, 4}};
    for (const auto& c : columns)
        EXPECT_EQ(MiniMapBuildingColumn(c[0]), c[1]) << c[0];
    // Held by the player: row 0; a type that keeps its own colours: row 3.
    GameBuildings[1].OwnerArmy = PlayerArmy;
    MapBuildings[1].BuildingType = 2;
    GameBuildings[2].OwnerArmy = PlayerArmy;
    MapBuildings[2].BuildingType = 14;
    int32_t fx = 0, fy = 0;
    MiniMapBuildingFrame(1, fx, fy);
    EXPECT_EQ(fx, 7 * 32);
    EXPECT_EQ(fy, 0);
    MiniMapBuildingFrame(2, fx, fy);
    EXPECT_EQ(fx, 5 * 32);
    EXPECT_EQ(fy, 3 * 32);
    // An army of the player's group.
    GameArmies[1].Group = GameArmies[PlayerArmy].Group;
    MiniMapArmyFrame(1, fx, fy);
    EXPECT_EQ(fx, 5);
    EXPECT_EQ(fy, 5);
}

// Another group's army by its standing towards the player: each side's
// attitude, the player's view spoilt by the other side's hostility.
TEST_F(MiniMapTest, ArmyFramesByRelation)
{
    GameArmies[PlayerArmy].Group = 0;
    GameArmies[1].Group = 1;
    const struct {
        int16_t Mine, Theirs; // army 1 towards the player, the player towards army 1
        int32_t FrameY;
    } cases[] = {
        {60, 60, 37},   // friendly
        {60, -60, 101}, // friendly spoilt to neither
        {40, -60, 69},  // friendly spoilt to hostile
        {19, 19, 101},  // too little to count
        {0, 0, 101},    // neither
        {-20, 40, 69},  // hostile
        {-100, -100, 69},
    };
    for (const auto& c : cases) {
        ArmyMoves[1][PlayerArmy].Attitude = c.Mine;
        ArmyMoves[PlayerArmy][1].Attitude = c.Theirs;
        int32_t fx = 0, fy = 0;
        MiniMapArmyFrame(1, fx, fy);
        EXPECT_EQ(fx, 5) << c.Mine << " " << c.Theirs;
        EXPECT_EQ(fy, c.FrameY) << c.Mine << " " << c.Theirs;
    }
    // The player's own group shows as the player's, however it stands.
    GameArmies[1].Group = 0;
    int32_t fx = 0, fy = 0;
    MiniMapArmyFrame(1, fx, fy);
    EXPECT_EQ(fy, 5);
    // An army that does not exist: the neutral frame.
    for (int32_t army : {-1, 1000}) {
        MiniMapArmyFrame(army, fx, fy);
        EXPECT_EQ(fx, 5) << army;
        EXPECT_EQ(fy, 101) << army;
    }
}

TEST_F(MiniMapTest, DrawingMargins)
{
    // Viewport 100..400 by 50..350: 32 pixels around, only 16 below.
    const struct {
        int32_t X, Y;
        bool In;
    } cases[] = {{68, 200, true},  {67, 200, false}, {431, 200, true}, {432, 200, false},
                 {200, 18, true},  {200, 17, false}, {200, 365, true}, {200, 366, false}};
    for (const auto& c : cases)
        EXPECT_EQ(MiniMapOnScreen(c.X, c.Y), c.In) << c.X << "," << c.Y;
}

TEST_F(MiniMapTest, TrackedQuestMarkersInsideTheViewportOnly)
{
    StoryEventCount = 2;
    ResetQuestEntries();
    JournalState.QuestEntries[1].Tracked = 1;
    JournalState.QuestEntries[1].Markers = {{256, 256, QuestMarkerPoint}, {384, 384, QuestMarkerArmy}, {200, 200, QuestMarkerNone}};
    JournalState.QuestEntries[2].Markers = {{200, 200, QuestMarkerBuilding}}; // not tracked
    SetMiniMapZoom(false, 2); // the middle half: 192..320
    DrawMiniMap(true);
    ASSERT_EQ(MiniMapState.QuestMarkers.size(), 1u);
    EXPECT_EQ(MiniMapState.QuestMarkers[0], std::make_pair(250, 200));
    StoryEventCount = 0;
}

// An icon's claim on its name's place: the highest of the quest markers
// that lie on its picture, a tracked quest's above another's; a marker
// beside the picture or of a kind the mini-map does not draw claims nothing.
TEST_F(MiniMapTest, QuestMarkersOnAnIconClaimItsName)
{
    // World (256, 256) is screen (250, 200): the icon's picture around it.
    const TMiniMapBox icon{234, 184, 32, 32};
    const TQuestMarker on{256, 256, QuestMarkerBuilding}, onPoint{250, 250, QuestMarkerPoint};
    const TQuestMarker beside{300, 256, QuestMarkerArmy}, unknown{256, 256, QuestMarkerNone};
    const struct {
        const char* What;
        std::vector<TOpenQuestMarker> Markers;
        uint8_t Claim;
    } cases[] = {
        {"no quest", {}, MiniMapClaimNone},
        {"a quest's marker on it", {{on, false}}, MiniMapClaimQuest},
        {"a tracked quest's marker on it", {{on, true}}, MiniMapClaimTracked},
        {"both", {{on, false}, {onPoint, true}, {on, false}}, MiniMapClaimTracked},
        {"a tracked quest's marker beside it", {{beside, true}}, MiniMapClaimNone},
        {"a marker of no kind", {{unknown, true}}, MiniMapClaimNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MiniMapQuestClaim(icon, c.Markers), c.Claim) << c.What;
}

TEST_F(MiniMapTest, NoMapLoadedDrawsAndTransformsNothing)
{
    MiniMapState.Span = 0;
    PlaceMiniMap(100, 50, 300, 300, false);
    EXPECT_EQ(MiniMapScreenX(300), 100);
    EXPECT_EQ(MiniMapScreenY(300), 50);
    MiniMapState.Icons.assign(3, TMiniMapIcon{});
    MiniMapState.Icons[0].Visible = 1;
    UpdateMiniMapView();
    EXPECT_EQ(MiniMapState.Icons[0].Visible, 0);
    EXPECT_EQ(MiniMapState.HeroVisible, 0);
    DrawMiniMap(false);
    EXPECT_TRUE(MiniMapState.QuestMarkers.empty());
}

TEST_F(MiniMapTest, TheViewOutlineFollowsTheCamerasGroundCorners)
{
    // No camera placed yet: no outline.
    UpdateMiniMapView();
    EXPECT_EQ(MiniMapState.OutlineShown, 0);

    // A camera looking straight down on the ground at height 40 from 100,
    // its view 200 by 200 world units about (250, 250): the rays through
    // the view's corners meet the ground at the corners of that square,
    // within the mapped square 128..384; the outline takes them through
    // the same transform as everything else, zoomed or not.
    MapCamera.Camera = MapCamera.LookMatrix = IdentityMatrix;
    MapCamera.Projection = TMatrix4{};
    float* p = MapCamera.Projection.e;
    p[0] = 0.01f, p[3] = -2.5f; // x = (X - 250) / 100
    p[6] = 0.01f, p[7] = -2.5f; // y = (Z - 250) / 100
    p[9] = -0.01f, p[11] = 1;   // depth 0 at height 100, 1 at 0
    p[15] = 1;
    MapCamera.ScreenWidth = MapCamera.ViewWidth = 1600;
    MapCamera.ScreenHeight = MapCamera.ViewHeight = 1200;
    MapCamera.NearPlane = 1;
    MapCamera.FarPlane = 100;
    MapCamera.Target = {250, 40, 250};
    const float ground[4][2] = {{150, 350}, {350, 350}, {350, 150}, {150, 150}};
    for (float zoom : {1.0f, 2.5f}) {
        SetMiniMapZoom(true, zoom, 180, 120);
        UpdateMiniMapView();
        ASSERT_EQ(MiniMapState.OutlineShown, 1);
        ASSERT_EQ(MiniMapState.OutlineCount, 4);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(MiniMapState.OutlineX[i], MiniMapScreenX(ground[i][0])) << zoom << " corner " << i;
            EXPECT_EQ(MiniMapState.OutlineY[i], MiniMapScreenY(ground[i][1])) << zoom << " corner " << i;
        }
    }
    // At zoom 1 the corners fall at known pixels: 300 pixels for 256 units.
    SetMiniMapZoom(false, 1);
    UpdateMiniMapView();
    EXPECT_EQ(MiniMapState.OutlineX[0], 100 + 26); // (150 - 128) * 300 / 256 = 25.8
    EXPECT_EQ(MiniMapState.OutlineY[0], 50 + 40);  // 300 - (350 - 128) * 300 / 256 = 39.8
    // A view half the screen's width sees half the ground across.
    MapCamera.ViewWidth = 800;
    UpdateMiniMapView();
    EXPECT_EQ(MiniMapState.OutlineX[0], MiniMapScreenX(200));
    EXPECT_EQ(MiniMapState.OutlineX[1], MiniMapScreenX(300));
    // A view that narrows to its far side, as a perspective's does: the
    // outline is the trapezoid the view's corners meet.
    const float trapezoid[4][2] = {{240, 260}, {300, 260}, {310, 200}, {230, 200}};
    PlaceMapCameraOverGround(trapezoid);
    UpdateMiniMapView();
    ASSERT_EQ(MiniMapState.OutlineCount, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(MiniMapState.OutlineX[i], MiniMapScreenX(trapezoid[i][0])) << "corner " << i;
        EXPECT_EQ(MiniMapState.OutlineY[i], MiniMapScreenY(trapezoid[i][1])) << "corner " << i;
    }
    // A fog whole before even the near corners (the placed camera's depth
    // range is a few thousandths): no ground seen, and the outline shown
    // before goes.
    const TLightSet savedLight = LightSet;
    LightSet.Fog[1] = 0;
    LightSet.Fog[2] = 0.0005f;
    LightSet.Fog[3] = 1;
    UpdateMiniMapView();
    LightSet = savedLight;
    EXPECT_EQ(MiniMapState.OutlineShown, 0);
    EXPECT_EQ(MiniMapState.OutlineCount, 0);
}

// The map's pitch: the rays through the view's upper corners pass over the
// horizon and end at the far plane, thousands of units beyond the map. The
// outline is the seen ground cut to the mapped square (128..384 here): its
// corners stay on the mini-map's picture, the near ones where they were.
TEST_F(MiniMapTest, TheViewOutlineIsCutToTheMappedSquare)
{
    struct TCase {
        const char* What;
        float X[4], Z[4];
        int32_t Corners;
    };
    const TCase cases[] = {
        {"far corners beyond the far edge", {-9000, 9000, 300, 150}, {30000, 30000, 200, 200}, 5},
        {"all on the map", {150, 350, 350, 150}, {350, 350, 150, 150}, 4},
        {"wholly off the map", {1000, 1200, 1200, 1000}, {1200, 1200, 1000, 1000}, 0},
    };
    SetMiniMapZoom(false, 1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        PlaceMiniMapOutline(c.X, c.Z);
        EXPECT_EQ(MiniMapState.OutlineCount, c.Corners);
        EXPECT_EQ(MiniMapState.OutlineShown, c.Corners >= 3 ? 1 : 0);
        for (int32_t i = 0; i < MiniMapState.OutlineCount; i++) {
            EXPECT_GE(MiniMapState.OutlineX[i], MiniMapScreenX(128)) << "corner " << i;
            EXPECT_LE(MiniMapState.OutlineX[i], MiniMapScreenX(384)) << "corner " << i;
            EXPECT_GE(MiniMapState.OutlineY[i], MiniMapScreenY(384)) << "corner " << i;
            EXPECT_LE(MiniMapState.OutlineY[i], MiniMapScreenY(128)) << "corner " << i;
        }
    }
    // The near corners of the first case are kept as they were.
    PlaceMiniMapOutline(cases[0].X, cases[0].Z);
    bool right = false, left = false;
    for (int32_t i = 0; i < MiniMapState.OutlineCount; i++) {
        right = right || (MiniMapState.OutlineX[i] == MiniMapScreenX(300) && MiniMapState.OutlineY[i] == MiniMapScreenY(200));
        left = left || (MiniMapState.OutlineX[i] == MiniMapScreenX(150) && MiniMapState.OutlineY[i] == MiniMapScreenY(200));
    }
    EXPECT_TRUE(right && left);
}

// The map's own camera over a 513-cell map (the mapped square 128..384),
// looking north at the middle of the map's lower half: at the map's pitch
// the view's far corners meet the ground some 300 units beyond that point,
// where the fog is whole. The outline ends at the fog's end: a closed trapezoid about
// the point looked at, its far side within the fog's reach of it and short
// of the map's far edge, whatever the camera's pitch and distance.
TEST_F(MiniMapTest, TheViewOutlineEndsWhereTheFogIsWhole)
{
    const TMapInit savedInit = MapInit;
    const TLightSet savedLight = LightSet;
    const float savedLow = TerrainHeightMin, savedHigh = TerrainHeightMax;
    MapInit.MapSizeMinus1 = 512;
    TerrainHeightMin = -0.5f;
    TerrainHeightMax = 4.5f;
    // A thick fog: from 60 units before the eye, whole 100 units on.
    LightSet.Fog[1] = 60;
    LightSet.Fog[2] = 100;
    LightSet.Fog[3] = 0.3f;
    ASSERT_EQ(MapFogEnd(), 160);
    const float pi = 3.14159265f;
    const struct {
        float Pitch, Distance;
    } rows[] = {{pi / 6, 100}, {pi / 6, 130}, {pi / 4, 100}, {7 * pi / 18, 70}};
    const TVec3 target{256, 0, 200};
    // The point lies inside the outline: on the same side of each edge.
    const auto holds = [](const TVec3& point) {
        const int32_t n = MiniMapState.OutlineCount;
        const int32_t tx = MiniMapScreenX(point.x), ty = MiniMapScreenY(point.z);
        int32_t sides = 0;
        for (int32_t i = 0; i < n; i++) {
            const int32_t j = (i + 1) % n;
            const int64_t cross = int64_t{MiniMapState.OutlineX[j] - MiniMapState.OutlineX[i]} * (ty - MiniMapState.OutlineY[i]) -
                                  int64_t{MiniMapState.OutlineY[j] - MiniMapState.OutlineY[i]} * (tx - MiniMapState.OutlineX[i]);
            sides += cross > 0 ? 1 : cross < 0 ? -1 : 0;
        }
        return n >= 3 && std::abs(sides) == n;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("pitch " + std::to_string(row.Pitch) + " distance " + std::to_string(row.Distance));
        MapCamera = TMapCamera{};
        MapCamera.Distance = row.Distance;
        MapCamera.Pitch = row.Pitch;
        MapCamera.FieldOfView = 0.8f;
        MapCamera.ViewOffset = {-target.x, -target.y, -target.z};
        MapCamera.ScreenWidth = MapCamera.ViewWidth = 800;
        MapCamera.ScreenHeight = MapCamera.ViewHeight = 600;
        UpdateMapShadowCascades(false);
        UpdateMiniMapView();
        // Four corners, none of them cut by the map's edge.
        ASSERT_EQ(MiniMapState.OutlineShown, 1);
        ASSERT_EQ(MiniMapState.OutlineCount, 4);
        // The far side within the fog's reach of the point looked at.
        for (int32_t i = 0; i < 4; i++) {
            const double dx = WorldXAt(MiniMapState.OutlineX[i]) - target.x, dz = WorldZAt(MiniMapState.OutlineY[i]) - target.z;
            EXPECT_LE(std::sqrt(dx * dx + dz * dz), MapFogEnd()) << "corner " << i;
            EXPECT_LT(WorldZAt(MiniMapState.OutlineY[i]), 384 - 4) << "corner " << i;
        }
        EXPECT_TRUE(holds(target)) << "the point looked at inside the outline";
    }
    // Without fog the view's ground runs on to the map's far edge.
    LightSet.Fog[3] = 0;
    MapCamera.Pitch = pi / 6;
    MapCamera.Distance = 100;
    UpdateMapShadowCascades(false);
    UpdateMiniMapView();
    int32_t farthest = MiniMapState.View.Y + MiniMapState.View.Height;
    for (int32_t i = 0; i < MiniMapState.OutlineCount; i++)
        farthest = std::min(farthest, MiniMapState.OutlineY[i]);
    EXPECT_EQ(farthest, MiniMapScreenY(384));
    // A small map, covered whole from 0, seen whole from afar: the near
    // plane, fitted to the map, lies beyond the ground the view's lower rays
    // meet off the map's near edge. Those corners are still the ground's:
    // the outline reaches that edge, and holds the point looked at.
    MapInit.MapSizeMinus1 = 64;
    TakeMiniMapCover();
    MapCamera.ViewOffset = {-32, 0, -32};
    MapCamera.Distance = 130;
    UpdateMapShadowCascades(false);
    UpdateMiniMapView();
    ASSERT_EQ(MiniMapState.OutlineShown, 1);
    EXPECT_TRUE(holds({32, 0, 32}));
    int32_t nearest = MiniMapState.View.Y;
    for (int32_t i = 0; i < MiniMapState.OutlineCount; i++)
        nearest = std::max(nearest, MiniMapState.OutlineY[i]);
    EXPECT_EQ(nearest, MiniMapScreenY(0)) << "the map's near edge";
    MapInit = savedInit;
    LightSet = savedLight;
    TerrainHeightMin = savedLow;
    TerrainHeightMax = savedHigh;
}

TEST_F(MiniMapTest, CoatsOfArmsByIcon)
{
    // Icons: armies 1 and 2, then buildings 1..3.
    GameArmies[1].Banner = 4;
    GameArmies[2].Banner = 0;
    const struct {
        uint8_t Type;
        int32_t Banner, Coat;
    } buildings[] = {{2, 5, 5}, {13, 6, 0}, {16, 7, 7}};
    for (int32_t b = 1; b <= 3; b++) {
        MapBuildings[b].BuildingType = buildings[b - 1].Type;
        GameBuildings[b].Banner = buildings[b - 1].Banner;
    }
    EXPECT_EQ(MiniMapIconCoat(0), 4);
    EXPECT_EQ(MiniMapIconCoat(1), 0);
    for (int32_t b = 1; b <= 3; b++)
        EXPECT_EQ(MiniMapIconCoat(static_cast<size_t>(1 + b)), buildings[b - 1].Coat) << "building " << b;
    // The types that keep their own colours show none whoever holds them.
    for (uint8_t type : {13, 14, 15, 17}) {
        MapBuildings[1].BuildingType = type;
        EXPECT_EQ(MiniMapIconCoat(2), 0) << int(type);
    }
    EXPECT_EQ(MiniMapIconCoat(5), 0); // past the last building
}

bool MiniMapBoxesOverlap(const TMiniMapBox& a, const TMiniMapBox& b)
{
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

// Where a name goes: right of its icon when nothing is in the way and the
// area's edge cuts none of it, else the place that hides least of it and of
// the others.
TEST(MiniMapNames, EachNameBesideItsIconWhereItCoversNothing)
{
    const TMiniMapBox area{0, 0, 300, 300};
    // A building's icon, 32 across at (100, 100): its name 20 right of the
    // centre, centred on it.
    const TMiniMapNamePlace castle{{100, 100, 32, 32}, 20, 60, 14};
    const struct {
        const char* What;
        std::vector<TMiniMapNamePlace> Places;
        TMiniMapBox Expected; // the first name's place
    } cases[] = {
        {"alone: on the right", {castle}, {136, 109, 60, 14}},
        {"the area's edge would cut it on the right: on the left",
         {{{250, 100, 32, 32}, 20, 60, 14}},
         {186, 109, 60, 14}},
        {"the area's edge would cut it on either side: under the icon, kept inside",
         {{{4, 100, 32, 32}, 20, 296, 14}},
         {0, 132, 296, 14}},
        {"an icon on the right: on the left", {castle, {{150, 105, 22, 22}, 15, 0, 0}}, {36, 109, 60, 14}},
        {"icons on both sides: under the icon",
         {castle, {{150, 105, 22, 22}, 15, 0, 0}, {{60, 105, 22, 22}, 15, 0, 0}},
         {86, 132, 60, 14}},
        {"an icon on the right and the area's edge on the left: a line lower on the right",
         {{{10, 100, 32, 32}, 20, 60, 14}, {{60, 100, 22, 14}, 15, 0, 0}},
         {46, 123, 60, 14}},
        {"a nameless icon elsewhere changes nothing", {castle, {{10, 10, 22, 22}, 15, 0, 0}}, {136, 109, 60, 14}},
    };
    for (const auto& c : cases) {
        const std::vector<TMiniMapBox> names = LayOutMiniMapNames(c.Places, area);
        ASSERT_EQ(names.size(), c.Places.size()) << c.What;
        EXPECT_EQ(names[0].X, c.Expected.X) << c.What;
        EXPECT_EQ(names[0].Y, c.Expected.Y) << c.What;
    }
    // A name placed earlier keeps its place; the later one moves off it.
    const std::vector<TMiniMapBox> two =
        LayOutMiniMapNames({castle, {{100, 112, 32, 32}, 20, 60, 14}}, {0, 0, 300, 300});
    EXPECT_EQ(two[0].X, 136);
    EXPECT_EQ(two[0].Y, 109);
    EXPECT_FALSE(MiniMapBoxesOverlap(two[0], two[1]));
}

// Two places close together in the bottom corner of the scroll, a castle
// and a tavern west of it with a long name, and a town with its name above
// them: every name readable, on none of the others and on no icon.
TEST(MiniMapNames, CloseNeighboursAtTheEdgeDoNotOverlap)
{
    const TMiniMapBox area{10, 10, 300, 300};
    const std::vector<TMiniMapNamePlace> places = {
        {{60, 225, 32, 32}, 20, 70, 14},  // the town, a little above
        {{93, 279, 32, 32}, 20, 66, 14},  // the castle
        {{24, 279, 32, 32}, 20, 118, 14}, // the tavern, whose name reaches past the castle
    };
    const std::vector<TMiniMapBox> names = LayOutMiniMapNames(places, area);
    ASSERT_EQ(names.size(), places.size());
    for (size_t k = 0; k < places.size(); k++) {
        for (size_t other = 0; other < places.size(); other++) {
            if (other != k) {
                EXPECT_FALSE(MiniMapBoxesOverlap(names[k], places[other].Icon)) << k << " on icon " << other;
            }
            if (other > k) {
                EXPECT_FALSE(MiniMapBoxesOverlap(names[k], names[other])) << k << " on name " << other;
            }
        }
        EXPECT_GE(names[k].X, area.X) << k;
        EXPECT_LE(names[k].Y + names[k].Height, area.Y + area.Height) << k;
    }
}

// Names that land a line apart must not touch: the upper name's descenders
// and both shadows would run into the capitals under them. The drawn text
// (the label and its shadow one pixel right and down) of every name keeps
// a clear strip from every other name's, in clusters met on the sample's
// map: an army beside another, the town with armies standing at it. Where
// no place is left, a name is left out rather than drawn over another name
// or another icon: the scroll over the sample's start, where the wardens'
// long name finds no room beside the town's, and the place in the bottom
// corner, whose name would cover its neighbour's icon. The places a quest marks claim their names first:
// in Russian, where the names are longer, the opening quest's camp keeps
// its name on the scroll, and another place's is left out instead.
TEST(MiniMapNames, NamesKeepAClearStripOrAreLeftOut)
{
    struct TShown {
        TMiniMapBox Icon;
        int32_t LabelWidth, LabelHeight;
        uint8_t Claim = MiniMapClaimNone;
    };
    const struct {
        const char* What;
        TMiniMapBox Area;
        std::vector<TShown> Shown;
        std::vector<size_t> LeftOut;
        TMiniMapBox Land{}; // the area when empty
    } cases[] = {
        {"one army just above another",
         {0, 0, 300, 300},
         {{{88, 176, 22, 22}, 61, 14}, {{86, 160, 22, 22}, 76, 14}},
         {}},
        {"a town with three armies at it: the last army's name, with no place within two lines, left out",
         {0, 0, 300, 300},
         {{{65, 94, 32, 32}, 74, 14},
          {{53, 94, 22, 22}, 84, 14},
          {{79, 89, 32, 32}, 61, 14},
          {{59, 96, 22, 22}, 101, 14}},
         {3}},
        {"two castles and two armies on a road",
         {0, 0, 300, 300},
         {{{202, 138, 32, 32}, 68, 14},
          {{184, 114, 22, 22}, 93, 14},
          {{191, 134, 22, 22}, 78, 14},
          {{214, 124, 32, 32}, 108, 14}},
         {}},
        {"the scroll over the sample's start: ten places, then the wardens at the town; the corner's name left out",
         {1309, 37, 281, 300},
         {{{1337, 258, 32, 32}, 88, 18},
          {{1584, 18, 32, 32}, 139, 18},
          {{1352, 93, 32, 32}, 77, 18},
          {{1430, 195, 32, 32}, 193, 18},
          {{1547, 190, 32, 32}, 93, 18},
          {{1524, 126, 32, 32}, 47, 18},
          {{1415, 30, 32, 32}, 104, 18},
          {{1389, 192, 32, 32}, 132, 18},
          {{1367, 300, 32, 32}, 84, 18},
          {{1304, 300, 32, 32}, 157, 18},
          {{1349, 251, 22, 22}, 172, 18}},
         {9, 10}},
        {"the scroll over the sample's start in Russian, no quest yet: the camp's name left out",
         {1309, 37, 281, 300},
         {{{1337, 258, 32, 32}, 102, 18},
          {{1584, 18, 32, 32}, 133, 18},
          {{1352, 93, 32, 32}, 171, 18},
          {{1430, 195, 32, 32}, 152, 18},
          {{1547, 190, 32, 32}, 124, 18},
          {{1524, 126, 32, 32}, 64, 18},
          {{1415, 30, 32, 32}, 138, 18},
          {{1389, 192, 32, 32}, 209, 18},
          {{1367, 300, 32, 32}, 144, 18},
          {{1304, 300, 32, 32}, 120, 18},
          {{1349, 251, 22, 22}, 183, 18}},
         {7, 9, 10},
         {1309, 37, 281, 281}},
        {"the same, the opening quest marking the keep and the camp: the camp named, the market left out",
         {1309, 37, 281, 300},
         {{{1337, 258, 32, 32}, 102, 18},
          {{1584, 18, 32, 32}, 133, 18, MiniMapClaimQuest},
          {{1352, 93, 32, 32}, 171, 18},
          {{1430, 195, 32, 32}, 152, 18},
          {{1547, 190, 32, 32}, 124, 18},
          {{1524, 126, 32, 32}, 64, 18},
          {{1415, 30, 32, 32}, 138, 18},
          {{1389, 192, 32, 32}, 209, 18, MiniMapClaimQuest},
          {{1367, 300, 32, 32}, 144, 18},
          {{1304, 300, 32, 32}, 120, 18},
          {{1349, 251, 22, 22}, 183, 18}},
         {4, 9, 10},
         {1309, 37, 281, 281}},
        {"an army in a town, one free place for a name: the later name claimed, it keeps the place",
         {0, 0, 300, 300},
         {{{100, 100, 20, 20}, 150, 14},
          {{100, 100, 20, 20}, 150, 14, MiniMapClaimQuest},
          {{0, 0, 300, 101}, 0, 0},
          {{0, 119, 300, 181}, 0, 0},
          {{0, 101, 100, 18}, 0, 0}},
         {0}},
        {"the same, both claimed, the first by a tracked quest: the tracked one's name first",
         {0, 0, 300, 300},
         {{{100, 100, 20, 20}, 150, 14, MiniMapClaimTracked},
          {{100, 100, 20, 20}, 150, 14, MiniMapClaimQuest},
          {{0, 0, 300, 101}, 0, 0},
          {{0, 119, 300, 181}, 0, 0},
          {{0, 101, 100, 18}, 0, 0}},
         {1}},
    };
    for (const auto& c : cases) {
        std::vector<TMiniMapNamePlace> places;
        for (const TShown& shown : c.Shown) {
            places.push_back(MiniMapNamePlaceFor(shown.Icon, shown.LabelWidth, shown.LabelHeight));
            places.back().Claim = shown.Claim;
        }
        const std::vector<TMiniMapBox> names =
            LayOutMiniMapNames(places, c.Area, c.Land.Width > 0 ? c.Land : c.Area);
        ASSERT_EQ(names.size(), places.size()) << c.What;
        for (size_t k = 0; k < names.size(); k++) {
            if (c.Shown[k].LabelWidth == 0)
                continue; // an icon without a name
            const bool leftOut = std::find(c.LeftOut.begin(), c.LeftOut.end(), k) != c.LeftOut.end();
            EXPECT_EQ(names[k].Width == 0 && names[k].Height == 0, leftOut) << c.What << ": name " << k;
        }
        // Each drawn text grown by half the strip on every side: two that
        // still share no pixel stand at least the strip apart.
        const auto drawn = [&](size_t k) {
            constexpr int32_t grow = MiniMapNameSpacing / 2;
            return TMiniMapBox{names[k].X - grow, names[k].Y - grow, c.Shown[k].LabelWidth + 1 + 2 * grow,
                               c.Shown[k].LabelHeight + 1 + 2 * grow};
        };
        for (size_t k = 0; k < names.size(); k++)
            for (size_t other = k + 1; other < names.size(); other++)
                if (names[k].Width > 0 && names[other].Width > 0) {
                    EXPECT_FALSE(MiniMapBoxesOverlap(drawn(k), drawn(other)))
                        << c.What << ": name " << k << " at " << names[k].X << "," << names[k].Y << " and name "
                        << other << " at " << names[other].X << "," << names[other].Y;
                }
    }
    // A nameless icon takes no room for a name.
    const TMiniMapNamePlace bare = MiniMapNamePlaceFor({10, 10, 22, 22}, 0, 0);
    EXPECT_EQ(bare.Width, 0);
    EXPECT_EQ(bare.Height, 0);
    EXPECT_EQ(bare.Gap, 15);
}

// A name whose icon stands at the area's bottom edge, with icons above it
// and on its right: every place beside, under or over the icon is cut by the
// edge or covers an icon, but pulled up inside the area the place on the
// right is free, and the name goes there, whole and covering nothing.
TEST(MiniMapNames, AtTheEdgeANameIsPulledInsideWhereThatIsFree)
{
    const TMiniMapBox area{0, 0, 300, 300};
    const std::vector<TMiniMapNamePlace> places = {
        {{160, 262, 22, 22}, 15, 0, 0},   // an army on the right, a little up
        {{70, 250, 22, 22}, 15, 0, 0},    // and one over the tavern
        {{20, 280, 32, 32}, 20, 118, 14}, // the tavern, its centre 4 above the edge
    };
    const std::vector<TMiniMapBox> names = LayOutMiniMapNames(places, area);
    ASSERT_EQ(names.size(), places.size());
    const TMiniMapBox& name = names[2];
    EXPECT_EQ(name.X, 56) << "right of the icon";
    EXPECT_EQ(name.Y, 286) << "its foot on the edge";
    for (const TMiniMapNamePlace& other : places)
        EXPECT_FALSE(MiniMapBoxesOverlap(name, other.Icon));
}

// The map scroll's lower roll lies over the foot of the view: the land box
// stops above it, whether or not the paper's margin is in view, and a name
// beside an icon at the foot goes where the roll leaves it showing.
TEST_F(MiniMapTest, TheLandStopsAboveTheRowsTheFrameCovers)
{
    const struct {
        const char* What;
        int32_t ViewSize, Origin, Covered;
        TMiniMapBox Land;
        int32_t NameY; // of a name beside an icon at the view's foot
    } cases[] = {
        {"the whole texture: inside the paper's margin", 512, 0, 0, {115, 65, 270, 270}, 321},
        {"the whole texture, the roll over the margin", 512, 0, 19, {115, 65, 270, 266}, 307},
        {"zoomed in, no margin in view", 128, 192, 0, {100, 50, 300, 300}, 321},
        {"zoomed in, the roll over the foot", 128, 192, 19, {100, 50, 300, 281}, 307},
    };
    for (const auto& c : cases) {
        MiniMapState.ViewSize = c.ViewSize;
        MiniMapState.OriginX = MiniMapState.OriginY = c.Origin;
        MiniMapState.CoveredBelow = c.Covered;
        const TMiniMapBox land = MiniMapLandBox();
        EXPECT_EQ(land.X, c.Land.X) << c.What;
        EXPECT_EQ(land.Y, c.Land.Y) << c.What;
        EXPECT_EQ(land.Width, c.Land.Width) << c.What;
        EXPECT_EQ(land.Height, c.Land.Height) << c.What;
        const TMiniMapBox area{MiniMapState.View.X, MiniMapState.View.Y, MiniMapState.View.Width, MiniMapState.View.Height};
        const std::vector<TMiniMapBox> names = LayOutMiniMapNames({{{120, 312, 32, 32}, 20, 118, 14}}, area, land);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].Y, c.NameY) << c.What;
    }
    // Placed again (the journal takes the view for itself), nothing covers it.
    PlaceMiniMap(100, 50, 300, 300, true);
    EXPECT_EQ(MiniMapState.CoveredBelow, 0);
}

// White names over the paper's faded margin hardly read: across, the names
// keep to the land (the whole view when it shows no margin); down, the whole
// view is theirs, as before.
TEST_F(MiniMapTest, NamesKeepToTheLandAcrossTheView)
{
    const struct {
        const char* What;
        int32_t ViewSize, Origin;
        TMiniMapBox Area;
    } cases[] = {
        {"the whole texture: the margin at both sides", 512, 0, {115, 50, 270, 300}},
        {"zoomed in, no margin in view", 128, 192, {100, 50, 300, 300}},
    };
    for (const auto& c : cases) {
        MiniMapState.ViewSize = c.ViewSize;
        MiniMapState.OriginX = MiniMapState.OriginY = c.Origin;
        const TMiniMapBox area = MiniMapNameArea();
        EXPECT_EQ(area.X, c.Area.X) << c.What;
        EXPECT_EQ(area.Y, c.Area.Y) << c.What;
        EXPECT_EQ(area.Width, c.Area.Width) << c.What;
        EXPECT_EQ(area.Height, c.Area.Height) << c.What;
    }
}

// Long names where icons stand close: a name takes a free place up to two
// lines off its icon; where every place that near lies mostly over other
// icons, it is left out rather than put three or four lines off, where it
// would read as the name of whatever stands nearer (on the journal's map at
// 1280 x 1024, the tavern's name four lines over the town and its army).
TEST(MiniMapNames, ACrowdedNameStaysNearItsIconOrIsLeftOut)
{
    const TMiniMapBox area{0, 0, 300, 300};
    const TMiniMapNamePlace camp{{100, 140, 20, 20}, 14, 180, 14};
    const struct {
        const char* What;
        TMiniMapBox Block; // icons across the whole view
        bool LeftOut;
        int32_t Y; // of the name when drawn
    } cases[] = {
        {"icons from a line and a half above the icon to one below: two lines lower", {0, 125, 300, 43}, false, 171},
        {"icons from two lines above the icon to two below: left out", {0, 104, 300, 86}, true, 0},
    };
    for (const auto& c : cases) {
        const std::vector<TMiniMapBox> names = LayOutMiniMapNames({{c.Block, 15, 0, 0}, camp}, area);
        ASSERT_EQ(names.size(), 2u) << c.What;
        const TMiniMapBox& name = names.back();
        EXPECT_EQ(name.Width == 0 && name.Height == 0, c.LeftOut) << c.What << ": " << name.X << "," << name.Y;
        if (c.LeftOut)
            continue;
        EXPECT_EQ(name.Y, c.Y) << c.What;
        EXPECT_FALSE(MiniMapBoxesOverlap(name, c.Block)) << c.What;
    }
}

// The paper fades the land out at the map's edges: a name whose place
// beside its icon reaches onto that margin goes where it lies on the land,
// when such a place is free, and stays where it is when none is.
TEST(MiniMapNames, NamesKeepOffThePapersFadedMarginWhereAPlaceIsFree)
{
    const TMiniMapBox area{0, 0, 300, 300}, land{15, 15, 270, 270};
    // The tavern's icon near the bottom: right of it, centred, its name
    // would reach 8 pixels onto the margin.
    const TMiniMapNamePlace tavern{{20, 270, 32, 32}, 20, 118, 14};
    const struct {
        const char* What;
        std::vector<TMiniMapNamePlace> Places;
        TMiniMapBox Land;
        TMiniMapBox Expected; // the last name's place
    } cases[] = {
        {"no margin: centred on the right", {tavern}, area, {56, 279, 118, 14}},
        {"on the margin centred: a line higher, on the land", {tavern}, land, {56, 265, 118, 14}},
        {"a line higher taken by an icon: pulled up onto the land on the right",
         {{{90, 258, 22, 12}, 15, 0, 0}, tavern},
         land,
         {56, 271, 118, 14}},
        {"nothing free on the land: of the free places, the one least on the margin",
         {{{60, 250, 200, 29}, 15, 0, 0}, tavern},
         land,
         {56, 279, 118, 14}},
    };
    for (const auto& c : cases) {
        const std::vector<TMiniMapBox> names = LayOutMiniMapNames(c.Places, area, c.Land);
        ASSERT_EQ(names.size(), c.Places.size()) << c.What;
        EXPECT_EQ(names.back().X, c.Expected.X) << c.What;
        EXPECT_EQ(names.back().Y, c.Expected.Y) << c.What;
    }
}

} // namespace

// A light name reads on the dark land with its shadow one pixel right and
// down; where the name reaches onto the paper's light margin (a tavern's
// name in a crowded corner of the map, with no free place on the land),
// that shadow alone leaves it washed out, and its dark copy is drawn a
// pixel right and a pixel down as well, a dark edge under every stroke;
// never over the name itself or above or left of it, where it would fill
// the small letters' holes.
TEST(MiniMapNames, ANameOnThePapersMarginGetsAWiderShadow)
{
    const TMiniMapBox land{15, 15, 270, 270};
    const struct {
        const char* What;
        TMiniMapBox Name;
        bool Widened;
    } cases[] = {
        {"on the land", {56, 200, 118, 14}, false},
        {"its foot on the land's last row", {56, 271, 118, 14}, false},
        {"a row onto the margin below", {56, 272, 118, 14}, true},
        {"wholly on the margin below", {56, 286, 118, 14}, true},
        {"a column onto the margin at the left", {14, 200, 118, 14}, true},
        {"left out", {56, 286, 0, 0}, false},
    };
    for (const auto& c : cases) {
        TMiniMapOffset offsets[3]{};
        const int32_t count = MiniMapNameShadowOffsets(c.Name, land, offsets);
        std::set<std::pair<int32_t, int32_t>> shadow;
        for (int32_t k = 0; k < count; k++)
            shadow.insert({offsets[k].X, offsets[k].Y});
        const std::set<std::pair<int32_t, int32_t>> expected =
            c.Widened ? std::set<std::pair<int32_t, int32_t>>{{1, 1}, {1, 0}, {0, 1}}
                      : std::set<std::pair<int32_t, int32_t>>{{1, 1}};
        EXPECT_EQ(count, static_cast<int32_t>(expected.size())) << c.What;
        EXPECT_EQ(shadow, expected) << c.What;
    }
}
