/*
 * Builds the terrain's meshes: each chunk of 64 by 64 cells yields one for water, one for plain
 * ground and one for hills. Geometry is first collected from the map into plain arrays, which
 * several threads can do at once; the renderer's meshes are then created on one thread in chunk
 * order, and the arrays are imported into them. BuildChunkMesh takes one chunk along this path and
 * BuildTerrainChunkMeshes the whole map, in batches. The mesh numbers are kept in three shared
 * tables indexed by chunk from 1, which the whole build sizes and a later refill relies on.
 */
#include "scenes/terrain/Landscape_Chunks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "engine/QX9_Parallelizer.h"
#include "model/Support.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/scenario/Terrain.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/resources/QX9_Render_Upload.h"

TIntArray WaterChunkMeshes;
TIntArray LandChunkMeshes;
TIntArray HillChunkMeshes;

namespace {

// Running name numbers of the three kinds, restarted by each whole build.
int32_t WaterNames = 0, LandNames = 0, HillNames = 0;

// These values index the arrays of three geometries passed between the functions below.
enum TChunkMeshKind { MeshWater = 0, MeshLand = 1, MeshHill = 2 };

bool IsHillClass(uint8_t terrainClass)
{
    // The hill classes are 3, 5, 7, 9, 11 and 12.
    return terrainClass == 12 || (terrainClass >= 3 && terrainClass <= 11 && terrainClass % 2 == 1);
}

// One mesh being filled: its generic vertices, indices and, per block in
// block order, the index count it gained.
struct TChunkGeometry {
    T3D_VertexArray Vertices;
    // Indices have 16 bits. A chunk has 64 * 64 * 2 triangles, so even with no vertex shared a
    // mesh stays at 24,576 vertices, well within range.
    TWordArray Indices;
    // Indexed by the block's number, not by its place in ChunkBlockOrder; FillMesh puts the counts
    // into that order.
    int32_t BlockIndices[16] = {};
    // Shared vertices of the current block: (set number, grid point) -> index.
    std::unordered_map<uint64_t, uint16_t> Shared;
};

uint32_t TintColour(const TMapCell& cell)
{
    // White with the cell's tint in the alpha byte.
    return 0x00FFFFFFu | (static_cast<uint32_t>(cell.Tint) << 24);
}

void ShadeValues(const TMapCell& cell, T3D_Vertex& vertex)
{
    // A Shade of 51 gives the weights 2 and sqrt(0.2), about 0.447.
    const float v = cell.Shade;
    vertex.Weight[0] = v * 10 / 255;
    vertex.Weight[1] = std::sqrt(v / 255);
}

// The surface is flat at the water level with its normal straight up, and its texture repeats
// every 16 units.
T3D_Vertex WaterVertex(int32_t r, int32_t c)
{
    const TTerrainVertex& tv = TerrainVertex(r, c);
    const TMapCell& cell = MapCell(r, c);
    T3D_Vertex v;
    v.Position = TVec3{tv.Position.x, tv.WaterLevel, tv.Position.z};
    v.Normal = TVec3{0, 1, 0};
    v.Color = TintColour(cell);
    v.U = tv.Position.x / 16;
    v.V = tv.Position.z / 16;
    // The depth of the ground below the surface, 255 three units down and
    // below (a byte that wrapped would show deep water as shallow bands).
    const float depth = std::fabs(tv.WaterLevel - tv.Position.y) * 255 / 3;
    v.B[0] = static_cast<uint8_t>(std::min(255.0f, depth));
    v.B[1] = 0;
    v.B[2] = 128;
    ShadeValues(cell, v);
    return v;
}

// The set belongs to the triangle but the weights to this corner, so a kind may weigh nothing here
// and fade in towards another corner. The set also decides the texture coordinates, so a vertex
// can be shared only among triangles with the same set.
T3D_Vertex GroundVertex(int32_t r, int32_t c, const TTriangleTextureSet& set, float x0, float z0)
{
    const TTerrainVertex& tv = TerrainVertex(r, c);
    const TMapCell& cell = MapCell(r, c);
    T3D_Vertex v;
    v.Position = tv.Position;
    Vec3Normalize(tv.Normal, v.Normal);
    v.Color = TintColour(cell);
    // Where the vertex keeps the coordinates of each of its four textures.
    float* uvs[4][2] = {{&v.U, &v.V}, {&v.E[0], &v.E[1]}, {&v.E[2], &v.E[3]}, {&v.E[4], &v.E[5]}};
    int32_t weights[4] = {};
    int32_t sum = 0;
    for (int m = 0; m < 4; m++) {
        const int32_t kind = set.Kinds[m];
        // A kind outside 1 to 16 is an unused place in the set: its coordinates and its weight
        // become 0.
        if (kind < 1 || kind > 16) {
            *uvs[m][0] = *uvs[m][1] = 0;
            continue;
        }
        AtlasUV(kind, tv.Position.x, tv.Position.z, x0, z0, *uvs[m][0], *uvs[m][1]);
        weights[m] = cell.KindWeights[kind];
        sum += weights[m];
    }
    // The weights are scaled to a total of about 255, rounded down: 30 and 10 become 191 and 63.
    // With no weight at all the four bytes are 0.
    for (int m = 0; m < 4; m++)
        v.B[m] = static_cast<uint8_t>(sum > 0 ? weights[m] * 255 / sum : 0);
    ShadeValues(cell, v);
    return v;
}

// The unit normal of triangle (a, b, c) as the hill facets show it.
TVec3 FacetNormal(const TVec3& a, const TVec3& b, const TVec3& c)
{
    // Both edges point towards b, so the normal's side follows from the vertex order: a = (0,0,0),
    // b = (1,0,0), c = (0,0,1) gives (0,1,0), and exchanging a and c turns it over.
    TVec3 ba{b.x - a.x, b.y - a.y, b.z - a.z}, bc{b.x - c.x, b.y - c.y, b.z - c.z};
    Vec3Normalize(ba, ba);
    Vec3Normalize(bc, bc);
    TVec3 n;
    Vec3Cross(ba, bc, n);
    Vec3Normalize(n, n);
    return n;
}

// The two triangles of cell (r, c) in their vertex order.
void CellTriangles(int32_t r, int32_t c, int32_t (&t)[2][3][2])
{
    // The low corner decides which diagonal splits the cell: corners 1 and 4 join (r + 1, c) to
    // (r, c + 1), the others (r, c) to (r + 1, c + 1). All four triangles run the same way round,
    // which the facet normals depend on.
    const int32_t corner = GetCellLowCorner(r, c);
    if (corner == 1 || corner == 4) {
        const int32_t a[2][3][2] = {{{r, c}, {r + 1, c}, {r, c + 1}}, {{r + 1, c + 1}, {r, c + 1}, {r + 1, c}}};
        std::copy(&a[0][0][0], &a[0][0][0] + 12, &t[0][0][0]);
    } else {
        const int32_t a[2][3][2] = {{{r, c}, {r + 1, c}, {r + 1, c + 1}}, {{r + 1, c + 1}, {r, c + 1}, {r, c}}};
        std::copy(&a[0][0][0], &a[0][0][0] + 12, &t[0][0][0]);
    }
}

void FillMesh(int32_t slot, TChunkGeometry& g)
{
    // 0: the chunk has no mesh of the kind (a refill before any build).
    T3D_Mesh* mesh = slot > 0 ? MeshAt(*MainRender, slot) : nullptr;
    if (mesh == nullptr)
        return;
    // An empty import, rather than none, clears what an earlier build left in the mesh.
    if (g.Indices.empty()) {
        mesh->ImportGeometry({}, {});
        return;
    }
    // The blocks' subsets go in with the geometry: the mesh may be uploaded,
    // and its data freed, as soon as the import has queued it.
    int32_t counts[std::size(ChunkBlockOrder)];
    // The indices were appended block by block in ChunkBlockOrder, so the counts must be listed in
    // that order to mark the right ranges.
    for (size_t i = 0; i < std::size(ChunkBlockOrder); i++)
        counts[i] = g.BlockIndices[ChunkBlockOrder[i]];
    mesh->ImportGeometry(g.Vertices, g.Indices, counts);
}

int32_t AddChunkMesh(int32_t format, const std::string& name)
{
    return MainRender->Mesh_Add(format, name, 0);
}

} // namespace

// Adds up the layer weights of the three corners by kind and picks up to four kinds, the strongest
// first. The key is the picks as digits in base 17, so it is unique for each ordered set: kind 5
// followed by kind 2 gives 5 + 2 * 17 = 39, the reverse gives 87.
TTriangleTextureSet TriangleTextureSet(const int32_t (&vertices)[3][2])
{
    int32_t sums[17] = {};
    for (const auto& p : vertices) {
        const TTerrainVertex& v = TerrainVertex(p[0], p[1]);
        for (int i = 0; i < v.LayerCount && i < 3; i++)
            if (v.Layers[i].Kind >= 1 && v.Layers[i].Kind <= 16)
                sums[v.Layers[i].Kind] += v.Layers[i].Weight;
    }
    TTriangleTextureSet set;
    int32_t power = 1;
    for (int m = 0; m < 4; m++) {
        int best = 0;
        for (int k = 1; k <= 16; k++)
            if (sums[k] > 0 && (best == 0 || sums[k] > sums[best]))
                best = k;
        if (best == 0)
            break;
        set.Kinds[m] = static_cast<uint8_t>(best);
        set.Key += best * power;
        power *= 17;
        // Clearing the winner lets the next round find the next strongest.
        sums[best] = 0;
    }
    return set;
}

void AtlasUV(int32_t kind, float x, float z, float x0, float z0, float& u, float& v)
{
    const int32_t column = (kind - 1) % 4, row = (kind - 1) / 4;
    u = ((x - x0) / 16 * 500 / 512 + 6.0f / 512) / 4 + column / 4.0f;
    v = ((1 - (z - z0) / 16) * 500 / 512 + 6.0f / 512) / 4 + row / 4.0f;
}

namespace {

// Lays down the chunk's three meshes. Reads the map alone: the chunks of a
// batch are collected side by side.
void CollectChunkGeometry(int32_t chunk, TChunkGeometry (&meshes)[3])
{
    // With 4 chunks per side, chunk 6 starts at row 64 and column 64.
    const int32_t r0 = (chunk - 1) / Chunks64PerSide * 64;
    const int32_t c0 = (chunk - 1) % Chunks64PerSide * 64;

    // Texture sets of every triangle, numbered by key in ascending order.
    struct TCellSets {
        TTriangleTextureSet Sets[2];
    };
    // A first pass works out each triangle's set once and keeps it by row and column within the
    // chunk. The second pass finds it again by triangle number, so both depend on CellTriangles
    // giving the same order.
    std::vector<TCellSets> cells(64 * 64);
    std::vector<int32_t> keys;
    for (int32_t dc = 0; dc < 64; dc++)
        for (int32_t dr = 0; dr < 64; dr++) {
            int32_t t[2][3][2];
            CellTriangles(r0 + dr, c0 + dc, t);
            TCellSets& cell = cells[static_cast<size_t>(dr) * 64 + static_cast<size_t>(dc)];
            for (int i = 0; i < 2; i++) {
                cell.Sets[i] = TriangleTextureSet(t[i]);
                keys.push_back(cell.Sets[i].Key);
            }
        }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    auto setNumber = [&](int32_t key) {
        // Each key looked up was gathered above, so the search finds an exact match; numbers start
        // at 1.
        return static_cast<uint64_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin() + 1);
    };

    for (const int32_t b : ChunkBlockOrder) {
        // Blocks are numbered by row, four to a row: block 6 starts 16 rows and 32 columns into
        // the chunk.
        const int32_t br = r0 + 16 * (b / 4), bc = c0 + 16 * (b % 4);
        const float x0 = TerrainVertex(br, bc).Position.x, z0 = TerrainVertex(br, bc).Position.z;
        int32_t before[3];
        for (int m = 0; m < 3; m++) {
            // Sharing must stop at the block's edge: the ids count from the block's corner and
            // would collide, and ground coordinates are measured from the block's origin, so a
            // point on the border needs its own vertex in each block.
            meshes[m].Shared.clear();
            before[m] = static_cast<int32_t>(meshes[m].Indices.size());
        }
        for (int32_t c = bc; c < bc + 16; c++)
            for (int32_t r = br; r < br + 16; r++) {
                int32_t t[2][3][2];
                CellTriangles(r, c, t);
                const TCellSets& sets = cells[static_cast<size_t>(r - r0) * 64 + static_cast<size_t>(c - c0)];
                for (int i = 0; i < 2; i++) {
                    bool water = false, ground = false, hill = false;
                    for (const auto& p : t[i]) {
                        const TTerrainVertex& v = TerrainVertex(p[0], p[1]);
                        // A corner exactly at the water level counts as both. A shore triangle
                        // therefore goes into the water mesh and a ground mesh, while one wholly
                        // below the surface has no ground.
                        water |= v.Position.y <= v.WaterLevel;
                        ground |= v.Position.y >= v.WaterLevel;
                        // One corner of a hill class is enough to move the whole triangle to the
                        // hill mesh.
                        hill |= IsHillClass(MapCell(p[0], p[1]).TerrainClass);
                    }
                    if (water) {
                        TChunkGeometry& g = meshes[MeshWater];
                        for (const auto& p : t[i]) {
                            const uint64_t id =
                                static_cast<uint64_t>(p[0] - br) * 17 + static_cast<uint64_t>(p[1] - bc);
                            // The index offered is that of the vertex about to be appended; when
                            // the point is already known, its earlier index stays.
                            auto [it, added] = g.Shared.try_emplace(id, static_cast<uint16_t>(g.Vertices.size()));
                            if (added)
                                g.Vertices.push_back(WaterVertex(p[0], p[1]));
                            g.Indices.push_back(it->second);
                        }
                    }
                    if (!ground)
                        continue;
                    TChunkGeometry& g = meshes[hill ? MeshHill : MeshLand];
                    const TTriangleTextureSet& set = sets.Sets[i];
                    const uint64_t number = setNumber(set.Key);
                    int32_t emitted[3];
                    for (int j = 0; j < 3; j++) {
                        const auto& p = t[i][j];
                        // A facet corner gets a vertex of its own for each triangle, because its
                        // normal is replaced below; on a shared vertex that would alter the
                        // neighbouring triangles too.
                        const bool facet = hill && TerrainVertex(p[0], p[1]).Facet != 0;
                        if (facet) {
                            emitted[j] = static_cast<int32_t>(g.Vertices.size());
                            g.Vertices.push_back(GroundVertex(p[0], p[1], set, x0, z0));
                        } else {
                            // The set number sits above the 16 bits of the grid point, so the same
                            // point under two sets makes two vertices.
                            const uint64_t id = (number << 16) | static_cast<uint64_t>((p[0] - br) * 17 + (p[1] - bc));
                            auto [it, added] = g.Shared.try_emplace(id, static_cast<uint16_t>(g.Vertices.size()));
                            if (added)
                                g.Vertices.push_back(GroundVertex(p[0], p[1], set, x0, z0));
                            emitted[j] = it->second;
                        }
                        g.Indices.push_back(static_cast<uint16_t>(emitted[j]));
                    }
                    if (hill) {
                        const TVec3 normal = FacetNormal(g.Vertices[static_cast<size_t>(emitted[0])].Position,
                                                         g.Vertices[static_cast<size_t>(emitted[1])].Position,
                                                         g.Vertices[static_cast<size_t>(emitted[2])].Position);
                        // Corners without the facet mark keep the smooth terrain normal, so flat
                        // and rounded shading can meet within one triangle.
                        for (int j = 0; j < 3; j++)
                            if (TerrainVertex(t[i][j][0], t[i][j][1]).Facet != 0)
                                g.Vertices[static_cast<size_t>(emitted[j])].Normal = normal;
                    }
                }
            }
        for (int m = 0; m < 3; m++)
            meshes[m].BlockIndices[b] = static_cast<int32_t>(meshes[m].Indices.size()) - before[m];
    }
    // The lookup maps are released at once, since a batch holds the geometry of many chunks until
    // it is packed.
    for (TChunkGeometry& g : meshes)
        g.Shared = {};
}

// Makes the renderer meshes of entry k and names them, on the calling
// thread: slots and names follow the chunk order.
void CreateChunkMeshes(size_t k)
{
    {
        // The counters are raised before use, so the names start at 1 after a whole build resets
        // them.
        WaterChunkMeshes[k] = AddChunkMesh(MESH_WATER, "WaterCell" + std::to_string(++WaterNames));
        LandChunkMeshes[k] = AddChunkMesh(MESH_LANDSKAPE, "PlainCell" + std::to_string(++LandNames));
        HillChunkMeshes[k] = AddChunkMesh(MESH_LANDSKAPE, "HillCell" + std::to_string(++HillNames));
        if (T3D_Mesh* water = MeshAt(*MainRender, WaterChunkMeshes[k])) {
            water->SetTexture(LandscapeFolder + "WaterRipple1_n.DDS", 0, 0);
            water->SetTexture(LandscapeFolder + "WaterRipple2_n.DDS", 1, 0);
            water->SetTexture(LandscapeFolder + "WaterSky.DDS", 2, 0);
        }
        const std::pair<int32_t, const char*> grounds[2] = {{LandChunkMeshes[k], "LandTextures"},
                                                            {HillChunkMeshes[k], "HillTextures"}};
        for (const auto& [slot, atlas] : grounds)
            if (T3D_Mesh* mesh = MeshAt(*MainRender, slot)) {
                mesh->SetTexture(LandscapeFolder + atlas + ".DDS", 0, 1);
                mesh->SetTexture(LandscapeFolder + atlas + "_n.DDS", 2, 1);
            }
    }
}

void FillChunkMeshes(size_t k, TChunkGeometry (&meshes)[3])
{
    FillMesh(WaterChunkMeshes[k], meshes[MeshWater]);
    FillMesh(LandChunkMeshes[k], meshes[MeshLand]);
    FillMesh(HillChunkMeshes[k], meshes[MeshHill]);
    // Resetting matters beyond freeing memory: collecting appends to whatever the arrays hold, and
    // the next batch uses the same entries again.
    for (TChunkGeometry& g : meshes)
        g = TChunkGeometry{};
}

} // namespace

// With create, new meshes are made and entered in the tables; without it, the existing ones are
// refilled. The progress counter gains two per created chunk, one before and one after the
// filling, matching the batched build.
void BuildChunkMesh(int32_t chunk, bool create)
{
    if (MainRender == nullptr || chunk < 1 || chunk > Chunk64Count || Chunks64PerSide < 1)
        return;
    const size_t k = static_cast<size_t>(chunk);
    // The tables must already have been sized by a whole build; until then the call does nothing.
    if (k >= WaterChunkMeshes.size() || k >= LandChunkMeshes.size() || k >= HillChunkMeshes.size())
        return;
    TChunkGeometry meshes[3];
    CollectChunkGeometry(chunk, meshes);
    if (create) {
        LoadingProgress += 1;
        CreateChunkMeshes(k);
    }
    FillChunkMeshes(k, meshes);
    if (create)
        LoadingProgress += 1;
}

void BuildTerrainChunkMeshes()
{
    // One more than the chunks, because entry 0 is unused. The tables are reset before the early
    // return, so without a renderer they hold zeros, meaning no mesh.
    const size_t size = static_cast<size_t>(std::max(Chunk64Count, 0)) + 1;
    WaterChunkMeshes.assign(size, 0);
    LandChunkMeshes.assign(size, 0);
    HillChunkMeshes.assign(size, 0);
    WaterNames = LandNames = HillNames = 0;
    if (MainRender == nullptr || Chunk64Count < 1 || Chunks64PerSide < 1)
        return;
    const int32_t workers = MapBuildWorkers();
    if (workers == 1) {
        for (int32_t chunk = 1; chunk <= Chunk64Count; chunk++)
            BuildChunkMesh(chunk, true);
        return;
    }
    // In batches, so only a batch's geometry is held at a time: laid down
    // side by side, the meshes made in chunk order, then packed side by side.
    struct TBatchChunk {
        TChunkGeometry Meshes[3];
    };
    const int32_t batch = workers * 4;
    std::vector<TBatchChunk> chunks(static_cast<size_t>(batch));
    for (int32_t first = 1; first <= Chunk64Count; first += batch) {
        // The last batch may be short: with 100 chunks and batches of 16 it begins at 97 and has
        // 4.
        const int32_t count = std::min(Chunk64Count - first + 1, batch);
        // Job i writes its own entry of chunks alone, so the jobs share no output.
        RunMapBuildJobs(workers, count, [&](int32_t i) { CollectChunkGeometry(first + i, chunks[size_t(i)].Meshes); });
        std::vector<int32_t> slots;
        for (int32_t i = 0; i < count; i++) {
            const size_t k = static_cast<size_t>(first + i);
            LoadingProgress += 1;
            CreateChunkMeshes(k);
            slots.insert(slots.end(), {WaterChunkMeshes[k], LandChunkMeshes[k], HillChunkMeshes[k]});
        }
        RunMapBuildJobs(workers, count, [&](int32_t i) {
            FillChunkMeshes(static_cast<size_t>(first + i), chunks[size_t(i)].Meshes);
            LoadingProgress += 1;
        });
        // The workers queue their uploads in the order they finish; this puts them back into chunk
        // order.
        OrderQueuedUploads(slots);
    }
}

// ---------------------------------------------------------------------------
// Build workers

namespace {

int32_t MapBuildWorkersWanted = 0; // 0: one per usable processor

// Handed out one at a time: the chunks' loads differ widely (water, forest,
// bare hills), so fixed shares would leave workers idle.
struct TMapBuildJob {
    int32_t Count = 0;
    std::atomic<int32_t> Next{0};
    const std::function<void(int32_t)>* Run = nullptr;
};

void MapBuildTask(int32_t, void* userData)
{
    TMapBuildJob& job = *static_cast<TMapBuildJob*>(userData);
    // Each fetch_add hands a number to exactly one worker. A worker stops at the first number not
    // below Count, so Next ends up past it.
    for (int32_t i = job.Next.fetch_add(1); i < job.Count; i = job.Next.fetch_add(1))
        (*job.Run)(i);
}

} // namespace

void SetMapBuildWorkers(int32_t workers)
{
    // A negative number counts as 0, the automatic choice.
    MapBuildWorkersWanted = std::max(0, workers);
}

// Gives 1, a build on the calling thread, when there is no renderer or its uploads are not
// deferred. The flag is read under the queue's lock. A wanted number is limited by
// ParallelizerMaxWorkers, the automatic one by 8.
int32_t MapBuildWorkers()
{
    if (MainRender == nullptr)
        return 1;
    {
        std::lock_guard<TCriticalSection> guard(UploadQueueLock);
        if (MainRender->DeferUploads == 0)
            return 1;
    }
    return MapBuildWorkersWanted > 0 ? std::min(MapBuildWorkersWanted, ParallelizerMaxWorkers)
                                     : std::clamp(UsableProcessors(), 1, 8);
}

void RunMapBuildJobs(int32_t workers, int32_t count, const std::function<void(int32_t)>& job)
{
    // More workers than jobs would find nothing to do. A count of 0 ends in the plain loop, which
    // then runs no job.
    workers = std::min(workers, count);
    if (workers <= 1) {
        for (int32_t i = 0; i < count; i++)
            job(i);
        return;
    }
    // Made on first use and kept: the threads sleep between map builds.
    static TParallelizer pool;
    // The pool grows when more workers are asked for and does not shrink; a smaller run uses part
    // of it. Neither variable is guarded, so calls must not overlap.
    static int32_t poolWorkers = 0;
    if (poolWorkers < workers) {
        pool.InitWorkers(workers);
        pool.Watch = false;
        poolWorkers = workers;
    }
    // The workers hold pointers to this local state and to the caller's job, so both must outlive
    // the run.
    TMapBuildJob state;
    state.Count = count;
    state.Run = &job;
    pool.RunWorkers(MapBuildTask, workers, &state, true);
}

void OrderQueuedUploads(const std::vector<int32_t>& slots)
{
    if (MainRender == nullptr)
        return;
    std::unordered_map<const void*, size_t> rank;
    for (const int32_t slot : slots)
        if (T3D_Mesh* mesh = MeshAt(*MainRender, slot))
            rank.emplace(static_cast<const void*>(static_cast<T3D_UniversalResource*>(mesh)), rank.size());
    // The lock is held from the scan to the writing back; otherwise the remembered places could
    // shift in between.
    std::lock_guard<TCriticalSection> guard(UploadQueueLock);
    std::vector<size_t> places;
    std::vector<std::pair<size_t, TUploadTask>> tasks;
    for (size_t k = 0; k < MainRender->UploadQueue.size(); k++) {
        const TUploadTask& task = MainRender->UploadQueue[k];
        const auto at = rank.find(task.Object);
        if (task.Kind != UPLOAD_MESH || at == rank.end())
            continue;
        // Only the places held by these meshes are refilled and other tasks stay put: mesh 3, a
        // texture, mesh 1 becomes mesh 1, the texture, mesh 3.
        places.push_back(k);
        tasks.emplace_back(at->second, task);
    }
    // A stable sort keeps several tasks of one mesh in the order they were queued.
    std::stable_sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < places.size(); k++)
        MainRender->UploadQueue[places[k]] = tasks[k].second;
}
