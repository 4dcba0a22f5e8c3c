// render_check map: the sample scenario built as the game loading worker
// builds it, seen over the town at a minute of the day through the whole
// "MAP" pipeline.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/Support.h"
#include "model/ai/AIMain.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/scenario/Terrain.h"
#include "model/tables/BuildingType.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/resources/QX9_Render_Png.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/map/Landscape_MapBuild.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/map/Landscape_SceneHooks.h"
#include "scenes/personage/PersonageRender.h"
#include "scenes/terrain/Landscape_Models.h"
#include "scenes/map/Landscape_Placement.h"
#include "scenes/terrain/Landscape_Terrain.h"
#include "tools/render_check/RenderCheck.h"
#include "tools/render_check/RenderCheck_Map.h"

using namespace RenderCheck;

namespace {

TVec3 Position(const void* pos)
{
    TVec3 at;
    std::memcpy(&at, pos, sizeof at);
    return at;
}

// Where a world point lands on the frame (pixels from the top left); false
// behind the camera.
bool ScreenPoint(const TVec3& world, int& x, int& y)
{
    TMatrix4 m;
    MatrixMultiply(MapCamera.Camera, MapCamera.LookMatrix, m);
    MatrixMultiply(m, MapCamera.Projection, m);
    TVec4 clip;
    Vec4Transform(TVec4{world.x, world.y, world.z, 1}, m, clip);
    if (clip.w <= 0)
        return false;
    x = static_cast<int>((clip.x / clip.w + 1) / 2 * static_cast<float>(Width));
    y = static_cast<int>((1 - clip.y / clip.w) / 2 * static_cast<float>(Height));
    return x >= 0 && x < Width && y >= 0 && y < Height;
}

// The pick number the "CP_INDEX" copy holds under a frame pixel.
uint16_t PickAt(int x, int y)
{
    const int size = RenderSettings.PickingSize;
    uint16_t pick = 0;
    MainRender->Texture_ReadPixel(MapTargets.PickIndexReadBack, x * size / Width, y * size / Height, &pick);
    return pick;
}

// The frame pixel nearest (x, y), within 48 pixels, whose pick number is
// pick: the town's anchor may lie on its open square.
bool FindPick(int32_t pick, int& x, int& y)
{
    int best = -1, bestX = 0, bestY = 0;
    for (int dy = -48; dy <= 48; dy += 2)
        for (int dx = -48; dx <= 48; dx += 2) {
            const int px = x + dx, py = y + dy, d = dx * dx + dy * dy;
            if (px < 0 || py < 0 || px >= Width || py >= Height || (best >= 0 && d >= best))
                continue;
            if (PickAt(px, py) == pick)
                best = d, bestX = px, bestY = py;
        }
    x = bestX, y = bestY;
    return best >= 0;
}

int32_t FirstBuildingOfType(TBuildingType type)
{
    for (int32_t b = 1; b <= MapBuildings.Count; b++)
        if (MapBuildings[b].BuildingType == static_cast<uint8_t>(type))
            return b;
    return 0;
}

// The drawn cover against the headless one: vertices farther than three
// from every building and object anchor must cost the same. The drawn costs
// stay in the tables.
void CompareCover()
{
    const int32_t n = MapInit.MapSizeMinus1;
    TTerrainVertexGrid drawn = TerrainVertices;
    HeadlessUpdateMapChunks({});
    std::vector<uint8_t> near(static_cast<size_t>(n + 1) * (n + 1), 0);
    auto markAround = [&](const TVec3& at, int32_t radius) {
        const int32_t x0 = static_cast<int32_t>(at.x), z0 = static_cast<int32_t>(at.z);
        for (int32_t x = std::max(0, x0 - radius); x <= std::min(n, x0 + radius + 1); x++)
            for (int32_t z = std::max(0, z0 - radius); z <= std::min(n, z0 + radius + 1); z++)
                near[static_cast<size_t>(x) * (n + 1) + z] = 1;
    };
    for (int32_t o = 1; o <= MapObjects.Count; o++)
        markAround(Position(MapObjects[o].Pos), 3);
    // A building's drawn footprint reaches as far as its model does.
    for (int32_t b = 1; b <= MapBuildings.Count; b++)
        markAround(Position(MapBuildings[b].Pos), 3);
    for (int32_t x = 0; x <= n; x++)
        for (int32_t z = 0; z <= n; z++)
            if (drawn[static_cast<size_t>(x) * MapGridSide + z].Cover != 0)
                markAround(TVec3{static_cast<float>(x), 0, static_cast<float>(z)}, 3);
    int64_t compared = 0, mismatched = 0;
    for (int32_t x = 0; x <= n; x++)
        for (int32_t z = 0; z <= n; z++) {
            if (near[static_cast<size_t>(x) * (n + 1) + z] != 0)
                continue;
            compared++;
            mismatched += TerrainVertex(x, z).Cost != drawn[static_cast<size_t>(x) * MapGridSide + z].Cost;
        }
    TerrainVertices = std::move(drawn);
    Value("cover_compared", compared);
    Value("cover_mismatched", mismatched);
}

// Every vertex a building covers lies inside the box its placed parts span
// on the ground (a unit of slack for the texels around a vertex).
void CheckFootprints()
{
    T3D_Scene& scene = *MapScene();
    scene.UpdateAttachments();
    int64_t covered = 0, outside = 0;
    for (int32_t b = 1; b <= MapBuildings.Count && static_cast<size_t>(b) < BuildingInstances.size(); b++) {
        float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
        for (int32_t instance : BuildingInstances[static_cast<size_t>(b)]) {
            const T3D_SceneMesh* part = scene.GetMesh(instance);
            const T3D_Mesh* mesh = part != nullptr ? part->Mesh() : nullptr;
            if (mesh == nullptr)
                continue;
            TMatrix4 world;
            MatrixProduct(*part->ParentMatrix, *part->World, world);
            for (const T3D_Subset& subset : mesh->Subsets)
                for (const auto& corner : subset.Corners) {
                    TVec3 p;
                    Vec3TransformCoord(TVec3{corner[0], corner[1], corner[2]}, world, p);
                    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                    minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
                }
        }
        const int32_t n = MapInit.MapSizeMinus1;
        for (int32_t x = 0; x <= n; x++)
            for (int32_t z = 0; z <= n; z++) {
                if (TerrainVertex(x, z).Cover != b)
                    continue;
                covered++;
                const float fx = static_cast<float>(x), fz = static_cast<float>(z);
                outside += fx < minX - 1 || fx > maxX + 1 || fz < minZ - 1 || fz > maxZ + 1;
            }
    }
    Value("cover_vertices", covered);
    Value("cover_outside", outside);
}

// One frame as the map screen draws it: the camera and shadow fit, the
// light, the poses, the visibility pass rebuilt, the whole pipeline with the
// index picking on.
void DrawFrame(int32_t minute)
{
    T3D_Scene& scene = *MapScene();
    UpdateDaylight(int64_t{minute} * 10000);
    LightSet.Changed = 1;
    const int32_t now = 1000;
    for (size_t a = 0; a < ArmyRenders.size(); a++)
        if (ArmyRenders[a].Visible != 0)
            UpdatePersonageAnimation("MAP", ArmyRenders[a].Render, now, 0);
    AnimateMapObjects(now);
    UpdateMapShadowCascades(false);
    SetMapTime(now);
    UpdateMapLighting();
    scene.UpdateAttachments();
    scene.EnablePass("CP_INDEX", 1);
    InvalidateMapPasses();
    MapPass("PIPE")->BuildPipeline();
    scene.Render(false);
    MainRender->Texture_CopyRenderTarget(MapTargets.PickIndex, MapTargets.PickIndexReadBack);
}

// A frame's mean of a pixel's measure, in thousandths of full white.
int64_t MeanLight(const TFrame& frame, double (*measure)(uint32_t))
{
    double sum = 0;
    for (const uint32_t p : frame.Pixels)
        sum += measure(p);
    return static_cast<int64_t>(sum / static_cast<double>(std::max<size_t>(frame.Pixels.size(), 1)) / 255 * 1000);
}

double Luminance(uint32_t p)
{
    return 0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255);
}

// "luminance_M", "red_M", "green_M", "blue_M": the frame of minute M.
void ValueAt(int32_t minute, const TFrame& frame)
{
    const std::string at = "_" + std::to_string(minute);
    Value(("luminance" + at).c_str(), MeanLight(frame, Luminance));
    Value(("red" + at).c_str(), MeanLight(frame, [](uint32_t p) { return static_cast<double>((p >> 16) & 255); }));
    Value(("green" + at).c_str(), MeanLight(frame, [](uint32_t p) { return static_cast<double>((p >> 8) & 255); }));
    Value(("blue" + at).c_str(), MeanLight(frame, [](uint32_t p) { return static_cast<double>(p & 255); }));
}

// The sample scenario built as a new game's loading builds it, its uploads
// done.
void BuildSampleMap()
{
    RenderSettings.ScreenWidth = Width;
    RenderSettings.ScreenHeight = Height;
    GUIVirtualSize = TGUIVirtualSize{};
    // The program's folders stay those of the installation beside the game.
    const std::string folder = GameFolder;
    Support_Initialization();
    SetGameFolders(folder);
    Global_Initialization();
    SetGameLanguage("eng");
    LoadBonuses();
    LoadSpells();
    LoadItems();
    LoadUnitTypes();
    AIMain_Initialization();
    LoadMapEditOptions();
    LoadTerrainResources(nullptr);
    AllocateMapGrids();
    static TMapSceneHooks hooks;
    SetSceneHooks(&hooks);
    CreateMapPipeline(Width, Height);

    const std::string scenario = GameFolder + "Scenarios\\Sample.Tdm";
    if (!BuildNewGameMap(scenario, 1, 12345))
        Fail("cannot build the map of " + scenario);
    while (!MainRender->UploadQueue_Empty())
        MainRender->UploadQueue_Process(10000000);
}

// The mean colour of the (2r + 1)-square around (x, y) of a picture w wide.
uint32_t MeanColour(const std::vector<uint32_t>& pixels, int w, int x, int y, int r)
{
    const int h = static_cast<int>(pixels.size()) / std::max(w, 1);
    int64_t sum[3] = {}, count = 0;
    for (int j = std::max(y - r, 0); j <= std::min(y + r, h - 1); j++)
        for (int i = std::max(x - r, 0); i <= std::min(x + r, w - 1); i++) {
            const uint32_t p = pixels[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)];
            for (int k = 0; k < 3; k++)
                sum[k] += (p >> (16 - 8 * k)) & 255;
            count++;
        }
    if (count == 0)
        return 0;
    return static_cast<uint32_t>(sum[0] / count) << 16 | static_cast<uint32_t>(sum[1] / count) << 8 |
           static_cast<uint32_t>(sum[2] / count);
}

// Open water: the vertex of the inner map deepest under water with water
// seven cells around it. Open land: the vertex nearest the map's centre with
// plain or wild ground and nothing standing there, on it and seven cells
// around it.
bool OpenVertex(bool water, int32_t& row, int32_t& column)
{
    const int32_t n = MapInit.MapSizeMinus1, border = 128 + 8;
    auto depth = [](int32_t r, int32_t c) { return TerrainVertex(r, c).WaterLevel - TerrainVertex(r, c).Position.y; };
    auto kind = [&](int32_t r, int32_t c) {
        return water ? depth(r, c) > 0
                     : (TerrainVertex(r, c).GroundClass == 7 || TerrainVertex(r, c).GroundClass == 8) &&
                           TerrainVertex(r, c).Cover == 0;
    };
    float best = water ? 0.0f : 1e30f;
    bool found = false;
    for (int32_t r = border; r <= n - border; r += 2)
        for (int32_t c = border; c <= n - border; c += 2) {
            const float score =
                water ? depth(r, c) : std::hypot(static_cast<float>(2 * r - n), static_cast<float>(2 * c - n));
            if (water ? score <= best : score >= best)
                continue;
            bool open = TerrainVertex(r, c).Tree == 0;
            for (int32_t k = -7; k <= 7 && open; k += 7)
                for (int32_t m = -7; m <= 7 && open; m += 7)
                    open = kind(r + k, c + m);
            if (open) {
                best = score;
                row = r;
                column = c;
                found = true;
            }
        }
    return found;
}

} // namespace

// The mini-map's picture as the game loading makes it, with the mean colours
// of open water and open land far from any shore.
bool SampleMiniMap(const std::string& out)
{
    RenderSettings.MiniMapSize = 1024;
    BuildSampleMap();
    InterpolateDaylight(18, 18, false, false, 0);
    RenderMiniMapTexture(0);
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!ReadTargetTexturePixels(*MainRender, MapTargets.MiniMap, pixels, w, h))
        Fail("cannot read the mini-map");
    // The picture spans the map inside its 128-cell border, north at the top.
    const float n = static_cast<float>(MapInit.MapSizeMinus1), m = n - 256;
    for (const bool water : {true, false}) {
        const char* name = water ? "minimap_water" : "minimap_land";
        int32_t r = 0, c = 0;
        if (!OpenVertex(water, r, c)) {
            Value(name, -1);
            continue;
        }
        const int x = static_cast<int>((2 * static_cast<float>(r) - n) / m * 0.5f * static_cast<float>(w) +
                                       0.5f * static_cast<float>(w));
        const int y = static_cast<int>(0.5f * static_cast<float>(h) -
                                       (2 * static_cast<float>(c) - n) / m * 0.5f * static_cast<float>(h));
        std::printf("probe %s %d %d %06X\n", name, x, y, MeanColour(pixels, w, x, y, 3));
    }
    for (uint32_t& p : pixels)
        p &= 0xFFFFFF;
    return out.empty() || WriteMapPicture(out, w, h, pixels);
}

namespace {

// One moment for both drawings: the plants sway with the map's time.
int32_t MiniMapMoment(bool)
{
    return 4321000;
}

} // namespace

// The mini-map at a size below the screen's, drawn as the game loading draws
// it and again with every instance's culling off: what the passes leave out
// must be what the picture never shows. Reports how many pixels differ and
// by how many levels at most, and the primitives each drawing gave the
// picture's pass and the sun depth.
bool SampleMiniMapCulling(const std::string& out)
{
    RenderSettings.MiniMapSize = 256;
    BuildSampleMap();
    InterpolateDaylight(18, 18, false, false, 0);
    GameTimeSource = MiniMapMoment;
    T3D_Scene& scene = *MapScene();
    // Each drawing drawn whole, whatever the one before left.
    scene.KeepUnchangedPasses = 0;
    int32_t w = 0, h = 0;
    const auto draw = [&](bool everything, const char* name) {
        std::vector<uint8_t> kept;
        for (T3D_SceneMesh* instance : scene._s_Meshes)
            if (instance != nullptr) {
                kept.push_back(instance->NoCull);
                instance->NoCull = everything ? 1 : instance->NoCull;
            }
        RenderMiniMapTexture(0);
        size_t k = 0;
        for (T3D_SceneMesh* instance : scene._s_Meshes)
            if (instance != nullptr)
                instance->NoCull = kept[k++];
        for (const char* pass : {"MAIN", "1DEPTH"}) {
            const std::string key = std::string(name) + "_" + pass + "_primitives";
            Value(key.c_str(), scene.FindPass(pass)->Primitives);
        }
        std::vector<uint32_t> pixels;
        if (!ReadTargetTexturePixels(*MainRender, MapTargets.MiniMap, pixels, w, h))
            Fail("cannot read the mini-map");
        for (uint32_t& p : pixels)
            p &= 0xFFFFFF;
        return pixels;
    };
    const std::vector<uint32_t> whole = draw(true, "minimap_whole");
    const std::vector<uint32_t> culled = draw(false, "minimap_culled");
    int64_t differing = 0, largest = 0;
    for (size_t i = 0; i < culled.size() && i < whole.size(); i++) {
        int64_t most = 0;
        for (int shift = 0; shift < 24; shift += 8)
            most = std::max<int64_t>(most, std::abs(static_cast<int>((culled[i] >> shift) & 255) -
                                                    static_cast<int>((whole[i] >> shift) & 255)));
        differing += most != 0 ? 1 : 0;
        largest = std::max(largest, most);
    }
    Value("minimap_pixels", static_cast<int64_t>(culled.size()));
    Value("minimap_cull_differing", differing);
    Value("minimap_cull_largest", largest);
    return out.empty() || WriteMapPicture(out, w, h, culled);
}

bool SampleMap(const std::string& out, const std::vector<int32_t>& minutes, const std::string& closeUp,
               const std::vector<std::string>& moreOuts)
{
    const int32_t minute = minutes.empty() ? 600 : minutes.front();
    BuildSampleMap();

    // Over the town, looking north-east across the river.
    const int32_t town = FirstBuildingOfType(TBuildingType::Town);
    if (town == 0)
        Fail("the sample has no town");
    const TVec3 townAt = Position(MapBuildings[town].Pos);
    MapCamera.ViewWidth = MapCamera.ScreenWidth = Width;
    MapCamera.ViewHeight = MapCamera.ScreenHeight = Height;
    // The town in the front, the road over the ford to the keep behind.
    MapCamera.ViewOffset = {-(townAt.x + 42), -townAt.y, -(townAt.z + 58)};
    MapCamera.Distance = 200;
    MapCamera.Yaw = -0.25f;
    MapCamera.Pitch = 0.75f;
    MapCamera.FieldOfView = 0.8f;

    DrawFrame(minute);
    const TFrame frame{ReadBackBuffer()};

    int x = 0, y = 0;
    Value("town", town);
    if (ScreenPoint(townAt, x, y) && FindPick(town, x, y)) {
        frame.Probe("town", x, y);
        Value("town_pick", PickAt(x, y));
    }
    const TGameArmy& hero = GameArmies[PlayerArmy];
    Value("hero_visible", ArmyRenders[PlayerArmy].Visible);
    TVec3 heroAt = Position(hero.Pos);
    heroAt.y += 0.6f * DefArmyScale; // the figure's middle
    if (ScreenPoint(heroAt, x, y)) {
        frame.Probe("hero", x, y);
        Value("hero_pick", PickAt(x, y));
    }
    Value("hero_expected", 6000 + PlayerArmy);
    uint32_t clear = 0;
    if (const T3D_RenderPass* main = MapPass("MAIN"))
        clear = main->ClearColor & 0xFFFFFF;
    std::printf("value main_clear %u\n", clear);
    Value("luminance", MeanLight(frame, Luminance));
    ValueAt(minute, frame);
    int32_t shown = 0;
    for (const TMapArmyGameRender& record : ArmyRenders)
        shown += record.Visible;
    Value("armies_shown", shown);
    Value("buildings", MapBuildings.Count);
    Value("objects", MapObjects.Count);

    CompareCover();
    CheckFootprints();
    if (!out.empty() && !WriteMapPicture(out, Width, Height, frame.Pixels))
        return false;
    // The same view at the other minutes; a minute with a picture of its own
    // also has its town, hero and clear colour, named "_M".
    for (size_t i = 1; i < minutes.size(); i++) {
        DrawFrame(minutes[i]);
        const TFrame later{ReadBackBuffer()};
        ValueAt(minutes[i], later);
        if (i - 1 >= moreOuts.size())
            continue;
        const std::string at = "_" + std::to_string(minutes[i]);
        x = 0, y = 0;
        if (ScreenPoint(townAt, x, y) && FindPick(town, x, y)) {
            later.Probe(("town" + at).c_str(), x, y);
            Value(("town_pick" + at).c_str(), PickAt(x, y));
        }
        if (ScreenPoint(heroAt, x, y))
            Value(("hero_pick" + at).c_str(), PickAt(x, y));
        if (const T3D_RenderPass* main = MapPass("MAIN"))
            std::printf("value main_clear%s %u\n", at.c_str(), main->ClearColor & 0xFFFFFF);
        int32_t laterShown = 0;
        for (const TMapArmyGameRender& record : ArmyRenders)
            laterShown += record.Visible;
        Value(("armies_shown" + at).c_str(), laterShown);
        if (!WriteMapPicture(moreOuts[i - 1], Width, Height, later.Pixels))
            return false;
    }
    if (closeUp.empty())
        return true;
    // The hero's army and the town gate from near by: the figures with
    // their weapons.
    const TVec3 near = Position(hero.Pos);
    MapCamera.ViewOffset = {-near.x, -near.y, -near.z};
    MapCamera.Distance = 14;
    MapCamera.Pitch = 0.6f;
    DrawFrame(minute);
    const TFrame closeFrame{ReadBackBuffer()};
    return WriteMapPicture(closeUp, Width, Height, closeFrame.Pixels);
}
