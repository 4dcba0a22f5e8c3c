// Picking through the read-backs on the real device: pick numbers drawn into
// the 16-bit index targets come back exactly, footprints cover the texels
// the terrain's cover pass expects, and the world-position pass gives points
// within its 16-bit resolution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/Support.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "platform/d3d9/D3D9_TestHook.h"
#include "platform/os/OS.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Passes.h"
#include "render/resources/QX9_Render_Png.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Shadows.h"
#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_StateKey.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "scenes/terrain/Landscape_Materials.h"
#include "scenes/terrain/Landscape_Terrain.h"
#include "tests/render/RenderTestSupport.h"

namespace {

constexpr int32_t IndexSize = 128;
constexpr int32_t MapN = 60;

class MapPickingTest : public TDeviceRenderTest {
protected:
    void SetUp() override
    {
        TDeviceRenderTest::SetUp();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\");
        MainRender = Render.get();
        RenderSettings = TRenderSettings{};
        RenderSettings.ScreenWidth = Width;
        RenderSettings.ScreenHeight = Height;
        RenderSettings.ShadowMapSize = 64;
        RenderSettings.PickingSize = 64;
        RenderSettings.MiniMapSize = 64;
        RenderSettings.MapHeightSize = 64;
        RenderSettings.MapIndexSize = IndexSize;
        GUIVirtualSize = InterfaceSize();
        MapCamera = TMapCamera{};
        AllocateMapGrids();
        ResetScenarioTables();
        MapInit.MapSizeMinus1 = MapN;
        CreateMapPipeline(Width, Height);
    }
    // The interface's virtual size: none, so the view draws the 2D list.
    virtual TGUIVirtualSize InterfaceSize() const { return {}; }
    void TearDown() override
    {
        MainRender = nullptr;
        GUIVirtualSize = TGUIVirtualSize{};
        RenderSettings = TRenderSettings{};
        ResetScenarioTables();
        TDeviceRenderTest::TearDown();
    }
    // A flat quad over x x0..x1, z z0..z1 at height y in the map scene,
    // showing the pick number as the index passes draw it; by default a
    // footprint part, which only the index render sees.
    int32_t AddPickQuad(float x0, float x1, float z0, float z1, uint16_t pick, float y = 0,
                        uint32_t groups = MAP_GROUP_COLLISION)
    {
        const int32_t mesh = Render->Mesh_Add(MESH_TEXTURED, "Quad" + std::to_string(pick), 1);
        T3D_VertexArray vertices(4);
        vertices[0].Position = {x0, y, z0};
        vertices[1].Position = {x1, y, z0};
        vertices[2].Position = {x1, y, z1};
        vertices[3].Position = {x0, y, z1};
        for (T3D_Vertex& vertex : vertices) {
            vertex.Normal = {0, 1, 0};
            vertex.Tangent = {1, 0, 0};
            vertex.Binormal = {0, 0, 1};
        }
        Render->Mesh_Get(mesh)->ImportGeometry(vertices, {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2});
        T3D_Scene& scene = *MapScene();
        const int32_t slot = scene.AddMesh(mesh, "Building" + std::to_string(pick));
        T3D_SceneMesh& instance = *scene.GetMesh(slot);
        instance.GroupBits = groups;
        instance.Constants.AddMatrixProduct(CONSTANT_VERTEX, 0, "Proj", MAP_SHADER_GROUPS);
        instance.Constants.AddFactorName("Proj", "WORLD");
        instance.Constants.AddFactorPtr("Proj", *scene.WorldMatrix);
        instance.Constants.AddFactorPtr("Proj", *scene.ProjMatrix);
        T3D_Color color;
        ColorFromRGB565(pick, color);
        instance.Constants.SetVec4(CONSTANT_PIXEL, 1, "_CpIndex", color.r, color.g, color.b, 0, MAP_SHADER_GROUPS);
        return slot;
    }
    // The camera straight down on (30, 0, 30) from 100 units over flat land.
    static void LookStraightDown()
    {
        TerrainHeightMin = -1;
        TerrainHeightMax = 1;
        MapCamera.ViewOffset = {-30, 0, -30};
        MapCamera.Distance = 100;
        MapCamera.Pitch = static_cast<float>(M_PI) / 2;
        MapCamera.FieldOfView = 0.5f;
    }
    // Looking straight down, with a sun high in the south-east whose shadow
    // cascades fit the view.
    static void LookDownInTheSun()
    {
        LookStraightDown();
        MapCamera.LightPosition = {1000000, 1500000, 500000};
        UpdateMapShadowCascades(false);
    }
    // A sun strong and white enough that the view shows its shadows.
    static void ShadowingSun()
    {
        LightSet.SunPower = 10;
        LightSet.LightColor = 0xFFFFFF;
        UpdateMapLighting();
    }
    // One frame of the map scene with its pipelines rebuilt as the game
    // rebuilds them; the names of the passes it drew.
    std::string DrawMapFrame()
    {
        RebuildMapPipe();
        MapScene()->Render(false);
        return DrawnPassNames(*MapScene());
    }
    // A white 4 x 4 texture, for surfaces that show the light they get.
    int32_t WhiteTexture()
    {
        const int32_t white = Render->Texture_Create(TEXTURE_RENDERTARGET, 4, 4, 1, D3DFMT_A8R8G8B8, D3DFMT_D16);
        EXPECT_EQ(Render->Device->SetRenderTarget(0, Render->Textures[static_cast<size_t>(white)]->Surface), D3D_OK);
        EXPECT_EQ(Render->Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1, 0), D3D_OK);
        return white;
    }
    // A pick quad with the materials the map gives its kind, white in every
    // stage (each carries its own matrices, as on the map).
    int32_t AddWhiteQuad(int32_t white, float x0, float x1, float z0, float z1, uint16_t pick, float y, int32_t kind)
    {
        const int32_t slot = AddPickQuad(x0, x1, z0, z1, pick, y);
        SetupMapMeshMaterial("MAP", slot, kind, "", 0);
        for (int32_t stage : {0, 1, 2})
            MapScene()->GetMesh(slot)->StageTextures.push_back({white, stage, 0, 1});
        return slot;
    }
    // The texels of a vertex in the index read-back, as the cover pass reads them.
    std::array<uint16_t, 4> Texels(int32_t r, int32_t c)
    {
        std::array<uint16_t, 4> texels{};
        TMapIndexCover cover;
        cover.Begin();
        cover.VertexTexels(r, c, texels.data());
        cover.End();
        return texels;
    }
    static int Count(const std::array<uint16_t, 4>& texels, uint16_t pick)
    {
        int n = 0;
        for (uint16_t t : texels)
            n += t == pick;
        return n;
    }
    // The backdrop against one drawn afresh after changes of each kind
    // (below); gui: under an interface laid over the view.
    void ExpectBackdropAsDrawnAfresh(bool gui);
};

TEST_F(MapPickingTest, FootprintCoversItsInnerVertexWhole)
{
    AddPickQuad(10, 12, 20, 22, 1234);
    TMapIndexCover cover;
    ASSERT_TRUE(cover.Begin()); // renders the index pass and locks its copy
    struct {
        int32_t R, C;
        int Covered;
    } const cases[] = {
        {11, 21, 4},                                        // inside
        {10, 21, 2}, {12, 21, 2}, {11, 20, 2}, {11, 22, 2}, // edges: half their texels
        {10, 20, 1}, {12, 22, 1},                           // corners
        {9, 21, 0},  {13, 21, 0}, {11, 19, 0}, {11, 23, 0}, // outside
    };
    for (const auto& c : cases) {
        std::array<uint16_t, 4> texels{};
        cover.VertexTexels(c.R, c.C, texels.data());
        EXPECT_EQ(Count(texels, 1234), c.Covered) << c.R << " " << c.C;
        EXPECT_EQ(Count(texels, 0), 4 - c.Covered) << c.R << " " << c.C;
    }
    cover.End();
}

TEST_F(MapPickingTest, PickNumbersSurviveTheSixteenBitTarget)
{
    const uint16_t picks[] = {1, 2999, 3005, 16391, 0xF800, 0xFFFF, 0x07E0, 0x001F};
    for (int i = 0; i < 8; i++)
        AddPickQuad(4.0f + 6 * i, 8.0f + 6 * i, 4, 8, picks[i]);
    RenderMapIndex(false);
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(picks[i]);
        EXPECT_EQ(Count(Texels(6 + 6 * i, 6), picks[i]), 4);
    }
    // The one-shot render left the passes as they were.
    EXPECT_EQ(MapScene()->PassEnabled[static_cast<size_t>(3)], 0);
    // The target's storage went once its picture was copied (nothing is
    // left to let go); the next drawing makes it again and reads the same.
    const int64_t targets = D3D9_StorageFigures().Now[TD3D9StorageFigures::Targets];
    EXPECT_EQ(D3D9_ReleaseStorage(TextureAt(*Render, MapTargets.MapIndex)->Texture), D3D_OK);
    EXPECT_EQ(D3D9_StorageFigures().Now[TD3D9StorageFigures::Targets], targets);
    RenderMapIndex(false);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(Count(Texels(6 + 6 * i, 6), picks[i]), 4) << picks[i];
}

TEST_F(MapPickingTest, NothingDrawnReadsZero)
{
    EXPECT_EQ(Count(Texels(30, 30), 0), 4);
    EXPECT_EQ(Count(Texels(0, 0), 0), 4);
    EXPECT_EQ(Count(Texels(MapN, MapN), 0), 4);
}

TEST_F(MapPickingTest, CameraPicksGiveTheInstanceAndTheWorldPoint)
{
    // Straight down on (30, 0, 30) from 100 units: the picking targets'
    // centre texel sees exactly that point.
    LookStraightDown();
    UpdateMapShadowCascades(false);
    // The index pass sees models, the position pass the ground.
    AddPickQuad(0, 60, 0, 60, 777, 0, MAP_GROUP_MODELS);
    AddPickQuad(0, 60, 0, 60, 1, 0, MAP_GROUP_TERRAIN);
    AddPickQuad(25, 35, 25, 35, 888, -0.5f, MAP_GROUP_MODELS); // below the first: hidden
    AddPickQuad(25, 35, 25, 35, 999, 5, MAP_GROUP_COLLISION);  // a footprint: never picked

    T3D_Scene& scene = *MapScene();
    scene.EnablePass("1DEPTH", 0);
    scene.EnablePass("MAIN", 0);
    scene.EnablePass("CP_XYZ", 1);
    scene.EnablePass("CP_INDEX", 1);
    InvalidateMapPasses();
    MapPass("PIPE")->BuildPipeline();
    scene.Render(false);
    Render->Texture_CopyRenderTarget(MapTargets.PickIndex, MapTargets.PickIndexReadBack);
    Render->Texture_CopyRenderTarget(MapTargets.PickXYZ, MapTargets.PickXYZReadBack);

    struct {
        int32_t X, Y;
        uint16_t Pick;
    } const cases[] = {{32, 32, 777}, {10, 5, 777}, {0, 32, 0}}; // the last beyond the quad's edge
    for (const auto& c : cases) {
        uint16_t pick = 0;
        Render->Texture_ReadPixel(MapTargets.PickIndexReadBack, c.X, c.Y, &pick);
        EXPECT_EQ(pick, c.Pick) << c.X << " " << c.Y;
    }
    uint16_t xyzw[4] = {};
    Render->Texture_ReadPixel(MapTargets.PickXYZReadBack, 32, 32, xyzw);
    const float step = 1024.0f / 65535.0f;
    EXPECT_NEAR(xyzw[0] * step, 30, step);
    EXPECT_NEAR(xyzw[1] * step, 0, step);
    EXPECT_NEAR(xyzw[2] * step, 30, step);
    EXPECT_EQ(xyzw[3], 65535); // a hit
}

// A varied little map: every class, weights and slopes from a formula,
// trees, buildings and objects; nothing drawn in the index render yet. The
// drawn cover must agree with the headless one wherever no building or
// object stands near.
TEST_F(MapPickingTest, DrawnCoverAgreesWithTheHeadlessOneAwayFromModels)
{
    MapInit.ShallowLimit = 10;
    for (int32_t x = 0; x <= MapN; x++)
        for (int32_t z = 0; z <= MapN; z++) {
            TMapCell& cell = MapCell(x, z);
            cell = TMapCell{};
            const int32_t v = (x * 7 + z * 13 + x * z) % 97;
            cell.TerrainClass = static_cast<uint8_t>(v % 13);
            cell.TerrainValue = static_cast<uint8_t>(v % 40);
            cell.Height = static_cast<int16_t>((v % 23) * 20);
            cell.SecondHeight = -1000;
            cell.KindWeights[1 + v % 16] = static_cast<uint8_t>(10 + v % 50);
            cell.KindWeights[1 + (v / 3) % 16] = static_cast<uint8_t>(5 + v % 30);
        }
    for (int32_t t = 1; t <= 40; t++) {
        TMapTree& tree = MapTrees[++MapTrees.Count];
        tree = TMapTree{};
        tree.Pos[0] = static_cast<float>((t * 17) % MapN);
        tree.Pos[2] = static_cast<float>((t * 29) % MapN);
        tree.Kind = 1 + t % 13;
    }
    const float anchors[][2] = {{20, 20}, {40, 12}, {15, 45}, {50, 50}};
    for (int i = 0; i < 2; i++) {
        const int32_t b = ++MapBuildings.Count;
        MapBuildings[b] = TMapBuilding{};
        MapBuildings[b].Pos[0] = anchors[i][0];
        MapBuildings[b].Pos[2] = anchors[i][1];
        MapBuildings[b].Model = static_cast<int32_t>(TBuildingModel::Fort);
        BuildingTexts[b].Name = u"Keep";
    }
    for (int i = 2; i < 4; i++) {
        TMapObject& object = MapObjects[++MapObjects.Count];
        object = TMapObject{};
        object.Pos[0] = anchors[i][0];
        object.Pos[2] = anchors[i][1];
        object.ModelGroup = 1;
    }
    BuildTerrainModel();
    HeadlessUpdateMapChunks({});
    std::vector<uint8_t> headless;
    for (int32_t x = 0; x <= MapN; x++)
        for (int32_t z = 0; z <= MapN; z++)
            headless.push_back(TerrainVertex(x, z).Cost);
    UpdateMapChunks({});
    int compared = 0;
    for (int32_t x = 0; x <= MapN; x++)
        for (int32_t z = 0; z <= MapN; z++) {
            bool near = false;
            for (const auto& a : anchors)
                near = near || (std::abs(x - a[0]) <= 2 && std::abs(z - a[1]) <= 2);
            if (near)
                continue;
            compared++;
            EXPECT_EQ(TerrainVertex(x, z).Cost, headless[static_cast<size_t>(x * (MapN + 1) + z)]) << x << " " << z;
        }
    EXPECT_GT(compared, 3000);
    // Nothing drawn: the anchors of objects block, the buildings cover nothing.
    EXPECT_EQ(TerrainVertex(15, 45).Cost, 0);
    EXPECT_EQ(int(TerrainVertex(20, 20).Cover), 0);
}

// The map's frames draw only the passes whose picture changed. The scene
// as the map screen has it while picking: a model (a caster, picked by
// index) over the ground (a caster, picked by position), a cursor, and
// "PIPE" rebuilt with every pass marked before each frame as the screen
// does when its scene changed. A frame with no change draws nothing at all
// (the layer's draw and clear counters stand still); each change draws the
// passes whose picture it reaches, and the frame after it nothing again.
TEST_F(MapPickingTest, FramesDrawOnlyThePassesAChangeReaches)
{
    LookDownInTheSun();
    const int32_t army = AddPickQuad(20, 30, 20, 30, 777, 1, MAP_GROUP_ARMIES);
    const int32_t building = AddPickQuad(38, 44, 38, 44, 778, 2, MAP_GROUP_MODELS);
    AddPickQuad(0, 60, 0, 60, 1, 0, MAP_GROUP_TERRAIN);
    const int32_t cursor = Render->Sprite_Add(4, 4);
    Render->Sprite_Get(cursor)->AddQuad(-1, 4, 4, 0, 0, 0, 0, 1, 1);
    int32_t cursorX = 10, cursorY = 10;
    uint8_t cursorVisible = 1;
    Render->CursorSprite = cursor;
    Render->CursorX = &cursorX;
    Render->CursorY = &cursorY;
    Render->CursorVisible = &cursorVisible;
    const int32_t sprite = Render->Sprite_Add(8, 8);
    Render->Sprite_Get(sprite)->AddQuad(-1, 8, 8, 0, 0, 0, 0, 1, 1);

    T3D_Scene& scene = *MapScene();
    scene.EnablePass("CP_XYZ", 1);
    scene.EnablePass("CP_INDEX", 1);
    bool withSprite = false;
    // One frame; the names of the passes it drew.
    auto frame = [&] {
        if (withSprite)
            Render->Sprite_Draw(scene.Index, sprite, 5, 5, 255);
        return DrawMapFrame();
    };
    ExpectSecondFrameDrawsNothing(frame);
    EXPECT_EQ(scene.Stats.PassesRendered, 0);

    // The sun depth of what stands still (land, buildings) is drawn again
    // only when the sun, the fit or they change; the armies go over a copy
    // of it.
    T3D_RenderPass& depth = *MapPass("1DEPTH");
    struct {
        const char* Change;
        std::function<void()> Make;
        const char* Drawn;
        bool StaticDepthDrawn;
    } const cases[] = {
        {"sun moved",
         [] {
             MapCamera.LightPosition = {-800000, 1700000, 300000};
             UpdateMapShadowCascades(false);
         },
         "1DEPTH MAIN", true},
        {"army moved", [&] { scene.GetMesh(army)->World->e[3] += 2; }, "1DEPTH CP_INDEX MAIN", false},
        {"army hidden", [&] { scene.GetMesh(army)->Visible = 0; }, "1DEPTH CP_INDEX MAIN", false},
        {"army shown", [&] { scene.GetMesh(army)->Visible = 1; }, "1DEPTH CP_INDEX MAIN", false},
        {"building moved", [&] { scene.GetMesh(building)->World->e[3] += 2; }, "1DEPTH CP_INDEX MAIN", true},
        {"pointer moved", [&] { cursorX += 3; }, "MAIN", false},
        {"camera moved",
         [] {
             MapCamera.Distance = 90;
             UpdateMapShadowCascades(false);
         },
         "1DEPTH CP_XYZ CP_INDEX MAIN", true},
        {"2D list changed", [&] { withSprite = true; }, "MAIN", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        c.Make();
        const uint64_t land = depth.StaticVersion;
        EXPECT_EQ(frame(), c.Drawn);
        EXPECT_EQ(depth.StaticVersion != land, c.StaticDepthDrawn);
        EXPECT_EQ(frame(), "");
    }
    // Drawing every pass every frame gives the same picture as keeping them.
    auto readBack = [&](int32_t target, int32_t format) {
        const int32_t copy = Render->Texture_Create(TEXTURE_OFFSCREEN, 64, 64, 1, format, D3DFMT_D24S8);
        Render->Texture_CopyRenderTarget(target, copy);
        std::vector<uint16_t> texels;
        for (int32_t y = 0; y < 64; y += 3)
            for (int32_t x = 0; x < 64; x += 3) {
                uint16_t value[4] = {};
                Render->Texture_ReadPixel(copy, x, y, value);
                texels.insert(texels.end(), value, value + 4);
            }
        return texels;
    };
    const auto keptIndex = readBack(MapTargets.PickIndex, D3DFMT_R5G6B5);
    const auto keptXYZ = readBack(MapTargets.PickXYZ, D3DFMT_A16B16G16R16);
    const auto keptDepth = readBack(depth.TargetTexture, D3DFMT_R32F);
    scene.KeepUnchangedPasses = 0;
    depth.StaticGroups = 0;
    EXPECT_EQ(frame(), "1DEPTH CP_XYZ CP_INDEX MAIN");
    EXPECT_EQ(readBack(MapTargets.PickIndex, D3DFMT_R5G6B5), keptIndex);
    EXPECT_EQ(readBack(MapTargets.PickXYZ, D3DFMT_A16B16G16R16), keptXYZ);
    EXPECT_EQ(readBack(depth.TargetTexture, D3DFMT_R32F), keptDepth);
    // Not an empty picture: both casters show in the sun depth.
    std::set<uint16_t> depths(keptDepth.begin(), keptDepth.end());
    EXPECT_GT(depths.size(), 2u);
    Render->CursorSprite = -1;
}

// Changes of what a pass draws with, rather than where: an instance's,
// the scene's or a pass's constants, a texture an instance is given or
// replaced, and new texels in the texture it samples (every pass that draws
// the instance binds its stage textures). Each draws the passes that read it,
// then nothing; a changed constant reaches the picture (the pick number
// the index pass gives where the model lies), also when the frames between
// sent no constant at all.
TEST_F(MapPickingTest, ConstantAndTextureChangesRedrawWhatReadsThem)
{
    LookDownInTheSun();
    const int32_t model = AddPickQuad(25, 35, 25, 35, 777, 1, MAP_GROUP_MODELS);
    AddPickQuad(0, 60, 0, 60, 1, 0, MAP_GROUP_TERRAIN);
    const int32_t white = WhiteTexture();
    const int32_t other = WhiteTexture();
    T3D_Scene& scene = *MapScene();
    T3D_SceneMesh& instance = *scene.GetMesh(model);
    scene.EnablePass("CP_XYZ", 1);
    scene.EnablePass("CP_INDEX", 1);
    auto frame = [&] { return DrawMapFrame(); };
    // The pick number at the view's centre, where the model lies.
    auto pickAtCentre = [&] {
        Render->Texture_CopyRenderTarget(MapTargets.PickIndex, MapTargets.PickIndexReadBack);
        uint16_t pick = 0;
        Render->Texture_ReadPixel(MapTargets.PickIndexReadBack, 32, 32, &pick);
        return pick;
    };
    auto setPick = [&](uint16_t pick) {
        T3D_Color color;
        ColorFromRGB565(pick, color);
        instance.Constants.SetVec4(CONSTANT_PIXEL, 1, "_CpIndex", color.r, color.g, color.b, 0, MAP_SHADER_GROUPS);
    };
    auto clearTexture = [&](int32_t texture, uint32_t colour) {
        ASSERT_EQ(Render->Device->SetRenderTarget(0, Render->Textures[static_cast<size_t>(texture)]->Surface), D3D_OK);
        ASSERT_EQ(Render->Device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1, 0), D3D_OK);
    };
    ExpectSecondFrameDrawsNothing(frame);
    EXPECT_EQ(pickAtCentre(), 777);

    struct {
        const char* Change;
        std::function<void()> Make;
        const char* Drawn;
        uint16_t Pick;
    } const cases[] = {
        {"instance constant changed", [&] { setPick(778); }, "CP_INDEX", 778},
        {"scene constant changed",
         [&] { scene.Constants.SetVec4(CONSTANT_VERTEX, 15, "v_Sky", 0.25f, 0.5f, 0.75f, 1, MAP_SHADER_GROUPS); },
         "MAIN", 778},
        {"pass constant changed",
         [&] { MapPass("MAIN")->Constants.SetVec4(CONSTANT_PIXEL, 19, "clr_Fog_str", 0.5f, 0, 0, 0, 1); },
         "MAIN", 778},
        {"texture given", [&] { instance.StageTextures.push_back({white, 0, 0, 1}); }, "1DEPTH CP_INDEX MAIN", 778},
        {"texture replaced", [&] { instance.StageTextures.back().TextureIndex = other; }, "1DEPTH CP_INDEX MAIN",
         778},
        {"texture's texels rewritten", [&] { clearTexture(other, 0xFF804020u); }, "1DEPTH CP_INDEX MAIN", 778},
        {"instance constant changed back", [&] { setPick(777); }, "CP_INDEX", 777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        c.Make();
        EXPECT_EQ(frame(), c.Drawn);
        EXPECT_EQ(pickAtCentre(), c.Pick);
        EXPECT_EQ(frame(), "");
    }
}

// The view's kept picture of the land reads the sun depth. An army that
// moves while the view is not drawn (the pass left out for a frame, as an
// image drawn instead of the view does) changes the sun depth in a frame
// whose changes reach no picture of the view; the next frames must not
// take the kept picture as current and redraw only their own changes: the
// army's old shadow would stay on the land there, and its new one be
// missing. Each row draws the view again after that frame in another way.
struct TViewBack {
    const char* Name;
    bool ArmyMovesAgain; // a change of the sun depth in the frame the view comes back in
};
void PrintTo(const TViewBack& row, std::ostream* out)
{
    *out << row.Name;
}
class MapViewBackTest : public MapPickingTest, public ::testing::WithParamInterface<TViewBack> {};

TEST_P(MapViewBackTest, ASunDepthChangedWhileTheViewWasNotDrawnReachesItsKeptPicture)
{
    const TViewBack& row = GetParam();
    {
        LookDownInTheSun();
        ShadowingSun();
        const int32_t white = WhiteTexture();
        const auto add = [&](float x0, float x1, float z0, float z1, uint16_t pick, float y, uint32_t groups) {
            const int32_t slot = AddPickQuad(x0, x1, z0, z1, pick, y);
            SetupMapMeshMaterial("MAP", slot, MAP_MATERIAL_BUILDING, "", 0);
            T3D_SceneMesh& instance = *MapScene()->GetMesh(slot);
            instance.GroupBits = groups;
            for (int32_t stage : {0, 1, 2})
                instance.StageTextures.push_back({white, stage, 0, 1});
            return slot;
        };
        add(0, 60, 0, 60, 1, 0, MAP_GROUP_TERRAIN);
        const int32_t army = add(30, 34, 22, 26, 5, 8, MAP_GROUP_ARMIES);
        T3D_Scene& scene = *MapScene();
        T3D_RenderPass& depth = *MapPass("1DEPTH");
        T3D_RenderPass& main = *MapPass("MAIN");
        auto frame = [&] {
            return DrawMapFrame();
        };
        EXPECT_EQ(frame(), "1DEPTH MAIN");
        ASSERT_GE(main.StaticTexture, 0);
        const std::vector<uint32_t> before = BackBufferPixels(*Render, Width, Height);

        scene.EnablePass("MAIN", 0);
        scene.GetMesh(army)->World->e[3] -= 12;
        EXPECT_EQ(frame(), "1DEPTH");
        scene.EnablePass("MAIN", 1);
        // Something else was drawn where the view is, which the view then
        // draws whole.
        ASSERT_EQ(Render->Device->SetRenderTarget(0, Render->BackBuffer), D3D_OK);
        ASSERT_EQ(Render->Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1, 0), D3D_OK);
        if (row.ArmyMovesAgain)
            scene.GetMesh(army)->World->e[5] = 1.5f;
        EXPECT_NE(frame().find("MAIN"), std::string::npos);
        const std::vector<uint32_t> drawn = BackBufferPixels(*Render, Width, Height);
        // The army's shadow moved on the land: the pictures differ.
        EXPECT_NE(drawn, before);

        const uint32_t depthGroups = depth.StaticGroups, mainGroups = main.StaticGroups;
        depth.StaticGroups = main.StaticGroups = 0;
        scene.KeepUnchangedPasses = 0;
        EXPECT_EQ(frame(), "1DEPTH MAIN");
        EXPECT_EQ(BackBufferPixels(*Render, Width, Height), drawn) << "the kept picture of the land";
        scene.KeepUnchangedPasses = 1;
        depth.StaticGroups = depthGroups;
        main.StaticGroups = mainGroups;
    }
    LightSet = TLightSet{};
}

INSTANTIATE_TEST_SUITE_P(ViewBack, MapViewBackTest,
                         ::testing::Values(TViewBack{"DrawnWhole", false}, TViewBack{"ArmyMovesAgain", true}),
                         [](const ::testing::TestParamInfo<TViewBack>& info) { return info.param.Name; });

// A one-shot image of the map drawn before the view's first frame (the
// mini-map at a game's hand-over, the backdrop of a window over the map)
// leaves the view its kept picture of the land and buildings: made at the
// view's size by the first frame, it serves the next frames, which draw a
// moving army over it and give what a whole drawing gives.
struct TOneShotImage {
    const char* Name;
    void (*Draw)();
    const int32_t* Target; // the image's slot
};
void PrintTo(const TOneShotImage& image, std::ostream* out)
{
    *out << image.Name;
}
class MapOneShotTest : public MapPickingTest, public ::testing::WithParamInterface<TOneShotImage> {};

TEST_P(MapOneShotTest, TheViewKeepsItsOwnStaticPicture)
{
    LookStraightDown();
    MapCamera.LightPosition = {1000000, 1500000, 500000};
    UpdateMapShadowCascades(false);
    const int32_t army = AddPickQuad(20, 30, 20, 30, 777, 1, MAP_GROUP_ARMIES);
    AddPickQuad(38, 44, 38, 44, 778, 2, MAP_GROUP_MODELS);
    AddPickQuad(0, 60, 0, 60, 1, 0, MAP_GROUP_TERRAIN);
    T3D_Scene& scene = *MapScene();
    T3D_RenderPass& main = *MapPass("MAIN");
    auto frame = [&] {
        return DrawMapFrame();
    };
    GetParam().Draw();
    EXPECT_EQ(frame(), "1DEPTH MAIN");
    const T3D_Texture* kept = TextureAt(*Render, main.StaticTexture);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->DeviceWidth, Width);
    EXPECT_EQ(kept->DeviceHeight, Height);
    const int32_t keptDraws = main.StaticWholeDraws;
    scene.GetMesh(army)->World->e[3] += 2;
    EXPECT_EQ(frame(), "1DEPTH MAIN");
    EXPECT_EQ(main.StaticWholeDraws, keptDraws) << "the army drawn over the kept picture";
    const std::vector<uint32_t> drawn = BackBufferPixels(*Render, Width, Height);
    const uint32_t groups = main.StaticGroups;
    main.StaticGroups = 0;
    scene.KeepUnchangedPasses = 0;
    EXPECT_EQ(frame(), "1DEPTH MAIN");
    EXPECT_EQ(BackBufferPixels(*Render, Width, Height), drawn);
    scene.KeepUnchangedPasses = 1;
    main.StaticGroups = groups;
}

// The image's depth serves its drawing alone: its storage is gone once the
// image is drawn, and the next drawing, which makes it again, gives the same
// picture.
TEST_P(MapOneShotTest, TheImageKeepsNoDepthStorage)
{
    LookStraightDown();
    MapCamera.LightPosition = {1000000, 1500000, 500000};
    UpdateMapShadowCascades(false);
    AddPickQuad(20, 30, 20, 30, 777, 1, MAP_GROUP_ARMIES);
    AddPickQuad(38, 44, 38, 44, 778, 2, MAP_GROUP_MODELS);
    AddPickQuad(0, 60, 0, 60, 1, 0, MAP_GROUP_TERRAIN);
    const auto image = [&] {
        GetParam().Draw();
        // Nothing left to let go.
        const T3D_Texture* target = TextureAt(*Render, *GetParam().Target);
        EXPECT_NE(target->DepthSurface, nullptr);
        const int64_t depths = D3D9_StorageFigures().Now[TD3D9StorageFigures::Depths];
        EXPECT_EQ(D3D9_ReleaseStorage(target->DepthSurface), D3D_OK);
        EXPECT_EQ(D3D9_StorageFigures().Now[TD3D9StorageFigures::Depths], depths);
        std::vector<uint32_t> pixels;
        int32_t width = 0, height = 0;
        EXPECT_TRUE(ReadTargetTexturePixels(*Render, *GetParam().Target, pixels, width, height));
        return pixels;
    };
    const std::vector<uint32_t> first = image();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(image(), first);
}

INSTANTIATE_TEST_SUITE_P(OneShots, MapOneShotTest,
                         ::testing::Values(TOneShotImage{"MiniMap", [] { RenderMiniMapTexture(0); }, &MapTargets.MiniMap},
                                           TOneShotImage{"Backdrop", [] { RenderMapBackdrop(); }, &MapTargets.Backdrop}),
                         [](const ::testing::TestParamInfo<TOneShotImage>& info) { return info.param.Name; });

// The backdrop of a window over the map (a square of the screen's width,
// the map in its top part) lays the view's kept picture of the land and
// buildings where that is current, and draws what moves over it: a plant
// partly under a building's roof, an army above the land, both casting
// shadows on it. It gives what a whole drawing of the backdrop gives
// (within 2 levels) whatever changed since the view's last frame; without
// a kept picture, or with one the camera, a building or the sun depth left
// behind, the picture is drawn again (for the view, at the view's size).
void MapPickingTest::ExpectBackdropAsDrawnAfresh(bool gui)
{
    const float heightMin = TerrainHeightMin, heightMax = TerrainHeightMax;
    LookDownInTheSun();
    // The view's depth range holds the heights of what stands on the land.
    TerrainHeightMax = 10;
    UpdateMapShadowCascades(false);
    SetMapTime(1000);
    ShadowingSun();
    if (gui) {
        Render->SetDefault2DShaders(InterfaceShadersFolder + "Sprite_VS.bin",
                                    InterfaceShadersFolder + "Sprite_PS.bin");
        CreateGUIQuadMesh(Width, Height);
        CreateMapGUIQuad(MAP_GROUP_ROUTE);
    }
    const int32_t white = WhiteTexture();
    const auto add = [&](float x0, float x1, float z0, float z1, uint16_t pick, float y, int32_t kind) {
        return AddWhiteQuad(white, x0, x1, z0, z1, pick, y, kind);
    };
    const int32_t land = add(0, 60, 0, 60, 1, 0, MAP_MATERIAL_BUILDING);
    MapScene()->GetMesh(land)->GroupBits = MAP_GROUP_TERRAIN;
    const int32_t building = add(24, 34, 24, 34, 4, 5, MAP_MATERIAL_BUILDING);
    add(30, 38, 30, 38, 2, 3, MAP_MATERIAL_FOLIAGE);
    const int32_t army = add(16, 20, 16, 20, 5, 8, MAP_MATERIAL_OBJECT);
    MapScene()->GetMesh(army)->GroupBits = MAP_GROUP_ARMIES;
    // The interface laid last, as the map places it.
    if (gui)
        MapScene()->SortPass("MAIN");
    T3D_Scene& scene = *MapScene();
    T3D_RenderPass& main = *MapPass("MAIN");
    // The backdrop's pixels, and the draws its view pass made.
    const auto backdrop = [&](int32_t& draws) {
        const uint64_t before = D3D9Test_Counters().Draws;
        RenderMapBackdrop();
        draws = static_cast<int32_t>(D3D9Test_Counters().Draws - before);
        std::vector<uint32_t> pixels;
        int32_t width = 0, height = 0;
        EXPECT_TRUE(ReadTargetTexturePixels(*Render, MapTargets.Backdrop, pixels, width, height));
        EXPECT_EQ(width, Width);
        EXPECT_EQ(height, Width);
        return pixels;
    };
    struct {
        const char* Change; // made after the view's frame, if any
        std::function<void()> Make;
        bool ViewFrame; // the view drawn first
        bool Laid;      // the kept picture laid as it was
    } const cases[] = {
        {"no view frame yet",
         [&] {
             scene.EnablePass("MAIN", 0);
             EXPECT_EQ(DrawMapFrame().find("MAIN"), std::string::npos);
             scene.EnablePass("MAIN", 1);
         },
         false, false},
        {"nothing changed", [] {}, true, true},
        {"an army moved", [&] { scene.GetMesh(army)->World->e[3] += 7; }, true, true},
        {"time passed", [] { SetMapTime(1700); }, true, true},
        {"the camera moved",
         [] {
             MapCamera.Distance = 92;
             UpdateMapShadowCascades(false);
             UpdateMapLighting();
         },
         true, false},
        {"a building moved", [&] { scene.GetMesh(building)->World->e[3] -= 2; }, true, false},
        // The sun depth drawn again without the view (an image drawn
        // instead of it): the land's kept shadows are the army's old ones.
        {"the sun depth drawn without the view",
         [&] {
             scene.EnablePass("MAIN", 0);
             scene.GetMesh(army)->World->e[3] -= 9;
             EXPECT_EQ(DrawMapFrame().find("MAIN"), std::string::npos);
             scene.EnablePass("MAIN", 1);
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        if (c.ViewFrame) {
            EXPECT_NE(DrawMapFrame().find("MAIN"), std::string::npos);
        }
        c.Make();
        const int32_t keptWhole = main.StaticWholeDraws;
        int32_t draws = 0, freshDraws = 0;
        const std::vector<uint32_t> drawn = backdrop(draws);
        EXPECT_EQ(main.StaticWholeDraws == keptWhole, c.Laid);
        const T3D_Texture* kept = TextureAt(*Render, main.StaticTexture);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->DeviceWidth, Width);
        EXPECT_EQ(kept->DeviceHeight, Height);
        const uint32_t groups = main.StaticGroups;
        main.StaticGroups = 0;
        const std::vector<uint32_t> fresh = backdrop(freshDraws);
        main.StaticGroups = groups;
        EXPECT_EQ(draws < freshDraws, c.Laid) << draws << " draws, " << freshDraws << " afresh";
        ASSERT_EQ(drawn.size(), fresh.size());
        int32_t differ = 0;
        for (size_t i = 0; i < drawn.size(); i++)
            for (int shift : {0, 8, 16}) {
                const int32_t a = static_cast<int32_t>((drawn[i] >> shift) & 0xFF);
                const int32_t b = static_cast<int32_t>((fresh[i] >> shift) & 0xFF);
                differ += std::abs(a - b) > 2 ? 1 : 0;
            }
        EXPECT_EQ(differ, 0);
        // Not empty: the land, its shadows and what stands on it show.
        EXPECT_GT(std::set<uint32_t>(fresh.begin(), fresh.end()).size(), 3u);
    }
    LightSet = TLightSet{};
    TerrainHeightMin = heightMin;
    TerrainHeightMax = heightMax;
}

TEST_F(MapPickingTest, TheBackdropLaysTheViewsKeptPictureWhereItIsCurrent)
{
    ExpectBackdropAsDrawnAfresh(false);
}

// An army that idles or moves redraws its part of the sun depth over the
// kept land's copy, and the part of the view that shows it or reads its
// shadow. The time reaches only the swaying plants and the water: the plants
// cast their shadow at rest, so it leaves the sun depth undrawn and redraws
// their part of the view over the kept picture of the land, buildings and
// map objects. The camera and the sun redraw both whole. Several such frames
// in a row give, for every texel of the sun depth and every pixel of the view
// (white surfaces under a casting sun), what a whole drawing of everything
// gives.
TEST_F(MapPickingTest, TimeAndMovesRedrawTheirPartAsTheWholeDrawingWould)
{
    LookDownInTheSun();
    SetMapTime(1000);
    // A sun that casts shadows on white surfaces, so that the view shows
    // them.
    ShadowingSun();
    const int32_t white = WhiteTexture();
    const auto add = [&](float x0, float x1, float z0, float z1, uint16_t pick, float y, int32_t kind) {
        return AddWhiteQuad(white, x0, x1, z0, z1, pick, y, kind);
    };
    // The land with a building's programs (its own needs the atlases).
    const int32_t land = add(0, 60, 0, 60, 1, 0, MAP_MATERIAL_BUILDING);
    MapScene()->GetMesh(land)->GroupBits = MAP_GROUP_TERRAIN;
    add(34, 40, 34, 40, 2, 3, MAP_MATERIAL_FOLIAGE);
    add(18, 22, 18, 22, 3, 0.5f, MAP_MATERIAL_WATER);
    const int32_t building = add(26, 30, 30, 34, 4, 2, MAP_MATERIAL_BUILDING);
    // An army's part without a skin: a map object's programs in the armies' group.
    const int32_t army = add(40, 43, 22, 25, 5, 8, MAP_MATERIAL_OBJECT);
    MapScene()->GetMesh(army)->GroupBits = MAP_GROUP_ARMIES;
    T3D_Scene& scene = *MapScene();
    T3D_RenderPass& depth = *MapPass("1DEPTH");
    T3D_RenderPass& main = *MapPass("MAIN");
    auto frame = [&] {
        return DrawMapFrame();
    };
    // The sun depth's texels and the back buffer's pixels, all of them.
    auto picture = [&] {
        const int32_t side = RenderSettings.ShadowMapSize;
        const int32_t copy = Render->Texture_Create(TEXTURE_OFFSCREEN, side, side, 1, D3DFMT_R32F, D3DFMT_D24S8);
        Render->Texture_CopyRenderTarget(depth.TargetTexture, copy);
        std::vector<uint32_t> values;
        for (int32_t y = 0; y < side; y++)
            for (int32_t x = 0; x < side; x++) {
                uint16_t value[4] = {};
                Render->Texture_ReadPixel(copy, x, y, value);
                values.insert(values.end(), value, value + 4);
            }
        Render->Texture_Free(copy, 1);
        const std::vector<uint32_t> pixels = BackBufferPixels(*Render, Width, Height);
        values.insert(values.end(), pixels.begin(), pixels.end());
        return values;
    };
    // Everything drawn whole, no kept picture used or touched: the picture
    // the frames must give. A frame after it takes the passes back.
    auto whole = [&] {
        const uint32_t depthGroups = depth.StaticGroups, mainGroups = main.StaticGroups;
        depth.StaticGroups = main.StaticGroups = 0;
        scene.KeepUnchangedPasses = 0;
        EXPECT_EQ(frame(), "1DEPTH MAIN");
        const std::vector<uint32_t> drawn = picture();
        scene.KeepUnchangedPasses = 1;
        depth.StaticGroups = depthGroups;
        main.StaticGroups = mainGroups;
        EXPECT_EQ(frame(), "1DEPTH MAIN");
        EXPECT_EQ(picture(), drawn);
        return drawn;
    };
    const int32_t cursor = Render->Sprite_Add(4, 4);
    Render->Sprite_Get(cursor)->AddQuad(-1, 4, 4, 0, 0, 0, 0, 1, 1);
    int32_t cursorX = 10, cursorY = 10;
    uint8_t cursorVisible = 1;
    Render->CursorX = &cursorX;
    Render->CursorY = &cursorY;
    Render->CursorVisible = &cursorVisible;
    ExpectSecondFrameDrawsNothing(frame);
    ASSERT_GE(main.StaticTexture, 0);

    int64_t now = 1000;
    const auto wind = [&](int32_t) {
        now += 700;
        SetMapTime(now);
        UpdateMapLighting();
    };
    // The map's daylight of a game minute, white by day with a sun that
    // climbs from the morning's set to the day's.
    const auto keptSets = MapLightSets;
    for (const int32_t key : {SunMD, SunDD}) {
        MapLightSets[static_cast<size_t>(key)].SunPower = 10;
        MapLightSets[static_cast<size_t>(key)].LightColor = ColorFromRGB(0xFFFFFF);
    }
    MapLightSets[SunMD].SunPosition = SunPositionOf(30, 100);
    MapLightSets[SunDD].SunPosition = SunPositionOf(60, 160);
    const auto daylight = [](int32_t minute) {
        UpdateDaylight(DaylightStepClock(int64_t{minute} * 10000 + 5000));
        UpdateMapShadowCascades(false);
        UpdateMapLighting();
    };
    // Each change made Frames times, a frame after each, before the picture
    // is compared: a kept picture that went wrong stays wrong.
    struct {
        const char* Change;
        std::function<void(int32_t)> Make;
        int32_t Frames;
        const char* Drawn;
        bool SunPart, ViewPart; // drawn in part, not whole
        bool KeptWhole;         // the view's kept static picture drawn whole again
        bool SunKeptWhole;      // the sun depth's kept static picture drawn whole again
    } const cases[] = {
        // The plants cast their shadow at rest: the sun depth stays.
        {"time passed only", wind, 3, "MAIN", false, true, false, false},
        {"an army idles", [&](int32_t n) { scene.GetMesh(army)->World->e[5] = n % 2 == 0 ? 1.3f : 0.8f; }, 3,
         "1DEPTH MAIN", true, true, false, false},
        {"an army moves", [&](int32_t) { scene.GetMesh(army)->World->e[3] -= 6; }, 2, "1DEPTH MAIN", true, true,
         false, false},
        {"time passed after the move", wind, 2, "MAIN", false, true, false, false},
        {"a building moved", [&](int32_t) { scene.GetMesh(building)->World->e[3] += 1; }, 1, "1DEPTH MAIN", true,
         true, true, true},
        {"the camera moves",
         [](int32_t n) {
             MapCamera.Distance = 90.0f - static_cast<float>(n);
             UpdateMapShadowCascades(false);
             UpdateMapLighting();
         },
         2, "1DEPTH MAIN", false, false, true, true},
        {"the sun moves",
         [](int32_t n) {
             MapCamera.LightPosition = {-800000.0f + 10000.0f * static_cast<float>(n), 1700000, 300000};
             UpdateMapShadowCascades(false);
             UpdateMapLighting();
         },
         2, "1DEPTH MAIN", false, false, true, true},
        {"time passed after the sun", wind, 2, "MAIN", false, true, false, false},
        {"an army moves after the sun", [&](int32_t) { scene.GetMesh(army)->World->e[3] += 5; }, 2, "1DEPTH MAIN",
         true, true, false, false},
        // The map lights the clock's daylight step (six minutes at 9:00):
        // the frames within a step share one sun and one light.
        {"the clock reaches a daylight step", [&](int32_t) { daylight(540); }, 1, "1DEPTH MAIN", false, false, true,
         true},
        {"the clock runs within the step", [&](int32_t n) { daylight(541 + 2 * n); }, 3, "", false, false, false,
         false},
        {"the clock crosses into the next step", [&](int32_t n) { daylight(546 + 6 * n); }, 2, "1DEPTH MAIN", false,
         false, true, true},
        // The pointer is drawn over the view, which is then drawn whole;
        // the kept picture stays.
        {"an army idles under the pointer",
         [&](int32_t n) {
             Render->CursorSprite = cursor;
             scene.GetMesh(army)->World->e[5] = n % 2 == 0 ? 1.2f : 0.9f;
         },
         2, "1DEPTH MAIN", true, false, false, false},
        {"time passed under the pointer", wind, 2, "MAIN", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        for (int32_t n = 0; n < c.Frames; n++) {
            c.Make(n);
            const int32_t keptWhole = main.StaticWholeDraws, sunKeptWhole = depth.StaticWholeDraws;
            EXPECT_EQ(frame(), c.Drawn);
            EXPECT_EQ(scene.Stats.PassesInPart, (c.SunPart ? 1 : 0) + (c.ViewPart ? 1 : 0));
            EXPECT_EQ(main.StaticWholeDraws != keptWhole, c.KeptWhole);
            EXPECT_EQ(depth.StaticWholeDraws != sunKeptWhole, c.SunKeptWhole);
            if (c.SunPart) {
                const TRect sun = PassPartDrawn(scene, "1DEPTH");
                const int32_t side = RenderSettings.ShadowMapSize;
                EXPECT_GT(sun.Width() * sun.Height(), 0);
                EXPECT_LT(sun.Width() * sun.Height(), side * side / 2);
            }
            if (c.ViewPart) {
                const TRect view = PassPartDrawn(scene, "MAIN");
                EXPECT_GT(view.Width() * view.Height(), 0);
                EXPECT_LT(view.Width() * view.Height(), Width * Height);
            }
        }
        const std::vector<uint32_t> drawn = picture();
        EXPECT_EQ(frame(), "");
        EXPECT_EQ(whole(), drawn);
        // Not empty: the land and the casters show in the sun depth.
        EXPECT_GT(std::set<uint32_t>(drawn.begin(), drawn.end()).size(), 3u);
    }
    Render->CursorSprite = -1;
    LightSet = TLightSet{};
    MapLightSets = keptSets;
}

// The first frame (drawing the passes named) gives the picture a whole
// drawing gives later, and a second frame draws nothing; the picture.
template <typename TFrame, typename TPicture, typename TWhole>
std::vector<uint32_t> FirstFrameAsWhole(TFrame frame, TPicture picture, TWhole whole, const char* drawn)
{
    EXPECT_EQ(frame(), drawn);
    const std::vector<uint32_t> first = picture();
    ExpectSecondFrameDrawsNothing(frame);
    EXPECT_EQ(whole(), first);
    return first;
}

// The map under an interface of its own size, larger than the screen's
// (scaled down by the overlay program, which reads a few texels round each).
class MapInterfaceTest : public MapPickingTest {
protected:
    TGUIVirtualSize InterfaceSize() const override { return {1, "GUI", GuiWidth, GuiHeight}; }
    static constexpr int32_t GuiWidth = 80;
    static constexpr int32_t GuiHeight = 60;
};

// The same under an interface laid over the view, which the backdrop
// leaves out.
TEST_F(MapInterfaceTest, TheBackdropLaysTheViewsKeptPictureWhereItIsCurrent)
{
    ExpectBackdropAsDrawnAfresh(true);
}

// A frame whose 2D list changed draws the interface pass only where the
// changed items were and are (with every item that reaches there, in
// order), and the view only where it lays that part over the screen; a
// frame with the same list draws neither. Each change made a few times,
// the screen is what a whole drawing of everything gives.
TEST_F(MapInterfaceTest, InterfaceChangesRedrawTheirPartAsTheWholeDrawingWould)
{
    LookDownInTheSun();
    Render->SetDefault2DShaders(InterfaceShadersFolder + "Sprite_VS.bin", InterfaceShadersFolder + "Sprite_PS.bin");
    CreateGUIQuadMesh(Width, Height);
    CreateMapGUIQuad(MAP_GROUP_ROUTE);
    AddPickQuad(0, 60, 0, 60, 1, 0, MAP_GROUP_TERRAIN);
    AddPickQuad(20, 30, 20, 30, 777, 1, MAP_GROUP_MODELS);
    // In the view's order as the map places it: the interface laid last,
    // over the land and the models.
    MapScene()->SortPass("MAIN");
    const int32_t white = WhiteTexture();
    const auto sprite = [&](float width, float height, uint32_t rgb) {
        const int32_t index = Render->Sprite_Add(static_cast<int32_t>(width), static_cast<int32_t>(height));
        T3D_Sprite* made = Render->Sprite_Get(index);
        made->AddQuad(-1, width, height, 0, 0, 0, 0, 1, 1);
        made->SetStageTexture(white, 0, 1);
        made->SetColor(rgb, -1);
        return index;
    };
    const int32_t panel = sprite(30, 12, 0x2040C0), line = sprite(20, 6, 0x20C040), coat = sprite(6, 6, 0xE02020);
    const int32_t dial = sprite(12, 12, 0xC0C0C0), extra = sprite(5, 5, 0xE0E020), cursor = sprite(4, 4, 0xFFFFFF);
    int32_t coatX = 50, coatY = 8, coatAlpha = 255, clipRight = 60, cursorX = 70, cursorY = 20;
    uint32_t dialColour = 0xC0C0C0;
    uint8_t cursorVisible = 1;
    bool withExtra = false;
    Render->CursorSprite = cursor;
    Render->CursorX = &cursorX;
    Render->CursorY = &cursorY;
    Render->CursorVisible = &cursorVisible;

    T3D_Scene& scene = *MapScene();
    T3D_RenderPass& depth = *MapPass("1DEPTH");
    T3D_RenderPass& main = *MapPass("MAIN");
    ASSERT_NE(MapPass("GUI"), nullptr);
    // The screen fills the list anew each frame, as the interface does.
    auto frame = [&] {
        Render->Sprite_Get(dial)->SetColor(dialColour, -1);
        Render->Sprite_Draw(scene.Index, panel, 10, 30, -1);
        Render->ClipRect_Push(scene.Index, 0, 0, clipRight, GuiHeight, false);
        Render->Sprite_Draw(scene.Index, line, 40, 5, -1);
        Render->ClipRect_Pop(scene.Index);
        Render->Sprite_Draw(scene.Index, coat, coatX, coatY, coatAlpha);
        Render->Sprite_Draw(scene.Index, dial, 60, 40, -1);
        if (withExtra)
            Render->Sprite_Draw(scene.Index, extra, 62, 12, -1);
        return DrawMapFrame();
    };
    auto picture = [&] { return BackBufferPixels(*Render, Width, Height); };
    auto whole = [&] {
        const uint32_t depthGroups = depth.StaticGroups, mainGroups = main.StaticGroups;
        depth.StaticGroups = main.StaticGroups = 0;
        scene.KeepUnchangedPasses = 0;
        frame();
        const std::vector<uint32_t> drawn = picture();
        scene.KeepUnchangedPasses = 1;
        depth.StaticGroups = depthGroups;
        main.StaticGroups = mainGroups;
        frame();
        EXPECT_EQ(picture(), drawn);
        return drawn;
    };
    // The first frame shows what a whole drawing shows later: its sprites
    // set no states of their own, and draw with those of the list, not with
    // whatever the frame's earlier draws left.
    const std::vector<uint32_t> first = FirstFrameAsWhole(frame, picture, whole, "1DEPTH GUI MAIN");
    EXPECT_GT(std::set<uint32_t>(first.begin(), first.end()).size(), 4u);

    struct {
        const char* Change;
        std::function<void(int32_t)> Make;
        int32_t Frames;
        const char* Drawn;
    } const cases[] = {
        {"nothing changed", [](int32_t) {}, 2, ""},
        {"a coat walks", [&](int32_t) { coatX -= 3; }, 3, "GUI MAIN"},
        {"the coat walks onto the panel", [&](int32_t n) { coatX = 20 + 2 * n, coatY = 33; }, 2, "GUI MAIN"},
        {"the dial turns", [&](int32_t n) { dialColour = n % 2 == 0 ? 0x808080 : 0xC0A040; }, 2, "GUI MAIN"},
        {"the coat fades", [&](int32_t n) { coatAlpha = 200 - 60 * n; }, 2, "GUI MAIN"},
        {"an item comes", [&](int32_t) { withExtra = true; }, 1, "GUI MAIN"},
        {"an item goes", [&](int32_t) { withExtra = false; }, 1, "GUI MAIN"},
        {"the clip narrows", [&](int32_t n) { clipRight = 50 - 4 * n; }, 2, "GUI MAIN"},
        {"the pointer moves", [&](int32_t n) { cursorX -= 5 + n; }, 2, "GUI MAIN"},
        {"the pointer hides", [&](int32_t) { cursorVisible = 0; }, 1, "GUI MAIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        for (int32_t n = 0; n < c.Frames; n++) {
            c.Make(n);
            EXPECT_EQ(frame(), c.Drawn);
            if (std::string(c.Drawn).empty())
                continue;
            EXPECT_EQ(scene.Stats.PassesInPart, 2);
            const TRect gui = PassPartDrawn(scene, "GUI"), view = PassPartDrawn(scene, "MAIN");
            EXPECT_GT(gui.Width() * gui.Height(), 0);
            EXPECT_LT(gui.Width() * gui.Height(), GuiWidth * GuiHeight / 2);
            EXPECT_GT(view.Width() * view.Height(), 0);
            EXPECT_LT(view.Width() * view.Height(), Width * Height / 2);
        }
        const std::vector<uint32_t> drawn = picture();
        EXPECT_EQ(frame(), "");
        EXPECT_EQ(whole(), drawn);
        // Not an empty picture: the land, the interface's items.
        EXPECT_GT(std::set<uint32_t>(drawn.begin(), drawn.end()).size(), 4u);
    }
    Render->CursorSprite = -1;
}

// The picking read-backs copy only the texels read, and give what the full
// copy gives: on a grid of points over a model, the ground and the empty
// border, the ids and world points read through a copy taken on read equal
// those of the whole target's copy. A texel read twice is copied once; after
// the target is drawn again the whole target is copied at the next read.
TEST_F(MapPickingTest, PicksReadOnReadEqualTheFullReadBack)
{
    LookStraightDown();
    UpdateMapShadowCascades(false);
    AddPickQuad(10, 40, 15, 30, 777, 1, MAP_GROUP_MODELS);
    AddPickQuad(35, 50, 35, 55, 3005, 2, MAP_GROUP_MODELS);
    AddPickQuad(0, 60, 0, 60, 1, 0, MAP_GROUP_TERRAIN);
    T3D_Scene& scene = *MapScene();
    scene.EnablePass("CP_XYZ", 1);
    scene.EnablePass("CP_INDEX", 1);
    const int32_t fullIndex = Render->Texture_Create(TEXTURE_OFFSCREEN, 64, 64, 1, D3DFMT_R5G6B5, D3DFMT_D24S8);
    const int32_t fullXYZ = Render->Texture_Create(TEXTURE_OFFSCREEN, 64, 64, 1, D3DFMT_A16B16G16R16, D3DFMT_D24S8);
    auto compare = [&](const char* when) {
        SCOPED_TRACE(when);
        Render->Texture_CopyRenderTarget(MapTargets.PickIndex, fullIndex);
        Render->Texture_CopyRenderTarget(MapTargets.PickXYZ, fullXYZ);
        int hits = 0;
        for (int32_t y = 0; y < 64; y += 5)
            for (int32_t x = 0; x < 64; x += 5) {
                uint16_t pick = 0xDEAD, expectedPick = 0xBEEF;
                Render->Texture_ReadPixel(MapTargets.PickIndexReadBack, x, y, &pick);
                Render->Texture_ReadPixel(fullIndex, x, y, &expectedPick);
                EXPECT_EQ(pick, expectedPick) << x << " " << y;
                uint16_t point[4] = {1, 2, 3, 4}, expectedPoint[4] = {5, 6, 7, 8};
                Render->Texture_ReadPixel(MapTargets.PickXYZReadBack, x, y, point);
                Render->Texture_ReadPixel(fullXYZ, x, y, expectedPoint);
                EXPECT_EQ(std::vector<uint16_t>(point, point + 4), std::vector<uint16_t>(expectedPoint, expectedPoint + 4))
                    << x << " " << y;
                hits += pick != 0;
            }
        EXPECT_GT(hits, 10); // the models are seen
    };
    RebuildMapPipe();
    scene.Render(false);
    Render->Texture_CopyRenderTargetOnRead(MapTargets.PickIndex, MapTargets.PickIndexReadBack);
    Render->Texture_CopyRenderTargetOnRead(MapTargets.PickXYZ, MapTargets.PickXYZReadBack);
    compare("read after the frame");

    // Reading a texel again copies nothing more.
    uint16_t pick = 0;
    uint64_t readBacks = D3D9Test_Counters().ReadBacks;
    Render->Texture_ReadPixel(MapTargets.PickIndexReadBack, 31, 30, &pick);
    EXPECT_EQ(D3D9Test_Counters().ReadBacks, readBacks + 1);
    readBacks = D3D9Test_Counters().ReadBacks;
    Render->Texture_ReadPixel(MapTargets.PickIndexReadBack, 31, 30, &pick);
    EXPECT_EQ(D3D9Test_Counters().ReadBacks, readBacks);

    // Drawn again before the reads: the whole target is copied then.
    Render->Texture_CopyRenderTargetOnRead(MapTargets.PickIndex, MapTargets.PickIndexReadBack);
    Render->Texture_CopyRenderTargetOnRead(MapTargets.PickXYZ, MapTargets.PickXYZReadBack);
    MapCamera.Distance = 80;
    UpdateMapShadowCascades(false);
    RebuildMapPipe();
    scene.Render(false);
    compare("read after the target was drawn again");
}

// A window with only an interface, as the menus have: its list drawn into
// the interface target and laid over the screen by the main pass. The first
// frame shows what a whole drawing shows; a frame with the same list draws
// nothing; each change redraws both passes and gives the whole drawing's
// picture.
TEST_F(MapPickingTest, AnInterfaceWindowDrawsOnlyWhenItsListChanges)
{
    T3D_Scene& scene = *Render->Scene_Get(Render->Scene_Add("2D"));
    Render->SetDefault2DShaders(InterfaceShadersFolder + "Sprite_VS.bin", InterfaceShadersFolder + "Sprite_PS.bin");
    T3D_RenderPass& gui =
        *scene.Passes[static_cast<size_t>(scene.AddPass("GUI", D3DFMT_A8R8G8B8, D3DFMT_D24S8, Width, Height))];
    gui.SetDraw2D(1);
    gui.SetRenderState(RSK_DEPTHTEST, 0);
    gui.SetClear(3, 0xFF000000u, 1);
    T3D_RenderPass& main = *scene.Passes[static_cast<size_t>(scene.AddPass("MAIN", 0, 0, 0, 0))];
    main.SetScreenProjection(1);
    main.SetShader(InterfaceShadersFolder + "Screen_VS.bin", 1, 0xFFFFFFFFu);
    main.SetShader(InterfaceShadersFolder + "Screen_PS.bin", 0, 0xFFFFFFFFu);
    main.SetTexture("GUI", 0, 1, 0xFFFFFFFFu);
    main.SetRenderState(RSK_CULL, 0);
    main.SetRenderState(RSK_DEPTHTEST, 0);
    const int32_t white = WhiteTexture();
    // No states of their own, as in the first frame's fault: the list's.
    const auto sprite = [&](int32_t side, uint32_t rgb) {
        const int32_t index = Render->Sprite_Add(side, side);
        T3D_Sprite* made = Render->Sprite_Get(index);
        made->AddQuad(-1, static_cast<float>(side), static_cast<float>(side), 0, 0, 0, 0, 1, 1);
        made->SetStageTexture(white, 0, 1);
        made->SetColor(rgb, -1);
        return index;
    };
    const int32_t button = sprite(16, 0x2040C0), label = sprite(8, 0xE02020), cursor = sprite(4, 0xFFFFFF);
    int32_t labelX = 30, cursorX = 40, cursorY = 20;
    uint8_t cursorVisible = 1;
    Render->CursorSprite = cursor;
    Render->CursorX = &cursorX;
    Render->CursorY = &cursorY;
    Render->CursorVisible = &cursorVisible;
    auto frame = [&] {
        Render->Sprite_Draw(scene.Index, button, 6, 10, -1);
        Render->Sprite_Draw(scene.Index, label, labelX, 30, -1);
        scene.Render(false);
        return DrawnPassNames(scene);
    };
    auto picture = [&] { return BackBufferPixels(*Render, Width, Height); };
    auto whole = [&] {
        scene.KeepUnchangedPasses = 0;
        EXPECT_EQ(frame(), "GUI MAIN");
        scene.KeepUnchangedPasses = 1;
        return picture();
    };
    const std::vector<uint32_t> first = FirstFrameAsWhole(frame, picture, whole, "GUI MAIN");
    // The clear, the two sprites and the pointer.
    EXPECT_EQ(std::set<uint32_t>(first.begin(), first.end()).size(), 4u);

    struct {
        const char* Change;
        std::function<void()> Make;
        const char* Drawn;
    } const cases[] = {
        {"nothing changed", [] {}, ""},
        {"a label moved", [&] { labelX -= 5; }, "GUI MAIN"},
        {"the pointer moved", [&] { cursorX -= 7; }, "GUI MAIN"},
        {"the pointer hidden", [&] { cursorVisible = 0; }, "GUI MAIN"},
        {"the pointer shown", [&] { cursorVisible = 1; }, "GUI MAIN"},
        {"a sprite recoloured", [&] { Render->Sprite_Get(button)->SetColor(0x20C040, -1); }, "GUI MAIN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        c.Make();
        EXPECT_EQ(frame(), c.Drawn);
        const std::vector<uint32_t> drawn = picture();
        EXPECT_EQ(frame(), "");
        EXPECT_EQ(whole(), drawn);
    }
    Render->CursorSprite = -1;
}

} // namespace
