/*
 * Checks the terrain model built from the map's cells, the height lookup along bridge decks and
 * the saved camera view. The terrain tests write heights and ground weights into the global map,
 * call BuildTerrainModel and read the result through TerrainVertex, so a changed cell shows only
 * after another build. The bridge tests place a building with two mesh parts in a recording
 * renderer and ask for points on its deck. Map, vertices, camera and worker count are globals that
 * outlive a test, so cleaning up matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/map/Landscape_SceneHooks.h"
#include "scenes/terrain/Landscape_Terrain.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// A flat 12-cell map of GrassFlat; the rock height out of reach.
void MakeMap(int32_t n = 12)
{
    AllocateMapGrids();
    ResetScenarioTables();
    MapInit.MapSizeMinus1 = n;
    // Cell heights count hundredths of a unit, so the rock height at level 1000 would be 100000,
    // more than an int16_t height can hold. The rock rule stays off until a test lowers the level.
    MapInit.WaterLevel = 1000;
    for (int32_t x = 0; x <= n; x++)
        for (int32_t z = 0; z <= n; z++) {
            TMapCell& cell = MapCell(x, z);
            cell = TMapCell{};
            cell.TerrainClass = 2;
            cell.SecondHeight = -1000;
            cell.KindWeights[6] = 100;
        }
}

// Replaces the ground mix of a cell. Kinds 1 to 16 are cleared first, so the weight 100 that
// MakeMap gave kind 6 does not linger; an empty list leaves them all at zero.
void Weights(int32_t x, int32_t z, std::initializer_list<std::pair<int, int>> weights)
{
    for (int k = 1; k <= 16; k++)
        MapCell(x, z).KindWeights[k] = 0;
    for (const auto& [kind, weight] : weights)
        MapCell(x, z).KindWeights[kind] = static_cast<uint8_t>(weight);
}

// Gives each test a fresh flat map. The tests call BuildTerrainModel themselves, once their cells
// are written.
class LandscapeTerrainTest : public ::testing::Test {
protected:
    void SetUp() override { MakeMap(); }
    void TearDown() override { ResetScenarioTables(); }
};

TEST_F(LandscapeTerrainTest, LayerKeysOfThePresentLayers)
{
    Weights(3, 3, {});                                   // sand alone
    Weights(4, 4, {{6, 50}, {12, 50}});                  // two layers, 12 first
    Weights(8, 8, {{5, 25}, {6, 25}, {7, 25}, {9, 25}}); // the three lowest kinds
    BuildTerrainModel();
    // The key packs up to three kinds as base-17 digits, the highest kind in the lowest digit: 12
    // and 6 give 12 + 102 = 114. Of 5, 6, 7 and 9 the 9 is dropped, which leaves 7 + 102 + 1445 =
    // 1554. A cell without weights reads as kind 1.
    struct {
        int32_t R, C;
        int32_t Key;
    } const cases[] = {{3, 3, 1}, {4, 4, 12 + 17 * 6}, {8, 8, 7 + 17 * 6 + 289 * 5}, {0, 0, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(TerrainVertex(c.R, c.C).LayerKey, c.Key) << c.R << " " << c.C;
}

TEST_F(LandscapeTerrainTest, FacetsOnRidgesAndHighRock)
{
    // Neighbours of (6, 6) in circular order, from (7, 6) round to (7, 5).
    struct {
        const char* What;
        int16_t Self;
        int16_t Around[8];
        int Swamp;
        uint8_t Facet;
    } const cases[] = {
        {"a peak", 1000, {900, 500, 500, 500, 0, 500, 500, 500}, 0, 1},
        {"a peak in a swamp", 1000, {900, 500, 500, 500, 0, 500, 500, 500}, 30, 0},
        {"a peak on a wet meadow", 1000, {900, 500, 500, 500, 0, 500, 500, 500}, 29, 1},
        {"one arc above the vertex", 600, {900, 700, 700, 700, 0, 500, 500, 500}, 0, 0},
        {"high and low side by side", 1000, {900, 500, 0, 500, 500, 500, 500, 500}, 0, 0},
        {"arcs just 5 below", 1000, {1000, 995, 995, 995, 0, 995, 995, 995}, 0, 0},
        {"arcs 6 below", 1000, {1000, 994, 994, 994, 0, 994, 994, 994}, 0, 1},
    };
    const int8_t around[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        MakeMap();
        MapCell(6, 6).Height = c.Self;
        Weights(6, 6, {{3, c.Swamp}, {6, 100 - c.Swamp}});
        for (int k = 0; k < 8; k++)
            MapCell(6 + around[k][0], 6 + around[k][1]).Height = c.Around[k];
        BuildTerrainModel();
        EXPECT_EQ(int(TerrainVertex(6, 6).Facet), int(c.Facet));
    }
}

TEST_F(LandscapeTerrainTest, RockFacetsAboveTheRockHeight)
{
    MapInit.WaterLevel = 5;
    // Above the rock height, 500 here, a facet needs height plus both coordinates to be divisible
    // by 10. (2, 8) sums to 510 and (10, 10) to 1020, so it is only the height of the one and the
    // swamp of the other that turn them down.
    struct {
        int32_t R, C;
        int16_t Height;
        int Swamp;
        uint8_t Facet;
    } const cases[] = {
        {4, 6, 1000, 0, 1},    // (1000 + 10) mod 10 = 0
        {8, 3, 1000, 0, 0},    // 1011
        {10, 10, 1000, 40, 0}, // too wet
        {2, 8, 500, 0, 0},     // at the rock height, not above
        {0, 0, 1000, 0, 1},    // the border takes rock facets too
    };
    for (const auto& c : cases) {
        MapCell(c.R, c.C).Height = c.Height;
        Weights(c.R, c.C, {{3, c.Swamp}, {6, 100 - c.Swamp}});
    }
    BuildTerrainModel();
    for (const auto& c : cases)
        EXPECT_EQ(int(TerrainVertex(c.R, c.C).Facet), int(c.Facet)) << c.R << " " << c.C;
}

TEST_F(LandscapeTerrainTest, NormalsSumTheTrianglesAroundEachVertex)
{
    BuildTerrainModel();
    // A flat map splits every cell the same way: corners take one or two
    // triangles, inner vertices six.
    struct {
        // Up equals the number of triangles at the vertex, because the normal is a sum of unit
        // normals that is not scaled back to length 1. One triangle at (0, 0) and two at (12, 0)
        // mean that a cell's diagonal joins (x + 1, z) and (x, z + 1).
        int32_t R, C;
        float Up;
    } const flat[] = {{0, 0, 1}, {12, 0, 2}, {0, 12, 2}, {12, 12, 1}, {5, 5, 6}, {0, 5, 3}};
    for (const auto& c : flat) {
        const TVec3& n = TerrainVertex(c.R, c.C).Normal;
        EXPECT_NEAR(n.x, 0, 1e-6) << c.R << " " << c.C;
        EXPECT_NEAR(n.y, c.Up, 1e-5) << c.R << " " << c.C;
        EXPECT_NEAR(n.z, 0, 1e-6) << c.R << " " << c.C;
    }

    // A slope rising along x by 0.1 a unit: every triangle leans back.
    MakeMap();
    for (int32_t x = 0; x <= 12; x++)
        for (int32_t z = 0; z <= 12; z++)
            MapCell(x, z).Height = static_cast<int16_t>(10 * x);
    BuildTerrainModel();
    // A rise of 0.1 over 1 gives the direction (-0.1, 1, 0) of length sqrt(1.01); six such unit
    // normals sum to about (-0.597, 5.97, 0).
    const float k = 1 / std::sqrt(1.01f);
    const TVec3& n = TerrainVertex(5, 5).Normal;
    EXPECT_NEAR(n.x, -0.1f * k * 6, 1e-4);
    EXPECT_NEAR(n.y, k * 6, 1e-4);
    EXPECT_NEAR(n.z, 0, 1e-5);

    // Bumpy ground: every normal still faces up.
    MakeMap();
    // Heights run from 0 to 640, and neighbours along x differ by 120 or 560. A triangle wound the
    // wrong way would pull the sum down.
    for (int32_t x = 0; x <= 12; x++)
        for (int32_t z = 0; z <= 12; z++)
            MapCell(x, z).Height = static_cast<int16_t>(((x * 37 + z * 91) % 17) * 40);
    BuildTerrainModel();
    for (int32_t x = 0; x <= 12; x++)
        for (int32_t z = 0; z <= 12; z++)
            EXPECT_GT(TerrainVertex(x, z).Normal.y, 0) << x << " " << z;
}

// A 150-cell map of rough hills, swamps, mixed ground kinds and, once, a
// sunken trench (cells below the clamp height, which the ridge test reads as
// they were), built with the fields split among 1,
// 2, 3 and 7 workers: every vertex comes out the same to the byte, and a
// second build gives the same normals (nothing adds up across builds).
TEST(LandscapeTerrainWorkers, AnySplitOfTheRowsGivesTheSameBytes)
{
    // Makes 151 rows, which divide evenly by none of 2, 3 and 7, so the workers' shares cannot all
    // be equal.
    constexpr int32_t n = 150;
    for (const bool trench : {true, false}) {
        // Writes the whole map again from one seed, so every worker count starts from the same
        // cells, whatever the build before did to them.
        auto make = [trench] {
            MakeMap(n);
            MapInit.WaterLevel = 2;
            SetRandomSeed(4242);
            for (int32_t x = 0; x <= n; x++)
                for (int32_t z = 0; z <= n; z++) {
                    TMapCell& cell = MapCell(x, z);
                    cell.Height = static_cast<int16_t>(300 * std::sin(x * 0.21) * std::cos(z * 0.17) + RandomInt(120));
                    if (trench && x == 40)
                        cell.Height = -900;
                    cell.TerrainClass = static_cast<uint8_t>(2 + RandomInt(11));
                    for (int k = 1; k <= 16; k++)
                        cell.KindWeights[k] = 0;
                    for (int i = 0; i < 1 + RandomInt(4); i++)
                        cell.KindWeights[1 + RandomInt(16)] = static_cast<uint8_t>(10 + RandomInt(60));
                }
        };
        auto built = [&](int32_t workers) {
            make();
            SetTerrainFieldWorkers(workers);
            BuildTerrainModel();
            std::vector<uint8_t> bytes(TerrainVertices.size() * sizeof(TTerrainVertex));
            std::memcpy(bytes.data(), TerrainVertices.data(), bytes.size());
            return bytes;
        };
        const std::vector<uint8_t> serial = built(1);
        int facets = 0;
        for (int32_t x = 0; x <= n; x++)
            for (int32_t z = 0; z <= n; z++)
                facets += TerrainVertex(x, z).Facet;
        EXPECT_GT(facets, 0); // the facet rules have something to mark
        for (const int32_t workers : {2, 3, 7})
            EXPECT_TRUE(built(workers) == serial) << workers << " workers, trench " << trench;
        // The vertices still come from the build with 7 workers. The next build follows without
        // make(), so normals added to the old ones instead of started from zero would come out
        // doubled.
        std::vector<TVec3> normals;
        for (const TTerrainVertex& vertex : TerrainVertices)
            normals.push_back(vertex.Normal);
        BuildTerrainModel();
        for (size_t i = 0; i < normals.size(); i++)
            ASSERT_EQ(std::memcmp(&normals[i], &TerrainVertices[i].Normal, sizeof(TVec3)), 0) << "vertex " << i;
    }
    // The worker count is a global setting, and this test has no fixture to put it or the tables
    // back.
    SetTerrainFieldWorkers(0);
    ResetScenarioTables();
}

TEST(DeckHeight, BetweenTheNearestVerticesAlongTheDeck)
{
    // Deck vertices (x, y, z).
    const float deck[] = {0, 1, -2, 0, 3, 2, 0, 5, 4, 0, 9, 4};
    // Z 0 lies halfway between z -2 and 2, so the height is halfway between 1 and 3. Outside the
    // deck the height of its end holds; at z 7 that is 5, from the first of the two vertices at z
    // 4, not 9. Only an empty deck has no height.
    struct {
        const char* What;
        size_t Count;
        float Z;
        bool Found;
        float Height;
    } const cases[] = {
        {"between two", 4, 0, true, 2},
        {"at a vertex", 4, 2, true, 3},
        {"two at one z, the first wins", 4, 4, true, 5},
        {"past the end", 4, 7, true, 5},
        {"before the start", 4, -5, true, 1},
        {"one vertex", 1, 3, true, 1},
        {"none", 0, 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        float height = -1;
        EXPECT_EQ(DeckHeightAt(deck, c.Count, 3, c.Z, height), c.Found);
        if (c.Found) {
            EXPECT_FLOAT_EQ(height, c.Height);
        }
    }
}

// A bridge over (6, 2..10): its deck part a ramp up to 2 units in its
// middle, placed in the map scene of a recording renderer.
class BridgeTest : public TRecordingRenderTest {
protected:
    void SetUp() override
    {
        TRecordingRenderTest::SetUp();
        MainRender = Render.get();
        // MakeMap empties the cells, so the raised one is written after it. A height of 50 puts
        // the ground there at 0.5 units.
        MakeMap();
        MapCell(6, 6).Height = 50;
        DefBuildingScale = 1;
        Render->Scene_Add("MAP");
        Bridge = ++MapBuildings.Count;
        MapBuildings[Bridge] = TMapBuilding{};
        MapBuildings[Bridge].Model = static_cast<int32_t>(TBuildingModel::Bridge);
        MapBuildings[Bridge].Pos[0] = 6;
        MapBuildings[Bridge].Pos[2] = 6;
        // World z is 6 + 2 * local z, so the part's -2 to 2 spans 2 to 10 and its crest of 1
        // stands at 2.
        MapBuildings[Bridge].Scale = 2;
        BuildingInstances.assign(static_cast<size_t>(Bridge) + 1, {});
        // The rail is lifted by 9, so a lookup on the wrong part would give 2 * 10 = 20 at the
        // crest instead of 2.
        BuildingInstances[static_cast<size_t>(Bridge)] = {Part("Bridge_Rail", 9), Part("Bridge_Enter", 0)};
        BuildTerrainModel();
    }
    void TearDown() override
    {
        BuildingInstances.clear();
        DefBuildingScale = 0;
        ResetScenarioTables();
        MainRender = nullptr;
        TRecordingRenderTest::TearDown();
    }
    // A part whose vertices (local x, y, z) climb from z -2 to 0 and fall
    // to z 2, raised by lift.
    int32_t Part(const std::string& name, float lift)
    {
        const int32_t slot = Render->Mesh_Add(MESH_TEXTURED, name, 1);
        T3D_Mesh* mesh = Render->Mesh_Get(slot);
        const float positions[] = {0, lift, -2, 0, 1 + lift, 0, 0, lift, 2};
        mesh->VertexStride = 24;
        mesh->Vertices.assign(3 * 24, 0);
        for (int v = 0; v < 3; v++)
            std::memcpy(mesh->Vertices.data() + 24 * v, positions + 3 * v, 12);
        return Render->Scene_Find("MAP")->AddMesh(slot, name);
    }
    int32_t Bridge = 0;
};

TEST_F(BridgeTest, PointsStandOnTheLastGatePart)
{
    // Half-way up, z 4 is local z -1 with height 0.5, which the scale doubles to 1. A point
    // already above the deck keeps its own y, here 3 over a deck at 2.
    struct {
        const char* What;
        TVec3 Position;
        float Y;
    } const cases[] = {
        {"the deck's crest", {6, 0, 6}, 2},
        {"half-way up", {6, 0, 4}, 1},
        {"a deck below the point", {6, 3, 6}, 3},
        {"past the deck's end", {6, 0, 12}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TVec3 point;
        GetBridgeSurfacePoint(c.Position, Bridge, point);
        EXPECT_FLOAT_EQ(point.y, c.Y);
        EXPECT_EQ(point.x, c.Position.x);
        EXPECT_EQ(point.z, c.Position.z);
    }
    // No deck without a bridge's model or a scale.
    TVec3 point;
    MapBuildings[Bridge].Model = static_cast<int32_t>(TBuildingModel::Fort);
    GetBridgeSurfacePoint({6, 0, 6}, Bridge, point);
    EXPECT_EQ(point.y, 0);
    MapBuildings[Bridge].Model = static_cast<int32_t>(TBuildingModel::Bridge);
    DefBuildingScale = 0;
    GetBridgeSurfacePoint({6, 0, 6}, Bridge, point);
    EXPECT_EQ(point.y, 0);
}

TEST_F(BridgeTest, TerrainPointStandsOnTheBridgeThatCoversIt)
{
    TVec3 point;
    GetTerrainPoint({6, 0, 6}, true, point);
    EXPECT_FLOAT_EQ(point.y, 0.5f); // no cover yet: the ground
    // Cover holds the number of the building over the vertex, 0 for none. GetTerrainPoint takes
    // the bridge into account only once its number stands here.
    TerrainVertex(6, 6).Cover = static_cast<uint16_t>(Bridge);
    GetTerrainPoint({6, 0, 6}, true, point);
    EXPECT_FLOAT_EQ(point.y, 2);
    TerrainVertex(6, 6).Cover = 0;
}

TEST(MapSceneHooks, SavedViewIsTheCameraRecordsFirstThirteenValues)
{
    MapCamera = TMapCamera{};
    MapCamera.Eye = {1, 2, 3};
    MapCamera.ViewOffset = {-4, -5, -6};
    MapCamera.Target = {4, 5, 6};
    MapCamera.Distance = 700;
    MapCamera.Yaw = 0.25f;
    MapCamera.Pitch = 1.1f;
    MapCamera.FieldOfView = 0.7f;
    MapCamera.ViewWidth = 640;
    TMapSceneHooks hooks;
    // Three vectors fill slots 0 to 8, then come Distance at 9, Yaw, Pitch and FieldOfView at 12.
    // The integer slots carry the bits of floats, hence the memcpy to read them.
    int32_t view[13];
    hooks.GetMapView(view);
    float distance;
    std::memcpy(&distance, &view[9], 4);
    EXPECT_EQ(distance, 700);
    float fov;
    std::memcpy(&fov, &view[12], 4);
    EXPECT_EQ(fov, 0.7f);

    // With the camera emptied, the values checked below can come only from the saved view. A width
    // of 800 instead of the earlier 640 shows that the copy stops before ViewWidth.
    MapCamera = TMapCamera{};
    MapCamera.ViewWidth = 800;
    hooks.SetMapView(view);
    EXPECT_EQ(MapCamera.ViewOffset.y, -5);
    EXPECT_EQ(MapCamera.Pitch, 1.1f);
    EXPECT_EQ(MapCamera.ViewWidth, 800); // the rest of the record stays
}

} // namespace
