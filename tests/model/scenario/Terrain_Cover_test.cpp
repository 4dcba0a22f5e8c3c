// The cover update read through a cover source: what the drawn footprints
// of buildings, gates, bridges and objects do to the walk costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "model/scenario/MapPickIds.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/scenario/Terrain.h"
#include "tests/support/ShuffledJobs.h"
#include "tests/support/TestSupport.h"

namespace {

// A source whose texels and decks the test sets: texels by vertex, four
// each, 0 where none were set.
class TTestCover : public TTerrainCoverSource {
public:
    // An unset vertex reads as four zeros. The lookup uses find, which adds no entry, so reading
    // leaves the map as the test filled it, whatever order the update's jobs ask in.
    void VertexTexels(int32_t r, int32_t c, uint16_t texels[4]) override
    {
        const auto found = Texels.find({r, c});
        for (int i = 0; i < 4; i++)
            texels[i] = found != Texels.end() ? found->second[i] : 0;
    }
    void BridgeSurfacePoint(const TVec3& p, int32_t b, TVec3& out) override
    {
        (void)b;
        // The deck lies DeckRise above the point asked about, so a rise of 0 gives a deck level
        // with the ground.
        out = p;
        out.y += DeckRise;
    }
    // Building numbers start at 1 here, so the default of 0 lets no building be passed.
    bool BuildingPassable(int32_t b) override { return b == PassableBuilding; }

    std::map<std::pair<int32_t, int32_t>, std::array<uint16_t, 4>> Texels;
    float DeckRise = 0;
    int32_t PassableBuilding = 0;
};

class TerrainCoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the grids must exist before FlatCells writes cells, the tables must
        // be empty before buildings are numbered, and the terrain model is built last, from the
        // finished cells.
        AllocateMapGrids();
        ResetScenarioTables();
        FlatCells(12);
        // The cases below write building numbers as literals, so this order must stay: Named is 1,
        // Unnamed 2 and Bridge 3.
        Named = AddBuilding(TBuildingModel::Fort, u"Keep");
        Unnamed = AddBuilding(TBuildingModel::Fort, u"");
        Bridge = AddBuilding(TBuildingModel::Bridge, u"");
        HeadlessBuildTerrainModel();
    }
    // The tables are global and would carry buildings, plants and objects into the next test. The
    // map size and cells are not restored here; SetUp writes them afresh.
    void TearDown() override { ResetScenarioTables(); }
    // A flat land map of GrassFlat: cost 5 everywhere.
    static void FlatCells(int32_t n)
    {
        // The size is the last index, not the count: 12 gives 13 vertices a side, hence the
        // inclusive loops.
        MapInit.MapSizeMinus1 = n;
        for (int32_t x = 0; x <= n; x++)
            for (int32_t z = 0; z <= n; z++) {
                TMapCell& cell = MapCell(x, z);
                cell = TMapCell{};
                cell.TerrainClass = 2;
                cell.SecondHeight = -1000;
                cell.KindWeights[6] = 100;
            }
    }
    int32_t AddBuilding(TBuildingModel model, const char16_t* name)
    {
        // Incrementing first leaves entry 0 unused, so 0 can mean no building.
        const int32_t b = ++MapBuildings.Count;
        MapBuildings[b] = TMapBuilding{};
        MapBuildings[b].Model = static_cast<int32_t>(model);
        BuildingTexts[b].Name = name;
        return b;
    }
    int32_t Named = 0, Unnamed = 0, Bridge = 0;
};

uint16_t Gate(int32_t b)
{
    return static_cast<uint16_t>(BuildingEnterPickId(b));
}

TEST_F(TerrainCoverTest, FootprintsGatesBridgesAndObjects)
{
    // Cost 0 means blocked, 5 is bare ground, 7 a passable footprint and 4 a raised deck. One wall
    // texel among three gate texels blocks the vertex, while two gate texels beside two empty ones
    // leave it as ground. Covered is checked apart from the cost because an object's corner blocks
    // without setting Cover.
    struct {
        const char* What;
        std::array<uint16_t, 4> Texels;
        float DeckRise;
        bool Passable;
        uint8_t Cost;
        bool Covered;
    } const cases[] = {
        {"nothing drawn", {0, 0, 0, 0}, 0, false, 5, false},
        {"a building's wall", {1, 1, 1, 1}, 0, false, 0, true},
        {"its gate", {Gate(1), Gate(1), Gate(1), Gate(1)}, 0, false, 7, true},
        {"the gate's edge", {Gate(1), 1, Gate(1), Gate(1)}, 0, false, 0, true},
        {"half a gate", {Gate(1), Gate(1), 0, 0}, 0, false, 5, false},
        {"a wall one may pass", {1, 1, 1, 1}, 0, true, 7, true},
        {"an unnamed building", {Gate(2), Gate(2), Gate(2), Gate(2)}, 0, false, 0, true},
        {"a bridge's deck", {Gate(3), Gate(3), Gate(3), Gate(3)}, 1, false, 4, true},
        {"a deck level with the ground", {Gate(3), Gate(3), Gate(3), Gate(3)}, 0, false, 5, false},
        {"a bridge's rail", {3, 3, 3, 3}, 1, false, 0, true},
        {"an object's corner", {0, 0, 3005, 0}, 0, false, 0, false},
        {"a number past the buildings", {900, 900, 900, 900}, 0, false, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTestCover cover;
        cover.Texels[{6, 6}] = c.Texels;
        cover.DeckRise = c.DeckRise;
        cover.PassableBuilding = c.Passable ? 1 : 0;
        // All cases share one map, so each update must also drop what the last one left: "half a
        // gate" expects bare ground right after a blocked, covered vertex.
        UpdateMapChunksFrom({}, cover);
        EXPECT_EQ(int(TerrainVertex(6, 6).Cost), c.Cost);
        EXPECT_EQ(TerrainVertex(6, 6).Cover != 0, c.Covered);
        EXPECT_EQ(int(TerrainVertex(6, 7).Cost), 5); // the neighbour untouched
    }
}

TEST_F(TerrainCoverTest, UnreadableSourceLeavesEveryVertexUncovered)
{
    class TBroken : public TTestCover {
        bool Begin() override { return false; }
    } broken;
    // These texels would block the vertex if they were read, so the cost of 5 below shows that a
    // false Begin keeps them out.
    broken.Texels[{6, 6}] = {1, 1, 1, 1};
    TMapObject& object = MapObjects[++MapObjects.Count];
    object = TMapObject{};
    object.Pos[0] = 3;
    object.Pos[2] = 3;
    object.ModelGroup = 1;
    UpdateMapChunksFrom({}, broken);
    EXPECT_EQ(int(TerrainVertex(6, 6).Cost), 5);
    EXPECT_EQ(int(TerrainVertex(6, 6).Cover), 0);
    EXPECT_EQ(int(TerrainVertex(3, 3).Cost), 0); // an object's anchor without cover still blocks
}

// The whole map's costs in bands of rows (the loading worker's path grid
// build) against one pass: plants of every kind crowd the bands' edges, their
// rings overlapping (a vertex's raises are capped, so their order counts),
// with walls, gates, a bridge and objects drawn across the edges.
TEST_F(TerrainCoverTest, CostsBuiltInBandsAreTheCostsOfOnePass)
{
    constexpr int32_t n = 40;
    FlatCells(n);
    // Every other cell of another ground, so the ground's own costs differ.
    for (int32_t x = 0; x <= n; x++)
        for (int32_t z = (x + 1) % 2; z <= n; z += 2) {
            // The full weight moves from kind 6 to kind 1 where x + z is odd: row 0 starts at z =
            // 1, row 1 at z = 0.
            MapCell(x, z).KindWeights[6] = 0;
            MapCell(x, z).KindWeights[1] = 100;
        }
    // SetUp built the model for the 13-vertex map, so it is built again for the new size and
    // grounds.
    HeadlessBuildTerrainModel();
    // These rows must lie around the band edges; if the bands are cut elsewhere, move them too.
    const int32_t edgeRows[] = {13, 14, 15, 16, 17, 18, 30, 31, 32, 33};
    for (int32_t t = 0; t < 90; t++) {
        TMapTree& tree = MapTrees[++MapTrees.Count];
        tree = TMapTree{};
        tree.Pos[0] = static_cast<float>(edgeRows[t % 10]);
        // Columns run from 2 to 38. Plants sharing a row are ten steps apart, so t = 0 stands at
        // 13,2 and t = 10 at 13,35, and no two of the 90 share a vertex.
        tree.Pos[2] = static_cast<float>(2 + (t * 7) % 37);
        tree.Kind = 1 + t % 13;
    }
    TTestCover cover;
    cover.DeckRise = 1;
    // This makes the wall texels of row 15 passable, while the walls of building 2 in row 32 still
    // block.
    cover.PassableBuilding = Named;
    for (int32_t c = 4; c <= 36; c++) {
        cover.Texels[{15, c}] = {1, 1, 1, 1};
        cover.Texels[{16, c}] = c % 3 == 0 ? std::array<uint16_t, 4>{Gate(Named), Gate(Named), Gate(Named), Gate(Named)}
                                            : std::array<uint16_t, 4>{Gate(Bridge), Gate(Bridge), Gate(Bridge), Gate(Bridge)};
        cover.Texels[{32, c}] = c % 2 == 0 ? std::array<uint16_t, 4>{2, 2, 2, 2} : std::array<uint16_t, 4>{0, 0, 3005, 0};
    }
    for (int32_t o = 0; o < 6; o++) {
        TMapObject& object = MapObjects[++MapObjects.Count];
        object = TMapObject{};
        object.Pos[0] = static_cast<float>(edgeRows[o]);
        object.Pos[2] = static_cast<float>(5 + 5 * o);
        object.ModelGroup = 1;
    }
    // The array order is Cover, PlacedCost, Cost; the counts at the end index into it.
    auto costs = [] {
        std::vector<std::array<uint16_t, 3>> all;
        for (int32_t x = 0; x <= n; x++)
            for (int32_t z = 0; z <= n; z++) {
                const TTerrainVertex& v = TerrainVertex(x, z);
                all.push_back({v.Cover, v.PlacedCost, v.Cost});
            }
        return all;
    };
    UpdateMapChunksFrom({}, cover);
    const auto once = costs();
    // The second run starts from the first one's results, so it matches only if an update does not
    // build on earlier raises.
    UpdateMapChunksFrom({}, cover, RunJobsBackwardsOnThreads);
    const auto banded = costs();
    // Vertices were stored row by row, so i = 100 is vertex 2,18 with 41 to a row. The assert
    // stops at the first difference.
    for (size_t i = 0; i < once.size(); i++)
        ASSERT_EQ(banded[i], once[i]) << "vertex " << i / (n + 1) << "," << i % (n + 1);
    // The plants and footprints did change costs, or the comparison says nothing.
    EXPECT_NE(std::count_if(once.begin(), once.end(), [](const auto& v) { return v[1] != 5 && v[1] != 0; }), 0);
    EXPECT_NE(std::count_if(once.begin(), once.end(), [](const auto& v) { return v[0] != 0; }), 0);
}

TEST_F(TerrainCoverTest, VertexHelpersStayOnTheMap)
{
    // An index is R * 13 + C, so 3,8 is 47. A position off the map on one axis gives vertex 0,0 as
    // a whole, not the nearest edge: 12.6 rounds to 13, past the last row, and its valid z of 1 is
    // dropped too.
    struct {
        TVec3 Position;
        int32_t R, C;
        int32_t Index;
    } const cases[] = {
        {{3.4f, 0, 7.6f}, 3, 8, 3 * 13 + 8},
        {{2.5f, 0, 3.5f}, 2, 4, 2 * 13 + 4}, // halves to even
        {{12, 0, 12}, 12, 12, 12 * 13 + 12},
        {{12.6f, 0, 1}, 0, 0, 0},
        {{-0.6f, 0, 1}, 0, 0, 0},
        {{1e30f, 0, 1}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Position.x << " " << c.Position.z);
        // Addresses are compared, so an equal copy of the vertex would not pass.
        EXPECT_EQ(GetMapVertexAt(c.Position), &TerrainVertex(c.R, c.C));
        EXPECT_EQ(MapCellIndexAt(c.Position.x, c.Position.z), c.Index);
        EXPECT_EQ(GetMapVertexByIndex(c.Index), &TerrainVertex(c.R, c.C));
    }
    EXPECT_EQ(MapCellIndex(4, 5), 4 * 13 + 5);
    // The last valid index is 168, so 169 and -1 are the nearest bad ones on either side.
    EXPECT_EQ(GetMapVertexByIndex(13 * 13), &TerrainVertex(0, 0));
    EXPECT_EQ(GetMapVertexByIndex(-1), &TerrainVertex(0, 0));
}

} // namespace
