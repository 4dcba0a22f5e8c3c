/*
 * Turns the loaded landscape cells and placed models into terrain vertices: heights, up to three
 * ground layers, walk costs and a ground class, and answers position, chunk and height queries on
 * them. The build comes first and fills layers, bare-ground costs, anchors and classes; the chunk
 * update then derives the placed and current costs from plants, building covers and objects. Both
 * work on the global grids and tables, and can spread bands of rows over a job runner. Steps that
 * depend on other vertices are ordered with care, so that the result is the same with and without
 * a runner.
 */
#include "model/scenario/Terrain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "model/scenario/MapPickIds.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"

// Whole chunks only: a map with MapSizeMinus1 of 1024 has 16 chunks of 64 and 64 chunks of 16 per
// side, so 256 and 4096 in all.
int32_t Chunks64PerSide = 0;
int32_t Chunks16PerSide = 0;
int32_t Chunk64Count = 0;
int32_t Chunk16Count = 0;

// Indexed by ground kind. A value above 1 makes the ground dearer, one below 1 cheaper, and 0
// (kind 3) sends TerrainCostOf into its separate rule for that kind.
const float LayerCostFactors[17] = {0,    1.4f, 1.3f, 0,     2.3f, 1.3f, 1.25f, 1.25f, 1.25f,
                                    1.5f, 2.1f, 2.1f, 0.75f, 0.5f, 1.5f, 1.5f,  1.7f};

// The order is relied on: offsets 0..4 are a vertex with its edge neighbours, 0..8 the 3 x 3
// block, 0..24 the 5 x 5 and 0..48 the 7 x 7. Loops pick a reach simply by their last index, and
// RaisePlantCost grades by index too.
const TRingOffset RingOffsets[49] = {
    {0, 0},                                                                   // centre
    {1, 0}, {0, 1},  {-1, 0},  {0, -1},                                       // 1-4
    {1, 1}, {1, -1}, {-1, -1}, {-1, 1},                                       // 5-8
    {2, 0}, {0, 2},  {-2, 0},  {0, -2},                                       // 9-12
    {1, 2}, {2, 1},  {2, -1},  {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}, // 13-20
    {2, 2}, {2, -2}, {-2, -2}, {-2, 2},                                       // 21-24
    {3, 0}, {0, 3},  {-3, 0},  {0, -3},                                       // 25-28
    {1, 3}, {3, 1},  {3, -1},  {1, -3}, {-1, -3}, {-3, -1}, {-3, 1}, {-1, 3}, // 29-36
    {2, 3}, {3, 2},  {3, -2},  {2, -3}, {-2, -3}, {-3, -2}, {-3, 2}, {-2, 3}, // 37-44
    {3, 3}, {3, -3}, {-3, -3}, {-3, 3},                                       // 45-48
};

namespace {

// Ground kinds the rules name.
constexpr int KindSwamp = 3;
constexpr int KindHummocks = 4;
constexpr int KindArable = 10;
constexpr int KindField = 11;
constexpr int KindRoad = 12;
constexpr int KindStoneRoad = 13;

int32_t LowCornerOf(float h1, float h2, float h3, float h4);

int32_t MapN()
{
    // This is the highest vertex index, so a map has MapN() + 1 vertices per side but MapN()
    // cells.
    return MapInit.MapSizeMinus1;
}

bool GridsReady()
{
    // The upper bound of 1024 matters as much as the allocation: it makes every vertex that OnMap
    // accepts fit into the 1025-wide grid.
    return !MapCells.empty() && !TerrainVertices.empty() && MapN() >= 0 && MapN() <= MapSizeMax;
}

bool OnMap(int32_t r, int32_t c)
{
    return r >= 0 && c >= 0 && r <= MapN() && c <= MapN();
}

// A map coordinate rounded to the nearest vertex (halves to even); false for
// a value that names no vertex anywhere near the grid (NaN, infinities).
bool RoundCoordinate(float value, int32_t& rounded)
{
    // The condition is written as a negated range so that NaN, for which each comparison is false,
    // is refused. The bounds also keep the cast to an integer defined. With the default rounding
    // mode 2.5 gives 2 and 3.5 gives 4.
    if (!(value > -1.0e6f && value < 1.0e6f))
        return false;
    rounded = static_cast<int32_t>(std::nearbyint(value));
    return true;
}

// The vertex a position stands on: (0, 0) for a position off the map.
TTerrainVertex& MapVertexAt(float x, float z)
{
    int32_t r = 0;
    int32_t c = 0;
    if (!RoundCoordinate(x, r) || !RoundCoordinate(z, c) || !OnMap(r, c))
        r = c = 0;
    // The fallback means that models placed off the map are anchored at (0, 0) and may replace an
    // anchor already there.
    return TerrainVertex(r, c);
}

bool IsHillClass(uint8_t terrainClass)
{
    // These classes get terrain cost 0 and ground class 9, whatever their layers or trees.
    return terrainClass == 3 || terrainClass == 5 || terrainClass == 7 || terrainClass == 9 || terrainClass == 11 ||
           terrainClass == 12;
}

// Steps 1 to 3 of a vertex's layers: the cell's weights made percentages
// (rounded halves to even; the heaviest kind, the first of equals, takes what
// the rounding lost, so an empty cell becomes 100 % of kind 1), then up to
// three kinds of at least 1 %, heaviest first (the lower kind among equals),
// stored by kind number, highest first.
void NormalizeAndPickLayers(TMapCell& cell, TTerrainVertex& vertex)
{
    // The nonzero kinds are gathered in rising order, which is what gives the lower kind the win
    // in the ties below.
    uint8_t kinds[16];
    int count = 0;
    int32_t sum = 0;
    for (int k = 1; k <= 16; k++)
        if (cell.KindWeights[k] != 0) {
            kinds[count++] = static_cast<uint8_t>(k);
            sum += cell.KindWeights[k];
        }
    int largest = 1;
    int32_t total = 0;
    for (int i = 0; i < count; i++) {
        uint8_t& weight = cell.KindWeights[kinds[i]];
        const int32_t scaled = weight * 100;
        // Integer arithmetic makes the half test exact. Weights 3, 3, 2 have the sum 8: 300 / 8 is
        // 37 remainder 4, and because 37 is odd it becomes 38, twice; the third is 25. The total
        // is 101.
        int32_t rounded = scaled / sum;
        const int32_t twice = 2 * (scaled % sum);
        if (twice > sum || (twice == sum && rounded % 2 == 1))
            rounded++;
        weight = static_cast<uint8_t>(rounded);
        total += rounded;
        // Percentages are compared with percentages: kind 1, the starting value of largest, is
        // first in the list when present and is already rescaled by then.
        if (rounded > cell.KindWeights[largest])
            largest = kinds[i];
    }
    // The difference can go either way: in the 3, 3, 2 case the first kind drops from 38 to 37,
    // while three equal weights of 33 lift the first to 34. The percentages stay in the cell, and
    // a second run on them changes nothing because they add up to 100.
    if (total != 100)
        cell.KindWeights[largest] = static_cast<uint8_t>(cell.KindWeights[largest] + 100 - total);

    int picks[3];
    int picked = 0;
    bool taken[16] = {};
    for (; picked < 3; picked++) {
        int best = -1;
        for (int i = 0; i < count; i++) {
            const uint8_t weight = cell.KindWeights[kinds[i]];
            // A kind rounded down to 0 % is passed over. Percentages of a fourth and later kind
            // are not shared out, so 40, 30, 20, 10 leaves layers adding up to 90.
            if (!taken[i] && weight >= 1 && (best < 0 || weight > cell.KindWeights[kinds[best]]))
                best = i;
        }
        if (best < 0)
            break;
        taken[best] = true;
        picks[picked] = kinds[best];
    }
    if (count == 0)
        picks[picked++] = largest; // the empty cell's 100 % of kind 1
    // Sorting by kind loses the order by weight, so later code must compare the weights to find
    // the weakest layer.
    std::sort(picks, picks + picked, [](int a, int b) { return a > b; });
    vertex.LayerCount = static_cast<uint8_t>(picked);
    for (int i = 0; i < picked; i++)
        vertex.Layers[i] = TTerrainLayer{static_cast<uint8_t>(picks[i]), cell.KindWeights[picks[i]]};
}

// The grid as the layer reduction of vertex (r, c) sees it: the vertices
// are finished column by column, so those after (r, c) in that order have no
// layers and height 0 yet.
struct TReachedView {
    int32_t R, C;
    // For the vertex (5, 7), (6, 6) is reached and (6, 7) is not; the vertex itself counts as
    // reached.
    bool Reached(int32_t nr, int32_t nc) const { return nc < C || (nc == C && nr <= R); }
    // All positions are already filled when the reduction runs, so the later ones have to be
    // hidden here to give the result of column-by-column work.
    float Height(int32_t nr, int32_t nc) const { return Reached(nr, nc) ? TerrainVertex(nr, nc).Position.y : 0.0f; }
    // Whether the cell holding (R, C) and (R + dr, C + dc) is split along
    // the diagonal that joins them.
    bool SharesDiagonal(int32_t dr, int32_t dc) const
    {
        // Whichever diagonal neighbour is asked about, the cell is named by its lower row and
        // column. A cell that is not wholly on the map keeps corner 0 and counts as split from (r,
        // c) to (r + 1, c + 1).
        const int32_t r = std::min(R, R + dr), c = std::min(C, C + dc);
        int32_t corner = 0;
        if (r >= 0 && c >= 0 && r <= MapN() - 1 && c <= MapN() - 1)
            corner = LowCornerOf(Height(r, c), Height(r + 1, c), Height(r, c + 1), Height(r + 1, c + 1));
        // Corners 1 and 4 are (r, c) and (r + 1, c + 1). When one of them is chosen, the split
        // joins the other two, so it serves neighbours whose offsets have opposite signs.
        const bool antiDiagonal = corner == 1 || corner == 4;
        return (dr == dc) ? !antiDiagonal : antiDiagonal;
    }
};

// Step 4: a vertex with three layers among neighbours of more than three
// kinds drops its weakest layer.
void ReduceLayers(int32_t r, int32_t c, TTerrainVertex& vertex)
{
    // Calls must come in order of column, then row, because the layers of earlier vertices are
    // read after their own reduction.
    if (vertex.LayerCount != 3)
        return;
    const TReachedView view{r, c};
    int32_t kindCount[17] = {};
    auto countAt = [&](int32_t nr, int32_t nc) {
        // Later vertices already hold unreduced layers, so they must be skipped explicitly. What
        // can count is the vertex itself, (r - 1, c) and the neighbours in column c - 1.
        if (!OnMap(nr, nc) || !view.Reached(nr, nc))
            return;
        const TTerrainVertex& other = TerrainVertex(nr, nc);
        for (int i = 0; i < other.LayerCount && i < 3; i++)
            if (other.Layers[i].Kind >= 1 && other.Layers[i].Kind <= 16)
                kindCount[other.Layers[i].Kind]++;
    };
    for (int k = 0; k <= 4; k++)
        countAt(r + RingOffsets[k].dx, c + RingOffsets[k].dz);
    for (int k = 5; k <= 8; k++)
        if (view.SharesDiagonal(RingOffsets[k].dx, RingOffsets[k].dz))
            countAt(r + RingOffsets[k].dx, c + RingOffsets[k].dz);
    int kinds = 0;
    for (int k = 1; k <= 16; k++)
        kinds += kindCount[k] > 0;
    if (kinds <= 3)
        return;
    // A layer's strength is its weight times how often its kind occurs nearby. Weights 50, 30, 20
    // with counts 1, 1, 3 score 50, 30, 60, so the middle layer goes although the last is
    // lightest. The vertex counts itself, so no score is zero for want of neighbours. Among equals
    // the first, with the higher kind number, goes.
    int weakest = 0;
    for (int i = 1; i < 3; i++)
        if (vertex.Layers[i].Weight * kindCount[vertex.Layers[i].Kind] <
            vertex.Layers[weakest].Weight * kindCount[vertex.Layers[weakest].Kind])
            weakest = i;
    // Closing the gap keeps the layers sorted by kind. The remaining weights are not scaled up
    // again.
    for (int i = weakest; i < 2; i++)
        vertex.Layers[i] = vertex.Layers[i + 1];
    vertex.Layers[2] = TTerrainLayer{};
    vertex.LayerCount = 2;
}

// sin(slope in degrees) + 1 for each slope byte, in single precision.
float SlopeFactor(uint8_t slope)
{
    // The table is filled at the first call; initialization of a local static is thread-safe,
    // which the parallel bands need. A slope of 30 gives 1.5 and one of 90 gives 2.
    static const std::array<float, 256> factors = [] {
        std::array<float, 256> table{};
        for (int degrees = 0; degrees < 256; degrees++)
            table[degrees] = std::sin(static_cast<float>(degrees) * static_cast<float>(M_PI) / 180.0f) + 1.0f;
        return table;
    }();
    return factors[slope];
}

// Step 7: the walk cost of the bare ground.
uint8_t TerrainCostOf(const TMapCell& cell, const TTerrainVertex& vertex)
{
    float value;
    // For class 1 TerrainValue is compared with ShallowLimit, while for land it is the slope. The
    // cost 1 marks water that UpdateOwnCostsIn later turns into 0, so only the 12 stays passable.
    switch (cell.TerrainClass) {
    case 0:
        return 1;
    case 1:
        return int32_t{cell.TerrainValue} < MapInit.ShallowLimit ? 12 : 1;
    case 10:
        value = 5;
        break;
    default:
        if (IsHillClass(cell.TerrainClass))
            return 0;
        value = 4; // land, and the classes the data never uses
        break;
    }
    // Each layer multiplies the value by its factor in proportion to its weight. Kind 4 at 50 %
    // turns 4 into 4 x (1.3 x 0.5 + 1) = 6.6, which becomes 7 on flat ground. Kind 3 at 40 % gives
    // 4 x 1.4 = 5.6, but from 75 % it gives 0, and a zero survives all later products.
    for (int i = 0; i < vertex.LayerCount; i++) {
        const float factor = LayerCostFactors[vertex.Layers[i].Kind];
        const float weight = vertex.Layers[i].Weight;
        if (factor > 0) {
            value = value * ((factor - 1.0f) * weight / 100.0f + 1.0f);
        } else if (weight >= 75) {
            value = 0;
        } else {
            value = value * (weight / 100.0f + 1.0f);
        }
    }
    value = value * SlopeFactor(cell.TerrainValue);
    // The cap comes before the cast, since a larger float would not fit into the byte.
    return static_cast<uint8_t>(std::min(255.0f, std::nearbyint(value)));
}

// The trees anchored around each vertex, counted over the 7 x 7 vertices
// of ring offsets 0..48 with window sums over the whole map.
class TTreeCounts {
public:
    void Build(int32_t n)
    {
        // Prefix sums: entry (r + 1, c + 1) counts the trees in rows 0..r and columns 0..c. The n
        // + 1 vertices per side plus the leading zero row and column make n + 2, so the first row
        // and column need no special case.
        Side = n + 2;
        Broadleaf.assign(static_cast<size_t>(Side) * Side, 0);
        Conifers.assign(static_cast<size_t>(Side) * Side, 0);
        for (int32_t r = 0; r <= n; r++)
            for (int32_t c = 0; c <= n; c++) {
                // Counting goes by the anchor in the vertex, so the anchors must be written first,
                // and several trees on one vertex count once.
                const uint16_t tree = TerrainVertex(r, c).Tree;
                const int32_t kind = tree != 0 && tree <= MapTrees.Count ? MapTrees[tree].Kind : 0;
                const size_t at = static_cast<size_t>(r + 1) * Side + static_cast<size_t>(c + 1);
                const size_t up = at - static_cast<size_t>(Side), left = at - 1, corner = up - 1;
                Broadleaf[at] = Broadleaf[up] + Broadleaf[left] - Broadleaf[corner] + IsBroadleaf(kind);
                Conifers[at] = Conifers[up] + Conifers[left] - Conifers[corner] + IsConifer(kind);
            }
    }
    // The counts of the vertices around (r, c) on the map, (r, c) itself left out.
    void Around(int32_t r, int32_t c, int32_t n, int32_t& broadleaf, int32_t& conifers) const
    {
        // Near the edge the window is cut to the map rather than shifted, so vertices there see
        // fewer trees.
        const int32_t r0 = std::max(r - 3, 0), r1 = std::min(r + 3, n);
        const int32_t c0 = std::max(c - 3, 0), c1 = std::min(c + 3, n);
        broadleaf = Window(Broadleaf, r0, r1, c0, c1) - Window(Broadleaf, r, r, c, c);
        conifers = Window(Conifers, r0, r1, c0, c1) - Window(Conifers, r, r, c, c);
    }
    static bool IsBroadleaf(int32_t kind) { return (kind >= 1 && kind <= 4) || kind == 13; }
    static bool IsConifer(int32_t kind) { return kind == 5 || kind == 6; }

private:
    int32_t Window(const std::vector<int32_t>& sums, int32_t r0, int32_t r1, int32_t c0, int32_t c1) const
    {
        auto at = [&](int32_t r, int32_t c) { return sums[static_cast<size_t>(r) * Side + static_cast<size_t>(c)]; };
        // The bounds are inclusive. Four lookups give any rectangle: everything up to its far
        // corner, less the parts above and to the left, plus the corner taken away twice.
        return at(r1 + 1, c1 + 1) - at(r0, c1 + 1) - at(r1 + 1, c0) + at(r0, c0);
    }
    int32_t Side = 0;
    std::vector<int32_t> Broadleaf; // window sums, one row and column of 0 in front
    std::vector<int32_t> Conifers;
};

// Later rules override earlier ones: water and hills return at once, a dominant layer replaces the
// default 8, and enough trees nearby replace the layer's class.
uint8_t GroundClassOf(int32_t r, int32_t c, const TMapCell& cell, const TTerrainVertex& vertex,
                      const TTreeCounts& trees)
{
    if (cell.TerrainClass == 0)
        return 1;
    if (cell.TerrainClass == 1)
        return 2;
    if (IsHillClass(cell.TerrainClass))
        return 9;
    uint8_t groundClass = 8;
    for (int i = 0; i < vertex.LayerCount; i++) {
        // Layer weights add up to 100 at most, so no more than one layer can pass 60 and the order
        // of the loop does not matter.
        if (vertex.Layers[i].Weight <= 60)
            continue;
        switch (vertex.Layers[i].Kind) {
        case KindSwamp:
            groundClass = 3;
            break;
        case KindHummocks:
            groundClass = 4;
            break;
        case KindArable:
        case KindField:
            groundClass = 7;
            break;
        case KindRoad:
            groundClass = 6;
            break;
        case KindStoneRoad:
            groundClass = 5;
            break;
        default:
            break;
        }
    }
    int32_t broadleaf = 0;
    int32_t conifers = 0;
    trees.Around(r, c, MapN(), broadleaf, conifers);
    // Conifers are tested last and win over the total: 4 conifers with 3 broadleaf trees first
    // give 13, then 10.
    if (broadleaf + conifers >= 6)
        groundClass = 13;
    else if (broadleaf + conifers > 2)
        groundClass = 11;
    if (conifers > 5)
        groundClass = 12;
    else if (conifers > 2)
        groundClass = 10;
    return groundClass;
}

// ---------------------------------------------------------------------------
// Costs of the placed models

// One plant's cost change at ring offset k around (r, c).
void RaisePlantCost(int32_t r, int32_t c, int k, bool soft, const int32_t region[4])
{
    const int32_t vr = r + RingOffsets[k].dx;
    const int32_t vc = c + RingOffsets[k].dz;
    // Clipping to the region keeps a parallel band from writing to its neighbour's vertices; the
    // neighbour applies the same plant to its own part.
    if (!OnMap(vr, vc) || vr < region[0] || vr > region[1] || vc < region[2] || vc > region[3])
        return;
    TTerrainVertex& vertex = TerrainVertex(vr, vc);
    uint8_t& p = vertex.PlacedCost;
    // An impassable vertex stays so; without this test a raise would make it walkable.
    if (p == 0)
        return;
    // The limits keep a soft plant from raising a cost above 7: on its own vertex 5 becomes 7 and
    // 6 stays.
    if (soft) {
        if (k == 0 && p < 6)
            p += 2;
        else if (k >= 1 && p < 7)
            p += 1;
    } else if (k <= 8) {
        // Up to offset 8 a hard plant blocks. Beyond that the raises depend on order: from 7, +2
        // and then +1 ends at 9, since 9 is no longer below 8, while +1 and then +2 ends at 8.
        p = 0;
    } else if (k <= 20) {
        if (p < 8)
            p += 2;
    } else if (p < 8) {
        p += 1;
    }
    vertex.Cost = p;
}

void ApplyPlantCosts(int32_t r, int32_t c, int32_t kind, const int32_t region[4])
{
    // By default a plant blocks its 3 x 3 block and raises the rest of the 5 x 5. Kind 7 blocks
    // itself and its edge neighbours, kind 11 its own vertex alone, and kinds 8, 9 and 12 only
    // raise costs. A reach beyond offset 24 would need a larger PlantRingReach as well.
    int last = 24;
    bool soft = false;
    if (kind == 7) {
        last = 4;
    } else if (kind == 8 || kind == 9 || kind == 12) {
        last = 8;
        soft = true;
    } else if (kind == 11) {
        last = 0;
    }
    for (int k = 0; k <= last; k++)
        RaisePlantCost(r, c, k, soft, region);
}

// The headless footprints: building b + 16384 on the 3 x 3 vertices around
// its anchor, the later building over the earlier; all four texels of a
// vertex alike.
class THeadlessFootprints : public TTerrainCoverSource {
public:
    bool Begin() override
    {
        // The first resize zeroes the image; the fill below serves repeated calls and touches only
        // the map's part of each row.
        Image.resize(size_t{MapGridSide} * MapGridSide);
        for (int32_t r = 0; r <= MapN(); r++)
            std::fill_n(Image.begin() + static_cast<ptrdiff_t>(r) * MapGridSide, MapN() + 1, uint16_t{0});
        for (int32_t b = 1; b <= MapBuildings.Count; b++) {
            const TMapBuilding& building = MapBuildings[b];
            int32_t r, c;
            // An anchor outside the map is not skipped here, because its 3 x 3 block may still
            // reach vertices on the map.
            if (building.Model <= 0 || !RoundCoordinate(building.Pos[0], r) || !RoundCoordinate(building.Pos[2], c))
                continue;
            for (int k = 0; k <= 8; k++) {
                const int32_t vr = r + RingOffsets[k].dx;
                const int32_t vc = c + RingOffsets[k].dz;
                if (OnMap(vr, vc))
                    Image[size_t(vr) * MapGridSide + size_t(vc)] = static_cast<uint16_t>(BuildingEnterPickId(b));
            }
        }
        return true;
    }
    void VertexTexels(int32_t r, int32_t c, uint16_t texels[4]) override
    {
        std::fill_n(texels, 4, Image[size_t(r) * MapGridSide + size_t(c)]);
    }

private:
    std::vector<uint16_t> Image;
};

void ApplyCoverAt(int32_t r, int32_t c, TTerrainCoverSource& source)
{
    TTerrainVertex& vertex = TerrainVertex(r, c);
    uint16_t texels[4];
    source.VertexTexels(r, c, texels);
    bool object = false;
    bool building = true;
    bool enter = true;
    // One object texel is enough to mark the vertex, but a building must fill all four texels, and
    // an enter area likewise.
    for (const uint16_t texel : texels) {
        object = object || PickedMapObject(texel) != 0;
        building = building && (PickedBuilding(texel) != 0 || PickedBuildingEnter(texel) != 0);
        enter = enter && PickedBuildingEnter(texel) != 0;
    }
    const uint16_t last = texels[3];
    // The last texel alone decides which building it is, even if the four name different ones. A
    // texel that is no enter id is used as the building number itself.
    const int32_t b = PickedBuildingEnter(last) != 0 ? PickedBuildingEnter(last) : last;
    bool bridge = false;
    // The number indexes MapBuildings and BuildingTexts below, so one outside the table drops the
    // building.
    if (building && (b < 1 || b > MapBuildings.Count))
        building = enter = false;
    const bool bridgeModel = building && MapBuildings[b].Model == static_cast<int32_t>(TBuildingModel::Bridge);
    if (bridgeModel) {
        bridge = true;
        TVec3 ground, deck;
        // Water is not ignored, so over a flooded spot the deck is compared with the water
        // surface, not the bed.
        GetTerrainHeightAt(TVec3{static_cast<float>(r), 0, static_cast<float>(c)}, false, ground);
        source.BridgeSurfacePoint(ground, b, deck);
        // A deck level with the ground is no bridge here: the ground's own
        // cost stands.
        if (deck.y == ground.y)
            building = enter = false;
    }
    // A nameless building other than a bridge blocks. A named one, or a bridge, adds 2 where it is
    // passable or entered, even to ground that plants had set to 0, and blocks otherwise.
    if (building) {
        vertex.Cover = static_cast<uint16_t>(b);
        if (BuildingTexts[b].Name.empty() && !bridge)
            vertex.PlacedCost = 0;
        else if (source.BuildingPassable(b) || enter)
            vertex.PlacedCost = static_cast<uint8_t>(vertex.PlacedCost + 2);
        else
            vertex.PlacedCost = 0;
        // Replaces the sum just made, so the enter area of a bridge costs 4 whatever lies below.
        if (bridgeModel && enter)
            vertex.PlacedCost = 4;
    } else if (object) {
        vertex.PlacedCost = 0;
    }
    vertex.Cost = vertex.PlacedCost;
}

// The cost steps of one rectangle {r0, r1, c0, c1} that touch nothing but
// its own vertices: the reset, the plants (in their order: a vertex's raises
// are capped, so their order matters) and the covers. trees lists the plants
// whose ring reaches the rectangle, in their order.
void UpdateOwnCostsIn(const int32_t region[4], const std::vector<int32_t>& trees, TTerrainCoverSource& source,
                      bool covered)
{
    // Starting again from TerrainCost makes a repeated update give the same costs instead of
    // adding to the old ones. Covers come last because they add to or replace what the plants
    // left, and they skip the map's outermost vertices.
    for (int32_t r = region[0]; r <= region[1]; r++)
        for (int32_t c = region[2]; c <= region[3]; c++) {
            TTerrainVertex& vertex = TerrainVertex(r, c);
            vertex.Cover = 0;
            // Both 0 and the 1 given to water become impassable here.
            vertex.PlacedCost = vertex.TerrainCost > 1 ? vertex.TerrainCost : 0;
            vertex.Cost = vertex.PlacedCost;
        }
    for (const int32_t t : trees) {
        int32_t r, c;
        if (RoundCoordinate(MapTrees[t].Pos[0], r) && RoundCoordinate(MapTrees[t].Pos[2], c))
            ApplyPlantCosts(r, c, MapTrees[t].Kind, region);
    }
    // Each vertex's cover depends on its own texels only: walked along the
    // grid's rows, where it lies in memory.
    if (covered)
        for (int32_t r = std::max(region[0], 1); r <= std::min(region[1], MapN() - 1); r++)
            for (int32_t c = std::max(region[2], 1); c <= std::min(region[3], MapN() - 1); c++)
                ApplyCoverAt(r, c, source);
}

// The rows a plant's ring reaches: two either side of its own.
constexpr int32_t PlantRingReach = 2;
constexpr int32_t CostBandRows = 16;

// The cost steps over the vertices of one rectangle {r0, r1, c0, c1}. With
// run, its bands of rows side by side: each band takes the plants that reach
// it, in their order, so every vertex sees the same steps as in one pass.
void UpdateCostsIn(const int32_t region[4], TTerrainCoverSource& source, bool covered, bool progress,
                   const TTerrainJobRunner& run = {})
{
    const int32_t rows = region[1] - region[0] + 1;
    // Rounded up, so the 1025 rows of the largest map make 65 bands. Without a runner, or with 16
    // rows or fewer, one band does it all.
    const int32_t bands = run && rows > CostBandRows ? (rows + CostBandRows - 1) / CostBandRows : 1;
    std::vector<std::vector<int32_t>> bandTrees(static_cast<size_t>(std::max(bands, 1)));
    for (int32_t t = 1; t <= MapTrees.Count; t++) {
        int32_t r, c;
        if (!RoundCoordinate(MapTrees[t].Pos[0], r) || !RoundCoordinate(MapTrees[t].Pos[2], c))
            continue;
        if (bands == 1) {
            bandTrees[0].push_back(t);
            continue;
        }
        // A plant near a band's edge goes to both bands: with region[0] at 0, row 15 reaches rows
        // 13..17 and so bands 0 and 1.
        const int64_t from = std::max<int64_t>(int64_t{r} - PlantRingReach - region[0], 0) / CostBandRows;
        const int64_t to = std::min<int64_t>(int64_t{r} + PlantRingReach - region[0], rows - 1);
        // Integer division turns a small negative row into band 0, so a plant wholly before the
        // region is excluded by the test of to >= 0.
        for (int64_t b = from; b <= to / CostBandRows && to >= 0; b++)
            bandTrees[static_cast<size_t>(b)].push_back(t);
    }
    auto band = [&](int32_t b) {
        const int32_t part[4] = {region[0] + b * CostBandRows,
                                 bands == 1 ? region[1] : std::min(region[1], region[0] + (b + 1) * CostBandRows - 1),
                                 region[2], region[3]};
        UpdateOwnCostsIn(part, bandTrees[static_cast<size_t>(b)], source, covered);
    };
    // The bands share one cover source, so its vertex queries must stand concurrent calls. The
    // runner has to finish all bands before it returns, as they use locals by reference and the
    // object step below reads their covers.
    if (bands == 1)
        band(0);
    else
        run(bands, band);

    const int32_t c0 = std::max(region[2], 1);
    const int32_t c1 = std::min(region[3], MapN() - 1);
    if (progress)
        LoadingProgress++;
    // For the whole largest map c0 is 1 and c1 is 1023, which gives 15 - 0 + 1 = 16 steps.
    if (progress && c0 <= c1)
        LoadingProgress += c1 / 64 - (c0 - 1) / 64 + 1; // a step per 64 columns and one at the end
    else if (progress)
        LoadingProgress++;

    // Runs after the covers because an object blocks its anchor only where no building covers the
    // vertex.
    for (int32_t o = 1; o <= MapObjects.Count; o++) {
        int32_t r, c;
        if (!RoundCoordinate(MapObjects[o].Pos[0], r) || !RoundCoordinate(MapObjects[o].Pos[2], c) || !OnMap(r, c) ||
            r < region[0] || r > region[1] || c < region[2] || c > region[3])
            continue;
        TTerrainVertex& vertex = TerrainVertex(r, c);
        if (vertex.Cover == 0)
            vertex.PlacedCost = vertex.Cost = 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------

TTerrainVertex* GetMapVertexAt(const TVec3& position)
{
    // Null means that the grids are not ready; a position off the map yields vertex (0, 0)
    // instead.
    if (!GridsReady())
        return nullptr;
    return &MapVertexAt(position.x, position.z);
}

int32_t MapCellIndexAt(float x, float z)
{
    int32_t r, c;
    // Failure returns 0, which is also the index of vertex (0, 0), so the result alone does not
    // tell them apart.
    if (!GridsReady() || !RoundCoordinate(x, r) || !RoundCoordinate(z, c) || !OnMap(r, c))
        return 0;
    return MapCellIndex(r, c);
}

int32_t MapCellIndex(int32_t r, int32_t c)
{
    // The stride is the map's own width, not the grid's 1025. With MapSizeMinus1 of 256, (2, 3)
    // has index 2 x 257 + 3 = 517, so this number must not index MapCells or TerrainVertices
    // directly.
    return r * (MapN() + 1) + c;
}

TTerrainVertex* GetMapVertexByIndex(int32_t i)
{
    if (!GridsReady())
        return nullptr;
    // The inverse of MapCellIndex, valid only for the map size under which the index was made. An
    // index out of range falls back to vertex (0, 0).
    const int32_t side = MapN() + 1;
    if (i < 0 || i >= side * side)
        i = 0;
    return &TerrainVertex(i / side, i % side);
}

int32_t GetCellLowCorner(int32_t r, int32_t c)
{
    // Cells end one short of the vertices, so the last row and column have none and give 0. Grids
    // must be allocated for the rest.
    if (r < 0 || c < 0 || r > MapN() - 1 || c > MapN() - 1)
        return 0;
    return LowCornerOf(TerrainVertex(r, c).Position.y, TerrainVertex(r + 1, c).Position.y,
                       TerrainVertex(r, c + 1).Position.y, TerrainVertex(r + 1, c + 1).Position.y);
}

namespace {

int32_t LowCornerOf(float h1, float h2, float h3, float h4)
{
    // The unused entry 0 lets the corners keep their numbers 1..4, in which 5 - k is the corner
    // opposite k.
    const float heights[5] = {0, h1, h2, h3, h4};
    int low = 1;
    int high = 1;
    for (int k = 2; k <= 4; k++) {
        if (heights[k] < heights[low])
            low = k;
        if (heights[k] > heights[high])
            high = k;
    }
    // If the lowest height occurs more than once, the corner opposite the highest is chosen.
    // Heights 0, 0, 1, 0 have low 1 and high 3 and give 2; a level cell has high 1 and gives 4.
    for (int k = 1; k <= 4; k++)
        if (k != low && heights[k] == heights[low])
            return 5 - high;
    return low;
}

} // namespace

bool IsRingOffsetOnMap(int32_t r, int32_t c, int32_t k, int32_t step)
{
    if (k < 0 || k > 48)
        return false;
    // step stretches the ring: offset 5 with a step of 2 tests (r + 2, c + 2).
    return OnMap(r + step * RingOffsets[k].dx, c + step * RingOffsets[k].dz);
}

int32_t Chunk16IndexAt(float x, float z)
{
    int32_t r, c;
    if (!RoundCoordinate(x, r) || !RoundCoordinate(z, c) || !OnMap(r, c))
        return 0;
    // The far edge belongs to the last chunk. At the far corner only r is moved back: with 1024
    // that gives 63 x 64 + 64 + 1 = 4097, and the cap below brings it to 4096.
    if (r == MapN())
        r = MapN() - 1;
    else if (c == MapN())
        c = MapN() - 1;
    // Chunks are numbered from 1 along the columns first: with 64 per side, (20, 40) lies in 1 x
    // 64 + 2 + 1 = 67.
    const int32_t chunk = (r / 16) * Chunks16PerSide + c / 16 + 1;
    return std::min(chunk, Chunk16Count);
}

namespace {

constexpr int32_t TerrainBandRows = 16;

// step(r0, r1) for bands of rows covering 0 .. n, through run when given.
void ForRowBands(const TTerrainJobRunner& run, int32_t n, const std::function<void(int32_t, int32_t)>& step)
{
    // There are n + 1 rows, so this rounds (n + 1) / 16 up: 1024 gives 65 bands, the last with row
    // 1024 alone.
    const int32_t bands = (n + TerrainBandRows) / TerrainBandRows;
    auto band = [&](int32_t b) { step(b * TerrainBandRows, std::min(n, (b + 1) * TerrainBandRows - 1)); };
    // Callers go on to read what the bands wrote, so the runner must not return before all are
    // done.
    if (run)
        run(bands, band);
    else
        for (int32_t b = 0; b < bands; b++)
            band(b);
}

} // namespace

void HeadlessBuildTerrainModel(const TTerrainJobRunner& run)
{
    if (!GridsReady())
        return;
    const int32_t n = MapN();
    Chunks64PerSide = n / 64;
    Chunks16PerSide = n / 16;
    Chunk64Count = Chunks64PerSide * Chunks64PerSide;
    Chunk16Count = Chunks16PerSide * Chunks16PerSide;
    // Anchors are written only where something stands, so those of a previous map must be wiped
    // first. This also zeroes PlacedCost and Cost, which the build does not fill: every vertex is
    // impassable until a chunk update has run.
    OS_ZeroPages(TerrainVertices.data(), TerrainVertices.size() * sizeof(TTerrainVertex));

    // The vertices are finished column by column; only the layer reduction
    // depends on that order (it reads the vertices finished before), so the
    // rest runs along the rows, where the grids lie in memory, each vertex
    // from its own cell alone (bands of rows side by side).
    const int32_t bands = (n + TerrainBandRows) / TerrainBandRows;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> bandThrees(static_cast<size_t>(bands)); // (c, r)
    ForRowBands(run, n, [&](int32_t r0, int32_t r1) {
        // Each band appends to its own list, so the parallel bands need no lock.
        auto& threes = bandThrees[static_cast<size_t>(r0 / TerrainBandRows)];
        for (int32_t r = r0; r <= r1; r++)
            for (int32_t c = 0; c <= n; c++) {
                TMapCell& cell = MapCell(r, c);
                TTerrainVertex& vertex = TerrainVertex(r, c);
                // The limit is written back to the cell, so other readers of the cell see -300, a
                // vertex height of -3, as well.
                if (cell.Height < -300)
                    cell.Height = -300;
                vertex.Position = TVec3{static_cast<float>(r), cell.Height / 100.0f, static_cast<float>(c)};
                vertex.WaterLevel = cell.SecondHeight / 100.0f;
                NormalizeAndPickLayers(cell, vertex);
                if (vertex.LayerCount == 3)
                    threes.emplace_back(c, r);
            }
    });
    std::vector<std::pair<int32_t, int32_t>> threeLayers;
    for (const auto& threes : bandThrees)
        threeLayers.insert(threeLayers.end(), threes.begin(), threes.end());
    // The bands collect row by row; sorting the (c, r) pairs restores the column-by-column order
    // that ReduceLayers relies on. The reduction stays on one thread for the same reason.
    std::sort(threeLayers.begin(), threeLayers.end());
    for (const auto& [c, r] : threeLayers)
        ReduceLayers(r, c, TerrainVertex(r, c));
    // A separate pass, since the cost depends on the layers left after the reduction.
    ForRowBands(run, n, [&](int32_t r0, int32_t r1) {
        for (int32_t r = r0; r <= r1; r++)
            for (int32_t c = 0; c <= n; c++)
                TerrainVertex(r, c).TerrainCost = TerrainCostOf(MapCell(r, c), TerrainVertex(r, c));
    });
    LoadingProgress += n / 16 + 1; // a step per 16 columns

    for (int32_t t = 1; t <= MapTrees.Count; t++) {
        TMapTree& tree = MapTrees[t];
        // Of several trees on one vertex the last keeps the anchor. The largest tree number,
        // 65535, still fits the field.
        MapVertexAt(tree.Pos[0], tree.Pos[2]).Tree = static_cast<uint16_t>(t);
        tree.Chunk = Chunk16IndexAt(tree.Pos[0], tree.Pos[2]);
    }

    TTreeCounts trees;
    // Needs all tree anchors in place; from here on the counts are only read, so the bands can
    // share them.
    trees.Build(n);
    ForRowBands(run, n, [&](int32_t r0, int32_t r1) {
        for (int32_t r = r0; r <= r1; r++)
            for (int32_t c = 0; c <= n; c++)
                TerrainVertex(r, c).GroundClass = GroundClassOf(r, c, MapCell(r, c), TerrainVertex(r, c), trees);
    });
    LoadingProgress += n / 32 + 1; // a step per 32 columns

    for (int32_t b = 1; b <= MapBuildings.Count; b++)
        if (MapBuildings[b].Model > 0)
            MapVertexAt(MapBuildings[b].Pos[0], MapBuildings[b].Pos[2]).Building = static_cast<uint16_t>(b);
    for (int32_t o = 1; o <= MapObjects.Count; o++)
        if (MapObjects[o].ModelGroup > 0)
            MapVertexAt(MapObjects[o].Pos[0], MapObjects[o].Pos[2]).MapObject = static_cast<uint16_t>(o);
}

void HeadlessUpdateMapChunks(const TIntArray& chunks, const TTerrainJobRunner& run)
{
    THeadlessFootprints footprints;
    UpdateMapChunksFrom(chunks, footprints, run);
}

void UpdateMapChunksFrom(const TIntArray& chunks, TTerrainCoverSource& source, const TTerrainJobRunner& run)
{
    if (!GridsReady())
        return;
    const int32_t n = MapN();
    // Called once for all chunks. If it returns false, costs are still rebuilt from ground, plants
    // and objects, but without building covers, and End is not called.
    const bool covered = source.Begin();
    // An empty list stands for the whole map; only this case uses the runner and reports progress.
    if (chunks.empty()) {
        const int32_t whole[4] = {0, n, 0, n};
        UpdateCostsIn(whole, source, covered, true, run);
    } else {
        // A map narrower than 64 has no whole chunk, and the minimum of 1 avoids a division by
        // zero.
        const int64_t perSide = std::max(Chunks64PerSide, 1);
        for (const int32_t chunk : chunks) {
            const int64_t first = int64_t{chunk} - 1;
            // Chunk numbers start at 1. With 16 per side, chunk 2 covers rows 1..65 and columns
            // 63..127, so it overlaps its neighbour. The overlap does no harm, because each region
            // is rebuilt from its bare costs. Rows and columns 0 and n are left to the whole-map
            // update.
            const int64_t r0 = std::max<int64_t>(1, (first / perSide) * 64 - 1);
            const int64_t c0 = std::max<int64_t>(1, (first % perSide) * 64 - 1);
            // A chunk beyond the map gets a start of n and an end of n - 1, an empty region that
            // the test below skips.
            const int32_t region[4] = {static_cast<int32_t>(std::min<int64_t>(r0, n)),
                                       static_cast<int32_t>(std::min<int64_t>(r0 + 64, n - 1)),
                                       static_cast<int32_t>(std::min<int64_t>(c0, n)),
                                       static_cast<int32_t>(std::min<int64_t>(c0 + 64, n - 1))};
            if (region[0] <= region[1] && region[2] <= region[3])
                UpdateCostsIn(region, source, covered, false);
        }
    }
    if (covered)
        source.End();
}

void GetTerrainHeightAt(const TVec3& position, bool ignoreWater, TVec3& point)
{
    // Without grids the caller gets its own position back unchanged.
    point = position;
    if (!GridsReady())
        return;
    const int32_t n = MapN();
    // Written so that NaN fails the comparison and becomes 0; the clamps put any other position on
    // the nearest map edge.
    float x = position.x >= 0 ? position.x : 0;
    float z = position.z >= 0 ? position.z : 0;
    x = x <= n ? x : static_cast<float>(n);
    z = z <= n ? z : static_cast<float>(n);
    point.x = x;
    point.z = z;
    if (n < 1) {
        point.y = TerrainVertex(0, 0).Position.y;
        return;
    }
    // On the far edge the last cell is used, with an offset of 1 inside it.
    const int32_t r = std::min(static_cast<int32_t>(x), n - 1);
    const int32_t c = std::min(static_cast<int32_t>(z), n - 1);
    // The offset inside the cell: the fraction, or 1 on the far edge of the map.
    const float fx = x - static_cast<float>(r);
    const float fz = z - static_cast<float>(c);
    const int32_t corner = GetCellLowCorner(r, c);
    const TVec3* a;
    const TVec3* b;
    const TVec3* d;
    if (corner == 1 || corner == 4) {
        // The cell is split between (r + 1, c) and (r, c + 1), and the nearer of the other two
        // corners tells the triangle: offsets 0.2 and 0.3 give 0.13 < 1.13, so the one at (r, c)
        // is used.
        if (fx * fx + fz * fz < (1 - fx) * (1 - fx) + (1 - fz) * (1 - fz)) {
            a = &TerrainVertex(r, c).Position, b = &TerrainVertex(r + 1, c).Position,
            d = &TerrainVertex(r, c + 1).Position;
        } else {
            a = &TerrainVertex(r + 1, c + 1).Position, b = &TerrainVertex(r, c + 1).Position,
            d = &TerrainVertex(r + 1, c).Position;
        }
    } else if ((1 - fx) * (1 - fx) + fz * fz < fx * fx + (1 - fz) * (1 - fz)) {
        a = &TerrainVertex(r, c).Position, b = &TerrainVertex(r + 1, c).Position,
        d = &TerrainVertex(r + 1, c + 1).Position;
    } else {
        a = &TerrainVertex(r, c).Position, b = &TerrainVertex(r, c + 1).Position,
        d = &TerrainVertex(r + 1, c + 1).Position;
    }
    // The plane through the three vertices: normal (b - a) x (d - a).
    const float ux = b->x - a->x, uy = b->y - a->y, uz = b->z - a->z;
    const float vx = d->x - a->x, vy = d->y - a->y, vz = d->z - a->z;
    const float nx = uy * vz - uz * vy;
    const float ny = uz * vx - ux * vz;
    const float nz = ux * vy - uy * vx;
    // Seen from above each triangle is half a unit cell, so ny is 1 or -1 and the division is
    // sound. With heights 2 at (r, c), 3 at (r + 1, c) and 2 at (r, c + 1), an fx of 0.5 gives 2 -
    // 0.5 / -1 = 2.5.
    point.y = a->y - (nx * (x - a->x) + nz * (z - a->z)) / ny;

    // The water level comes from the nearest vertex and is not interpolated, so it can jump
    // halfway between two vertices.
    int32_t vr, vc;
    if (!ignoreWater && RoundCoordinate(x, vr) && RoundCoordinate(z, vc) && OnMap(vr, vc) &&
        point.y < TerrainVertex(vr, vc).WaterLevel)
        point.y = TerrainVertex(vr, vc).WaterLevel;
}
