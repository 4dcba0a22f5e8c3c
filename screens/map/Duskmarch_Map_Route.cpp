/*
 * Shows an army's route on the map as a row of arrows lying on the terrain. Showing a route turns
 * the army's position and remaining waypoints into evenly spaced points, then copies the arrow
 * once per point into one shared mesh, drawn through one instance in the MAP scene. As the army
 * walks, only the start of that mesh's draw range moves on; the geometry stays as built. The state
 * is in MapState.ArmyPath: Init must run first to set the mesh number, and progress updates do
 * nothing until Show has filled the point list.
 */
#include <cmath>

#include <algorithm>
#include <cstring>

#include "model/world/World_Tables.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Materials.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/map/Landscape_Placement.h"
#include "scenes/terrain/Landscape_Terrain.h"
#include "screens/kit/Duskmarch_SharedSprites.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/Duskmarch_MapState.h"


// Cuts the route into equal steps and puts one point in the middle of each. A route 10 long gets 4
// steps of 2.5, with points at 1.25, 3.75, 6.25 and 8.75. Fewer than two waypoints leave the list
// empty.
void ComputeRoutePoints(const std::vector<TVec2>& waypoints, std::vector<TVisualPathPoint>& points)
{
    points.clear();
    if (waypoints.size() < 2)
        return;
    std::vector<double> lengths;
    double total = 0;
    for (size_t k = 1; k < waypoints.size(); ++k) {
        const double dx = waypoints[k].x - waypoints[k - 1].x, dz = waypoints[k].y - waypoints[k - 1].y;
        lengths.push_back(std::sqrt(dx * dx + dz * dz));
        total += lengths.back();
    }
    // The step is stretched or shrunk from 2.5 to fit a whole number: length 6 rounds 2.4 to 2
    // steps of 3. A route shorter than 1.25 rounds to 0 and gets no points.
    const long count = std::lround(total / 2.5);
    if (count <= 0)
        return;
    const double spacing = total / static_cast<double>(count);
    size_t segment = 0;
    double before = 0;
    for (long i = 0; i < count; ++i) {
        const double at = spacing / 2 + spacing * static_cast<double>(i);
        // The distance only grows from point to point, so the search goes on from the last segment
        // used. The bound on segment keeps a rounding error in the sums from running past the last
        // one.
        while (segment + 1 < lengths.size() && before + lengths[segment] < at) {
            before += lengths[segment];
            ++segment;
        }
        // Two equal waypoints in a row make a segment of length zero, which must not be divided
        // by.
        const double t = lengths[segment] > 0 ? (at - before) / lengths[segment] : 0;
        const TVec2& a = waypoints[segment];
        const TVec2& b = waypoints[segment + 1];
        points.push_back({static_cast<float>(a.x + (b.x - a.x) * t), static_cast<float>(a.y + (b.y - a.y) * t), 1, 0});
    }
    // Each point faces the next one (the last the route's end); a zero
    // length keeps the previous direction.
    float cosine = 1, sine = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        const float nx = k + 1 < points.size() ? points[k + 1].X : waypoints.back().x;
        const float nz = k + 1 < points.size() ? points[k + 1].Z : waypoints.back().y;
        const float dx = nx - points[k].X, dz = nz - points[k].Z;
        const float length = std::sqrt(dx * dx + dz * dz);
        if (length > 0) {
            cosine = dx / length;
            sine = dz / length;
        }
        points[k].Cos = cosine;
        points[k].Sin = sine;
    }
}

namespace {

// Translucent orange (ARGB): the route lies over the terrain without hiding it.
constexpr uint32_t RouteArrowColour = 0x50FF7800u;
constexpr float RouteArrowScale = 2.0f;
constexpr float RouteArrowLift = 0.3f;

T3D_Mesh* RouteMesh()
{
    return MainRender != nullptr && MapState.ArmyPath.Mesh >= 0 ? MainRender->Mesh_Get(MapState.ArmyPath.Mesh) : nullptr;
}

T3D_SceneMesh* RouteInstance()
{
    T3D_Scene* scene = MapScene();
    return scene != nullptr && MapState.ArmyPath.Instance >= 0 ? scene->GetMesh(MapState.ArmyPath.Instance) : nullptr;
}

// The copies of the arrow that one mesh can hold (16-bit indices).
int32_t DrawnPointLimit(int32_t templateVertices)
{
    return templateVertices > 0 ? MESH_MAX_VERTICES / templateVertices : 0;
}

// The instance of the route mesh in the MAP scene, made the first time.
bool EnsureRouteInstance()
{
    T3D_Scene* scene = MapScene();
    if (scene == nullptr || RouteMesh() == nullptr)
        return false;
    const T3D_SceneMesh* instance = RouteInstance();
    // A number left in ArmyPath may lead to an instance of some other mesh; that counts as none,
    // and a new instance is added.
    if (instance != nullptr && instance->MeshIndex == MapState.ArmyPath.Mesh)
        return true;
    MapState.ArmyPath.Instance = scene->AddMesh(MapState.ArmyPath.Mesh, "ArmyPath");
    SetupMapMeshMaterial("MAP", MapState.ArmyPath.Instance, MAP_MATERIAL_ROUTE, "", -1);
    if (T3D_SceneMesh* made = RouteInstance())
        made->Constants.SetVec4(CONSTANT_PIXEL, 0, "k_AGSO", 1, 1, 1, 1, MAP_SHADER_GROUPS);
    scene->SortPass("MAIN");
    MapState.ArmyPath.Progress = 0;
    return RouteInstance() != nullptr;
}

// The draw range from the point after `first` to the end, with its bounds.
void SetRouteDrawRange(T3D_Mesh& mesh, int32_t firstPoint)
{
    // With 12 indices per arrow, firstPoint 3 starts at index 36 and leaves arrows 0 to 2 undrawn.
    // The clamp turns a start past the end into an empty range.
    const int32_t first = std::clamp(firstPoint * MapState.ArmyPath.IndicesPerPoint, 0, mesh.IndexCount);
    mesh.Subsets.clear();
    mesh.CalcBounds(first, mesh.IndexCount - first);
}

// Returns early when the visibility would not change, which spares a rebuild of the pipe.
void ShowRouteInstance(bool visible)
{
    T3D_SceneMesh* instance = RouteInstance();
    if (instance == nullptr || (instance->Visible != 0) == visible)
        return;
    instance->Visible = visible ? 1 : 0;
    RebuildMapPipe();
}

} // namespace

void BuildRouteGeometry(const T3D_Mesh& arrow, const std::vector<TVisualPathPoint>& points,
                        std::vector<T3D_Vertex>& vertices, std::vector<uint16_t>& indices, bool onTerrain)
{
    vertices.clear();
    indices.clear();
    const int32_t perArrow = arrow.VertexCount;
    // The position is read from the first 12 bytes of each vertex, so a shorter stride or a buffer
    // too small for its vertex count yields empty lists.
    if (perArrow <= 0 || arrow.VertexStride < 12 ||
        arrow.Vertices.size() < static_cast<size_t>(perArrow) * static_cast<size_t>(arrow.VertexStride))
        return;
    // Points past the limit get no arrow; otherwise base + index below would overflow 16 bits.
    const size_t count = std::min(points.size(), static_cast<size_t>(DrawnPointLimit(perArrow)));
    vertices.resize(count * static_cast<size_t>(perArrow));
    indices.reserve(count * arrow.Indices.size());
    for (size_t k = 0; k < count; ++k) {
        const TVisualPathPoint& p = points[k];
        const size_t base = k * static_cast<size_t>(perArrow);
        for (int32_t v = 0; v < perArrow; ++v) {
            float at[3];
            std::memcpy(at, arrow.Vertices.data() + static_cast<size_t>(v) * arrow.VertexStride, sizeof at);
            // The arrow points along +z; turned so that +z goes along (cos, sin).
            const float x = (at[0] * p.Sin + at[2] * p.Cos) * RouteArrowScale + p.X;
            // For a route along +x (Cos 1, Sin 0) a template vertex at (0, 0, 1) lands at x = p.X
            // + 2, z = p.Z.
            const float z = (at[2] * p.Sin - at[0] * p.Cos) * RouteArrowScale + p.Z;
            T3D_Vertex& out = vertices[base + static_cast<size_t>(v)];
            out.Position = {x, at[1] * RouteArrowScale, z};
            if (onTerrain) {
                TVec3 ground{};
                // The ground is looked up under each vertex, so an arrow bends with the slope and
                // its template height is dropped.
                GetTerrainPoint(out.Position, false, ground);
                out.Position.y = ground.y + RouteArrowLift;
            }
            out.Normal = {0, 1, 0};
            out.Color = RouteArrowColour;
        }
        for (const uint16_t index : arrow.Indices)
            if (index < perArrow)
                indices.push_back(static_cast<uint16_t>(base + index));
    }
}

void VisualArmyPath_Init()
{
    MapState.ArmyPath = TVisualArmyPath{};
    if (MainRender == nullptr)
        return;
    // Made once; a second start-up keeps the mesh it made.
    static int32_t made = -1;
    // The name is checked too: if the kept number now leads to no mesh or to a different one, the
    // mesh is made again.
    const T3D_Mesh* existing = MainRender->Mesh_Get(made);
    if (existing == nullptr || existing->Name != "ArmyPath")
        made = MainRender->Mesh_Add(MESH_NORMALMAPPED, "ArmyPath", 1);
    MapState.ArmyPath.Mesh = made;
}

// Replaces whichever route was shown before, since all armies share the one mesh. The points are
// computed even when there is no instance to draw them.
void VisualArmyPath_Show(int32_t army)
{
    if (army < 0 || static_cast<size_t>(army) >= ArmyTrackers.size() || static_cast<size_t>(army) >= GameArmies.size())
        return;
    const bool drawn = EnsureRouteInstance();
    const TPF_Tracker& tracker = ArmyTrackers[static_cast<size_t>(army)];
    std::vector<TVec2> waypoints;
    const TGameArmy& a = GameArmies[static_cast<size_t>(army)];
    waypoints.push_back({a.Pos[0], a.Pos[2]});
    // The army's own position stands in for the waypoints already passed. The count is an
    // inclusive last index: with WaypointIndex 3 and WaypointCount 5, waypoints 3, 4 and 5 follow
    // the position.
    for (int32_t k = std::max(1, tracker.WaypointIndex);
         k <= tracker.WaypointCount && static_cast<size_t>(k) < tracker.Waypoints.size(); ++k)
        waypoints.push_back({static_cast<float>(tracker.Waypoints[static_cast<size_t>(k)].X),
                             static_cast<float>(tracker.Waypoints[static_cast<size_t>(k)].Y)});
    ComputeRoutePoints(waypoints, MapState.ArmyPath.Points);
    MapState.ArmyPath.Progress = 0;
    if (!drawn)
        return;
    T3D_Mesh* mesh = RouteMesh();
    const T3D_Mesh* arrow = MainRender->Mesh_Get(SharedMeshes().WayArrow);
    if (MapState.ArmyPath.Points.empty() || arrow == nullptr) {
        ShowRouteInstance(false);
        return;
    }
    // Static, so the buffers keep their memory from one route to the next; the function must
    // therefore not run on two threads at once.
    static T3D_VertexArray vertices;
    static TWordArray indices;
    BuildRouteGeometry(*arrow, MapState.ArmyPath.Points, vertices, indices, true);
    // Has to be set before SetRouteDrawRange, which multiplies by it.
    MapState.ArmyPath.IndicesPerPoint = static_cast<int32_t>(arrow->Indices.size());
    mesh->ImportGeometry(vertices, indices);
    SetRouteDrawRange(*mesh, 0);
    // Set directly because ShowRouteInstance returns early for an instance already visible, while
    // new geometry needs the pipe rebuilt either way.
    if (T3D_SceneMesh* instance = RouteInstance())
        instance->Visible = 1;
    RebuildMapPipe();
}

// Moves progress to the nearest of the current point and the next three, so it never goes back and
// cannot leap to a far part of a route that passes close by. At progress 5 it looks at points 5 to
// 8.
void VisualArmyPath_UpdateProgress(int32_t army)
{
    if (MapState.ArmyPath.Points.empty() || army < 0 || static_cast<size_t>(army) >= GameArmies.size())
        return;
    const TGameArmy& a = GameArmies[static_cast<size_t>(army)];
    int32_t best = MapState.ArmyPath.Progress;
    float bestDistance = 1e30f;
    const int32_t last = static_cast<int32_t>(MapState.ArmyPath.Points.size()) - 1;
    for (int32_t k = MapState.ArmyPath.Progress; k <= std::min(last, MapState.ArmyPath.Progress + 3); ++k) {
        const float dx = MapState.ArmyPath.Points[static_cast<size_t>(k)].X - a.Pos[0];
        const float dz = MapState.ArmyPath.Points[static_cast<size_t>(k)].Z - a.Pos[2];
        if (dx * dx + dz * dz < bestDistance) {
            bestDistance = dx * dx + dz * dz;
            best = k;
        }
    }
    const bool moved = best != MapState.ArmyPath.Progress;
    MapState.ArmyPath.Progress = best;
    // Reaching the last point ends the display, so a route of a single point is hidden at the
    // first update.
    if (best == last) {
        VisualArmyPath_Hide();
        return;
    }
    if (T3D_Mesh* mesh = RouteMesh(); mesh != nullptr && moved && RouteInstance() != nullptr) {
        // The arrow nearest the army goes as well, hence the + 1.
        SetRouteDrawRange(*mesh, best + 1);
        InvalidateMapPasses();
        MapState.PipeStale = 1;
    }
}

// With the points cleared, progress updates do nothing until the next Show. The mesh and its
// instance stay for reuse.
void VisualArmyPath_Hide()
{
    MapState.ArmyPath.Points.clear();
    ShowRouteInstance(false);
}
