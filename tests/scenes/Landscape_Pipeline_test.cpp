/*
 * Exercises the map scene's render pipeline on a recording device: its passes and their targets,
 * the shader registers, the viewport, the one-shot renders, the mini-map camera and the lighting
 * constants. The fixture puts the global settings, camera and target records into a known state; a
 * test then creates the pipeline, sets a few globals, calls one pipeline function and reads the
 * outcome from the scene, MapCamera or MapTargets. Loops that need a new pipeline per round call
 * FreeRender, TearDown and SetUp in that order, because the test framework runs SetUp only once
 * per test. The projection of the index image is plain arithmetic and is tested without the
 * fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/Support.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "platform/os/OS.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_StateKey.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Daylight.h"
#include "scenes/terrain/Landscape_Pipeline.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// The map pipeline on the recording device, with the installation's shaders.
class MapPipelineTest : public TRecordingRenderTest {
protected:
    void SetUp() override
    {
        TRecordingRenderTest::SetUp();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\");
        // The pipeline functions are called without a renderer argument, so the global pointer has
        // to name the fixture's renderer before the first of them runs.
        MainRender = Render.get();
        Render->ScreenWidth = 1600;
        Render->ScreenHeight = 1200;
        RenderSettings = TRenderSettings{};
        RenderSettings.ScreenWidth = 1600;
        RenderSettings.ScreenHeight = 1200;
        GUIVirtualSize = TGUIVirtualSize{};
        // Blank records keep texture slots and camera values of an earlier test from passing for
        // results of this one.
        MapTargets = TMapTargets{};
        MapCamera = TMapCamera{};
        MapInit.MapSizeMinus1 = 300;
        MapGUIQuad = -1;
    }
    void TearDown() override
    {
        // MainRender only borrows the renderer that Render holds, so it is cleared before the base
        // class tears down.
        MainRender = nullptr;
        GUIVirtualSize = TGUIVirtualSize{};
        RenderSettings = TRenderSettings{};
        // These lists hold instance slots of this test's scene. Left filled, they would name
        // unrelated instances in the next test's scene.
        LandChunkInstances.clear();
        BuildingInstances.clear();
        TRecordingRenderTest::TearDown();
    }
    // The virtual size must be set before CreateMapPipeline, which decides there whether the scene
    // gets its "GUI" pass. Without an interface nothing needs setting, since SetUp has already
    // blanked the record.
    void CreateWithGUI(bool gui)
    {
        if (gui) {
            GUIVirtualSize.Flag = 1;
            GUIVirtualSize.Width = 1024;
            GUIVirtualSize.Height = 768;
        }
        CreateMapPipeline(1600, 1200);
    }
    T3D_Scene& Scene() { return *MapScene(); }
    // The result indexes Passes, PassEnabled and PassDrawn alike and can be compared with a pass's
    // SourcePass. An unknown name gives -1, which is also what SourcePass holds for a pass without
    // a source.
    int32_t PassIndex(const std::string& name)
    {
        for (int32_t i = 0; i < Scene().PassCount; i++)
            if (Scene().Passes[static_cast<size_t>(i)]->Name == name)
                return i;
        return -1;
    }
    // The lookup is dereferenced at once, so the slot must belong to an existing texture. Where a
    // slot may be -1, the tests assert that it is not negative before they come here.
    const T3D_Texture& Texture(int32_t slot) { return *TextureAt(*Render, slot); }
};

// One expected row of the pass table. Size is compared only when Format is not 0, because a pass
// on the back buffer has no target of its own to measure.
struct TPassShape {
    const char* Name;
    int32_t Format; // of the pass's own target; 0 for the back buffer
    int32_t Size;
    uint8_t Enabled;
    uint32_t Exclude;
    // True when SourcePass must be the index of "PIPE", false when it must be -1.
    bool FromPipe;
};

// The position of a pass is part of what is checked. Without the interface there are eight passes,
// with "MAIN" at 6 and "PIPE" at 7; the "GUI" pass goes in before "MAIN" and moves both one place
// on.
TEST_F(MapPipelineTest, PassesInOrderWithTheirTargetsMasksAndSource)
{
    for (bool gui : {false, true}) {
        SCOPED_TRACE(gui);
        // The first round uses the renderer the framework's SetUp made; the second must not create
        // its pipeline on top of that one.
        if (gui) {
            FreeRender();
            TearDown();
            SetUp();
        }
        CreateWithGUI(gui);
        std::vector<TPassShape> shapes = {
            {"1DEPTH", D3DFMT_R32F, 2048, 1, 0x7AC0, false},     {"CP_XYZ", D3DFMT_A16B16G16R16, 1024, 0, 0x6EF7, true},
            {"CP_INDEX", D3DFMT_R5G6B5, 1024, 0, 0x7CEE, true},  {"MAP_INDEX", D3DFMT_R5G6B5, 2560, 0, 0x4EDF, false},
            {"MAP_HEIGHT", D3DFMT_R32F, 1280, 0, 0x7ED0, false}, {"EARLY_Z", 0, 0, 0, 0x70C4, true},
        };
        if (gui)
            shapes.push_back({"GUI", D3DFMT_A8R8G8B8, 1024, 1, 0, false});
        shapes.push_back({"MAIN", 0, 0, 1, 0x30C0, true});
        shapes.push_back({"PIPE", 0, 0, 0, 0, false});
        // Stops the test when the counts differ, since the loop below indexes Passes by the
        // expected table's length.
        ASSERT_EQ(Scene().PassCount, static_cast<int32_t>(shapes.size()));
        // Looked up rather than fixed, because the index is 7 without the interface and 8 with it.
        const int32_t pipe = PassIndex("PIPE");
        for (size_t i = 0; i < shapes.size(); i++) {
            const TPassShape& want = shapes[i];
            SCOPED_TRACE(want.Name);
            const T3D_RenderPass& pass = *Scene().Passes[i];
            EXPECT_EQ(pass.Name, want.Name);
            EXPECT_EQ(Scene().PassEnabled[i], want.Enabled);
            EXPECT_EQ(pass.ExcludeMask, want.Exclude);
            EXPECT_EQ(pass.SourcePass, want.FromPipe ? pipe : -1);
            if (want.Format == 0) {
                EXPECT_EQ(pass.TargetTexture, -1);
            } else {
                ASSERT_GE(pass.TargetTexture, 0);
                EXPECT_EQ(Texture(pass.TargetTexture).Format, want.Format);
                EXPECT_EQ(pass.Width, want.Size);
            }
        }
        // The interface goes through its own pass when there is one.
        EXPECT_EQ(Scene().FindPass("MAIN")->Draw2D, gui ? 0 : 1);
        // MapTargets must hold the very slots the passes draw into; a copy gone stale would make
        // its readers look at another texture.
        EXPECT_EQ(MapTargets.MapIndex, Scene().FindPass("MAP_INDEX")->TargetTexture);
        EXPECT_EQ(MapTargets.PickXYZ, Scene().FindPass("CP_XYZ")->TargetTexture);
    }
}

// Each row asks a pass's template which constant starts at a register and how many registers it
// takes. Matrices take four and joints three, so Joint0 at 32 puts Joint69 at 32 + 69 * 3 = 239.
TEST_F(MapPipelineTest, RegistersTheShadersSee)
{
    CreateWithGUI(false);
    struct {
        const char* Pass;
        uint8_t Kind;
        int32_t Register;
        const char* Name;
        int32_t Count;
    } const cases[] = {
        {"1DEPTH", CONSTANT_VERTEX, 16, "Camera", 4},     {"1DEPTH", CONSTANT_VERTEX, 28, "LightP", 1},
        {"1DEPTH", CONSTANT_VERTEX, 32, "Joint0", 3},     {"1DEPTH", CONSTANT_VERTEX, 239, "Joint69", 3},
        {"CP_XYZ", CONSTANT_VERTEX, 11, "Inv_Camera", 4}, {"CP_INDEX", CONSTANT_PIXEL, 1, "_CpIndex", 1},
        {"MAP_INDEX", CONSTANT_PIXEL, 1, "_CpIndex", 1},  {"MAP_INDEX", CONSTANT_VERTEX, 32, "", 0},
        {"EARLY_Z", CONSTANT_VERTEX, 8, "_vView", 1},     {"MAIN", CONSTANT_VERTEX, 16, "Shadow", 4},
        {"MAIN", CONSTANT_VERTEX, 15, "v_Sky", 1},        {"MAIN", CONSTANT_PIXEL, 12, "Cascad1_XY", 1},
        {"MAIN", CONSTANT_PIXEL, 15, "Proj_pixel", 4},    {"MAIN", CONSTANT_PIXEL, 20, "clr_All_str", 1},
        {"PIPE", CONSTANT_VERTEX, 4, "WORLD", 4},        {"MAIN", CONSTANT_VERTEX, 29, "v_Time", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Pass << " " << c.Register);
        const T3D_ConstantTemplateEntry* entry = Scene().FindPass(c.Pass)->Template.Entry(c.Kind, c.Register);
        // This holds for the "MAP_INDEX" row with the empty name too: register 32 has an entry
        // there, but one with no name and a count of 0.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Name, c.Name);
        EXPECT_EQ(entry->Count, c.Count);
    }
    // The plants cast their shadow at rest: the sun depth reads no time.
    const T3D_ConstantTemplateEntry* depthTime = Scene().FindPass("1DEPTH")->Template.Entry(CONSTANT_VERTEX, 29);
    // Either form of absence will do: no entry at the register, or an entry without a name.
    EXPECT_TRUE(depthTime == nullptr || depthTime->Name.empty());
    // The scene's camera constants point at the camera record; the time is
    // none of the scene's (only the instances that move with it carry it).
    for (const T3D_Constant& constant : Scene().Constants.Constants) {
        if (constant.Name == "Shadow") {
            // The constant must point into MapCamera itself, so that a matrix changed there is
            // seen without setting the constant again.
            EXPECT_EQ(constant.DataPtr, MapCamera.Shadow.e);
        }
        EXPECT_NE(constant.Name, "k_Time");
        EXPECT_NE(constant.Name, "v_Time");
    }
    // The matrix takes clip coordinates to texture coordinates, with y turned over, plus half a
    // texel of a 1024 target. Clip x of -1 becomes -0.5 + 0.5 + 0.5 / 1024, the centre of the
    // first texel, and clip y of 1 becomes the same.
    EXPECT_FLOAT_EQ(MapCamera.PixelMatrix.e[0], 0.5f);
    EXPECT_FLOAT_EQ(MapCamera.PixelMatrix.e[5], -0.5f);
    EXPECT_FLOAT_EQ(MapCamera.PixelMatrix.e[3], 0.5f + 0.5f / 1024);
    EXPECT_FLOAT_EQ(MapCamera.PixelMatrix.e[7], 0.5f + 0.5f / 1024);
}

// The four read-back textures have the format and width of the "CP_XYZ", "CP_INDEX", "MAP_INDEX"
// and "MAP_HEIGHT" targets and are no render targets themselves. The backdrop is as wide as the
// screen.
TEST_F(MapPipelineTest, SixTexturesInOrder)
{
    CreateWithGUI(false);
    struct {
        int32_t Slot;
        int32_t Format;
        int32_t Width;
        uint8_t RenderTarget;
    } const cases[] = {
        {MapTargets.PickXYZReadBack, D3DFMT_A16B16G16R16, 1024, 0},
        {MapTargets.PickIndexReadBack, D3DFMT_R5G6B5, 1024, 0},
        {MapTargets.Backdrop, D3DFMT_X8R8G8B8, 1600, 1},
        {MapTargets.MiniMap, D3DFMT_X8R8G8B8, 2048, 1},
        {MapTargets.MapIndexReadBack, D3DFMT_R5G6B5, 2560, 0},
        {MapTargets.MapHeightReadBack, D3DFMT_R32F, 1280, 0},
    };
    // Starting from -1 makes the first comparison refuse a slot that was never set. The slots only
    // have to rise; other textures may lie between them.
    int32_t last = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Slot);
        EXPECT_GT(c.Slot, last);
        last = c.Slot;
        EXPECT_EQ(Texture(c.Slot).Format, c.Format);
        EXPECT_EQ(Texture(c.Slot).ImageWidth, c.Width);
        EXPECT_EQ(Texture(c.Slot).RenderTarget, c.RenderTarget);
    }
}

// "MAIN" samples the scene's textures with the settings' filter, but the
// sun depth map (stage 3) texel by texel: a filtered texel would blend the
// depths of a caster's edge with the ground behind it before the shadow
// test compares them.
TEST_F(MapPipelineTest, MainReadsTheSunDepthMapUnfiltered)
{
    // Set before the pipeline is created, because the pass's state key is read straight
    // afterwards.
    RenderSettings.TextureFilter = 2; // anisotropic
    CreateWithGUI(false);
    const TRenderStateKey key = Scene().FindPass("MAIN")->StateKey;
    // Tells whether the key already fixes a field to a value without knowing how the field is
    // packed: writing the value into a copy must change neither mask nor value. The first
    // condition demands that the key covers the whole field, so a filter left open does not count
    // as a match.
    auto holds = [&key](uint32_t field, int32_t value) {
        TRenderStateKey with = key;
        RenderStateKeySet(field, value, with);
        return (key.Mask & field) == field && with.Mask == key.Mask && with.Value == key.Value;
    };
    for (uint32_t stage = 0; stage <= 2; stage++)
        EXPECT_TRUE(holds(RSK_FILTER(stage), 2)) << stage;
    EXPECT_TRUE(holds(RSK_FILTER(3), 0));
}

// The view lies in the middle of the 1600 x 1200 screen. The left edge is (1600 - 1001) / 2 =
// 299.5, cut to 299, and the right edge 299 + 1001 = 1300; the top is (1200 - 701) / 2, cut to
// 249, and the bottom 249 + 701 = 950.
TEST_F(MapPipelineTest, ViewportCentredWithOddDifferencesTruncated)
{
    CreateWithGUI(false);
    SetMapViewport(1001, 701);
    EXPECT_EQ(MapCamera.ViewWidth, 1001);
    EXPECT_EQ(MapCamera.ViewHeight, 701);
    for (const char* name : {"MAIN", "PIPE"}) {
        const TRect& r = Scene().FindPass(name)->ScissorRect;
        EXPECT_EQ(r.Left, 299) << name;
        EXPECT_EQ(r.Top, 249) << name;
        EXPECT_EQ(r.Right, 1300) << name;
        EXPECT_EQ(r.Bottom, 950) << name;
    }
    // Passes with a target of their own keep its full size, whatever the size of the view.
    EXPECT_EQ(Scene().FindPass("1DEPTH")->ScissorRect.Right, 2048);
    EXPECT_EQ(Scene().FindPass("CP_INDEX")->ScissorRect.Bottom, 1024);
    // Presenting copies the centred part of the back buffer to a rectangle with the view's own
    // size, so the offset of 299 shows up in the source only.
    EXPECT_EQ(Scene().PresentSource.Left, 299);
    EXPECT_EQ(Scene().PresentDest.Right, 1001);
    EXPECT_EQ(Scene().PresentDest.Bottom, 701);
}

// Everything a one-shot render may change.
struct TPassState {
    uint8_t Enabled;
    uint32_t Exclude;
    int32_t Target;
    uint8_t Draw2D;
    uint8_t Adjust;
    // Holds the pass's ScissorRect, the rectangle SetMapViewport changes.
    TRect Viewport;
    std::string CullMatrix;
    bool operator==(const TPassState& o) const
    {
        return Enabled == o.Enabled && Exclude == o.Exclude && Target == o.Target && Draw2D == o.Draw2D &&
               Adjust == o.Adjust && Viewport.Left == o.Viewport.Left && Viewport.Top == o.Viewport.Top &&
               Viewport.Right == o.Viewport.Right && Viewport.Bottom == o.Viewport.Bottom && CullMatrix == o.CullMatrix;
    }
};

// Twelve combinations, each on a new pipeline, so that a state one render leaves behind can
// neither hide nor cause a difference in the next.
TEST_F(MapPipelineTest, OneShotRendersRestoreEveryPass)
{
    struct {
        const char* Name;
        // A plain function pointer; the lambdas without captures fix the arguments, which gives
        // all three renders one signature.
        void (*Render)();
    } const renders[] = {
        {"backdrop", [] { RenderMapBackdrop(); }},
        {"mini-map", [] { RenderMiniMapTexture(0); }},
        {"index", [] { RenderMapIndex(true); }},
    };
    for (bool gui : {false, true})
        for (uint8_t earlyZ : {0, 1})
            for (const auto& render : renders) {
                SCOPED_TRACE(testing::Message() << render.Name << " gui " << gui << " early-Z " << int(earlyZ));
                FreeRender();
                TearDown();
                SetUp();
                RenderSettings.EarlyZ = earlyZ;
                CreateWithGUI(gui);
                // An odd view smaller than the screen gives "MAIN" a rectangle starting at 299,
                // 249. A render that put back the full screen instead of the saved rectangle would
                // then be caught.
                SetMapViewport(1001, 701);
                // Copies the values out of the passes, so the first list stays as it was while the
                // render changes the passes themselves.
                auto snapshot = [&] {
                    std::vector<TPassState> states;
                    for (int32_t i = 0; i < Scene().PassCount; i++) {
                        const T3D_RenderPass& p = *Scene().Passes[static_cast<size_t>(i)];
                        states.push_back({Scene().PassEnabled[static_cast<size_t>(i)], p.ExcludeMask, p.TargetTexture,
                                          p.Draw2D, p.TargetAdjust, p.ScissorRect, p.CullMatrixName});
                    }
                    return states;
                };
                const std::vector<TPassState> before = snapshot();
                render.Render();
                const std::vector<TPassState> after = snapshot();
                ASSERT_EQ(before.size(), after.size());
                for (size_t i = 0; i < before.size(); i++)
                    EXPECT_TRUE(before[i] == after[i]) << Scene().Passes[i]->Name;
            }
}

// The loading worker draws the map's index: the view, its sun depth and the
// interface's picture stay as they were, whatever the scene has enabled.
TEST_F(MapPipelineTest, TheIndexRenderDrawsTheIndexAlone)
{
    for (bool gui : {false, true})
        for (uint8_t earlyZ : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "gui " << gui << " early-Z " << int(earlyZ));
            FreeRender();
            TearDown();
            SetUp();
            RenderSettings.EarlyZ = earlyZ;
            CreateWithGUI(gui);
            RenderMapIndex(true);
            // The count and the mark belong together: exactly one pass was rendered, and the next
            // line shows that it was the index.
            EXPECT_EQ(Scene().Stats.PassesRendered, 1);
            EXPECT_NE(Scene().PassDrawn[static_cast<size_t>(PassIndex("MAP_INDEX"))], 0);
            // Drawn without a depth test, it has no depth surface to clear.
            EXPECT_EQ(Texture(MapTargets.MapIndex).DepthSurface, nullptr);
        }
}

// What the loading frames give device storage ahead of the map's first
// frame: the targets that frame draws into, not the picking targets (made
// when the pointer first picks) nor the worker's one-shot images.
TEST_F(MapPipelineTest, PreloadedTargetsAreTheFirstFramesOwn)
{
    // Created with the interface because the table below reads the target of the "GUI" pass, which
    // exists only then.
    CreateWithGUI(true);
    const std::vector<IDirect3DResource9*> resources = MapDeviceResources();
    // A target counts as listed when either its colour texture or its depth surface is among the
    // resources, so an expected false means that both are absent.
    auto listed = [&](int32_t slot) {
        const T3D_Texture& t = Texture(slot);
        const bool colour = std::find(resources.begin(), resources.end(), t.Texture) != resources.end();
        const bool depth = t.DepthSurface != nullptr &&
                           std::find(resources.begin(), resources.end(), t.DepthSurface) != resources.end();
        return colour || depth;
    };
    struct {
        const char* Name;
        int32_t Slot;
        bool Listed;
    } const cases[] = {
        {"mini-map", MapTargets.MiniMap, true},
        {"backdrop", MapTargets.Backdrop, true},
        {"sun depth", Scene().FindPass("1DEPTH")->TargetTexture, true},
        {"interface", Scene().FindPass("GUI")->TargetTexture, true},
        {"picking points", MapTargets.PickXYZ, false},
        {"picking ids", MapTargets.PickIndex, false},
        {"index", MapTargets.MapIndex, false},
        {"heights", MapTargets.MapHeight, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_GE(c.Slot, 0);
        // Without a device texture an entry would be missing from the list for the wrong reason,
        // and the rows expecting false would prove nothing.
        ASSERT_NE(Texture(c.Slot).Texture, nullptr);
        EXPECT_EQ(listed(c.Slot), c.Listed);
    }
}

// In the 600 rows the picture leaves out 256 units and spans 344. For 200 and 256 the same
// subtraction would leave nothing, so the whole map is shown.
TEST_F(MapPipelineTest, MiniMapDrawsTheTopViewOfTheWholeMap)
{
    struct {
        int32_t N;
        int32_t Size;
        float Extent; // map units the picture spans at scale 1
        float Scale;
    } const cases[] = {
        {600, 0, 344, 1},
        {600, 4096, 344, 2},
        {200, 0, 200, 1}, // too small for a border: the whole map
        {256, 0, 256, 1},
    };
    CreateWithGUI(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.N << " " << c.Size);
        MapInit.MapSizeMinus1 = c.N;
        SetMiniMapCamera(c.Size);
        // For a map of 600 units this is 20 * 344 = 6880, with the camera looking straight down
        // and its offset at -300, the negated centre.
        EXPECT_FLOAT_EQ(MapCamera.Distance, 20 * c.Extent);
        EXPECT_FLOAT_EQ(MapCamera.Pitch, static_cast<float>(M_PI) / 2);
        EXPECT_FLOAT_EQ(MapCamera.ViewOffset.x, -c.N / 2.0f);
        // The map's centre at the picture's centre; one extent spans 2 / scale.
        TVec3 centre, edge;
        Vec3TransformCoord({c.N / 2.0f, 0, c.N / 2.0f}, MapCamera.Projection, centre);
        // For 600 units the second point is 300 + 172 = 472, half an extent from the centre. It
        // lands on clip x 1, the picture's edge, at scale 1 and on 2, outside the picture, at
        // scale 2.
        Vec3TransformCoord({c.N / 2.0f + c.Extent / 2, 0, c.N / 2.0f}, MapCamera.Projection, edge);
        EXPECT_NEAR(centre.x, 0, 1e-5);
        EXPECT_NEAR(centre.y, 0, 1e-5);
        EXPECT_NEAR(edge.x, c.Scale, 1e-5);
        EXPECT_TRUE(std::isfinite(MapCamera.Projection.e[0]));
    }
}

// The sun depth's texels the mini-map reads: every point its picture can show
// (inside its square of the map, at any height its depth range keeps) looks
// its shadow up in a 2 x 2 block of texels inside them, through the matrix
// the picture's pass reads the sun depth with; and where the sun's fit is
// wider than the square, they leave some of the map's texels out.
TEST_F(MapPipelineTest, MiniMapSunTexelsHoldEveryLookupOfThePicture)
{
    struct {
        int32_t N;
        TVec3 Sun;
    } const cases[] = {
        {600, {1000000, 1500000, 500000}},   // high in the south-east
        {600, {-1800000, 700000, 200000}},   // low in the west
        {600, {3000, 2000000, -5000}},       // nearly overhead
        {200, {400000, 1600000, -1100000}},  // a map without a border
        {1024, {-900000, 1200000, 1300000}}, // the full-size map
    };
    const int32_t size = RenderSettings.ShadowMapSize;
    CreateWithGUI(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.N << " " << c.Sun.x << " " << c.Sun.y << " " << c.Sun.z);
        MapInit.MapSizeMinus1 = c.N;
        // The sun and the map's size go in before SetMiniMapCamera, since the matrices read below
        // have to belong to this case.
        MapCamera.LightPosition = c.Sun;
        SetMiniMapCamera(0);
        TRect texels{};
        ASSERT_TRUE(MiniMapSunTexels(size, texels));
        const TMiniMapCover cover = MiniMapCover(c.N);
        // True when the rectangle is smaller than the sun depth map on at least one side.
        const bool cut = texels.Left > 0 || texels.Top > 0 || texels.Right < size || texels.Bottom < size;
        int32_t looked = 0;
        // Seventeen steps each way reach both borders of the square: step 0 is Low and step 16 is
        // Low + Span. With five heights that makes 1445 points per case.
        for (int i = 0; i <= 16; i++)
            for (int j = 0; j <= 16; j++)
                for (const float y : {-0.09f, 0.0f, 7.5f, 40.0f, 99.8f}) {
                    const float x = static_cast<float>(cover.Low) + static_cast<float>(cover.Span) * i / 16;
                    const float z = static_cast<float>(cover.Low) + static_cast<float>(cover.Span) * j / 16;
                    TVec4 at;
                    Vec4Transform({x, y, z, 1}, MapCamera.Shadow, at);
                    ASSERT_GT(at.w, 0);
                    const float u = at.x / at.w, v = at.y / at.w;
                    // Outside the map the lookup reads nothing (the point is lit).
                    if (u < 0 || v < 0 || u > 1 || v > 1)
                        continue;
                    looked++;
                    // The block's texels, clamped as the picture's pass reads them.
                    const auto block = [&](float t, int k) {
                        // Texel centres lie at half numbers, so the half is taken off before
                        // rounding down. With a size of 2048, t = 0.25 gives 512 - 0.5 = 511.5,
                        // and the block is texels 511 and 512.
                        const float first = std::floor(t * static_cast<float>(size) - 0.5f);
                        // At t = 0 the first texel would be -1 and becomes 0; at t = 1 the second
                        // would be 2048 of 2048 and becomes 2047.
                        return std::clamp(static_cast<int32_t>(first) + k, 0, size - 1);
                    };
                    EXPECT_GE(block(u, 0), texels.Left) << x << " " << y << " " << z;
                    // Right and Bottom are exclusive, hence the strict comparison here and the
                    // inclusive one for Left and Top.
                    EXPECT_LT(block(u, 1), texels.Right) << x << " " << y << " " << z;
                    EXPECT_GE(block(v, 0), texels.Top) << x << " " << y << " " << z;
                    EXPECT_LT(block(v, 1), texels.Bottom) << x << " " << y << " " << z;
                }
        // If every point were skipped as outside the sun depth map, the checks above would pass
        // without testing anything.
        EXPECT_GT(looked, 0);
        if (c.N == 600) {
            EXPECT_TRUE(cut) << texels.Left << " " << texels.Top << " " << texels.Right << " " << texels.Bottom;
        }
    }
    // No top view, no bound.
    MapCamera.Projection = IdentityMatrix;
    MapCamera.Projection.e[1] = 0.5f;
    TRect texels{};
    EXPECT_FALSE(MiniMapSunTexels(size, texels));
}

TEST_F(MapPipelineTest, MiniMapLeavesTheMapCameraAsItFoundIt)
{
    CreateWithGUI(false);
    MapInit.MapSizeMinus1 = 600;
    MapCamera.Distance = 100;
    MapCamera.Yaw = 0.7f;
    MapCamera.Pitch = 0.6f;
    MapCamera.FieldOfView = 0.8f;
    MapCamera.ViewOffset = TVec3{-300, -4, -250};
    // Brings the matrices into line with the camera fields set by hand above, so that the copy
    // taken next is consistent in itself.
    UpdateMapShadowCascades(false);
    const TMapCamera before = MapCamera;
    RenderMiniMapTexture(0);
    EXPECT_EQ(MapCamera.Distance, before.Distance);
    EXPECT_EQ(MapCamera.Yaw, before.Yaw);
    EXPECT_EQ(MapCamera.Pitch, before.Pitch);
    EXPECT_EQ(MapCamera.FieldOfView, before.FieldOfView);
    EXPECT_EQ(MapCamera.ViewOffset.x, before.ViewOffset.x);
    EXPECT_EQ(MapCamera.ViewOffset.z, before.ViewOffset.z);
    // The matrices the passes draw with are the map view's again, not the
    // top view's.
    for (int i = 0; i < 16; i++) {
        // The plain fields must come back exactly, but the matrices only within a tolerance, which
        // leaves room for working them out again from those fields.
        EXPECT_NEAR(MapCamera.Camera.e[i], before.Camera.e[i], 1e-4f) << i;
        EXPECT_NEAR(MapCamera.Projection.e[i], before.Projection.e[i], 1e-4f) << i;
    }
}

TEST(MapIndexProjection, TwoTexelsPerUnitWithTopRowAtTheFarEdge)
{
    const int32_t s = 2560, n = 600;
    TMatrix4 m;
    MapIndexProjection(s, n, m);
    struct {
        float R, C;
    } const cases[] = {{0, 0}, {10, 20}, {600, 600}, {11, 21}};
    for (const auto& c : cases) {
        TVec3 clip;
        Vec3TransformCoord({c.R, 0, c.C}, m, clip);
        // Pixel coordinates of the target, y downwards.
        const float x = (clip.x + 1) / 2 * s;
        const float y = (1 - clip.y) / 2 * s;
        EXPECT_NEAR(x, 2 * c.R + 0.25f, 1e-3) << c.R;
        EXPECT_NEAR(y, 2 * (n - c.C) + 0.25f, 1e-3) << c.C;
        EXPECT_FLOAT_EQ(clip.z, 0.5f);
    }
}

// Returns the first constant of that name, or null. The pointer goes into the list itself, so look
// the constant up again after anything that may change the list.
const T3D_Constant* FindConstant(const T3D_ShaderConstant& list, const std::string& name)
{
    for (const T3D_Constant& constant : list.Constants)
        if (constant.Name == name)
            return &constant;
    return nullptr;
}

// The light set's 0xRRGGBB colours reach the scene's colour constants as
// blue, green, red: a light of one channel lands in that channel's place,
// the normalised ones divided by their largest channel, the fog's as it is.
TEST_F(MapPipelineTest, ColourConstantsCarryBlueGreenRed)
{
    CreateWithGUI(false);
    LightSet = TLightSet{};
    LightSet.LightColor = 0xFF0000;
    // A dark blue of 128 is divided by its largest channel, itself, and arrives as a full 1 in the
    // first place.
    LightSet.ShadowColor = 0x000080;
    LightSet.FogColor = 0x336699;
    LightSet.FogTintColor = 0x00FF00;
    LightSet.FogTintStrength = 0.75f;
    // Red 128, green 64 and blue 32 divided by 128 give 1, 0.5 and 0.25, stored in reverse as
    // 0.25, 0.5, 1. The tint's strength takes the fourth place.
    LightSet.TintColor = 0x804020;
    LightSet.TintStrength = 0.4f;
    UpdateMapLighting();
    const struct {
        const char* Name;
        float Value[4];
    } cases[] = {
        {"color_Light", {0, 0, 1, 1}},
        {"color_Shadow", {1, 0, 0, 1}},
        {"color_Fog", {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1}},
        {"clr_Fog_str", {0, 1, 0, 0.75f}},
        {"clr_All_str", {0.25f, 0.5f, 1, 0.4f}},
    };
    for (const auto& c : cases) {
        const T3D_Constant* constant = FindConstant(Scene().Constants, c.Name);
        ASSERT_NE(constant, nullptr) << c.Name;
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(constant->Data[i], c.Value[i], 1e-6f) << c.Name << " [" << i << "]";
    }
}

// UpdateMapLighting writes the scene's own constants on both calls here, but those of the
// instances only while LightSet.Changed is set, and it clears that mark afterwards.
TEST_F(MapPipelineTest, LightingReachesInstancesOnlyWhenTheLightChanged)
{
    CreateWithGUI(false);
    const int32_t mesh = Render->Mesh_Add(MESH_TEXTURED, "Part", 1);
    const int32_t building = Scene().AddMesh(mesh, "Building001");
    const int32_t chunk = Scene().AddMesh(mesh, "Land1");
    // Slot 0 is a valid instance, so a test for "greater than zero" in the lighting code would
    // skip this building.
    ASSERT_EQ(building, 0); // the first instance of the scene counts too
    // Entry 0 of both tables stands for no chunk and no building: -1 in one, an empty list in the
    // other. The update has to pass over both.
    LandChunkInstances = {-1, chunk};
    BuildingInstances = {{}, {building}};
    LightSet = TLightSet{};
    for (int i = 0; i < 6; i++) {
        // The values differ throughout, so each expected number names its source: 14 and 15 can
        // only be ModelFactors[4] and [5], and 1 and 4 only TerrainFactors[0] and [3].
        LightSet.TerrainFactors[i] = 1 + i;
        LightSet.ModelFactors[i] = 10 + i;
    }
    LightSet.Specular[1] = 0.1f, LightSet.Specular[2] = 0.2f, LightSet.Specular[3] = 0.3f;
    LightSet.Specular[4] = 0.4f;
    LightSet.Changed = 1;
    UpdateMapLighting();
    EXPECT_EQ(LightSet.Changed, 0);
    const T3D_Constant* agso = FindConstant(Scene().GetMesh(chunk)->Constants, "k_AGSO");
    ASSERT_NE(agso, nullptr);
    EXPECT_EQ(agso->Data[0], 1);
    EXPECT_EQ(agso->Data[3], 4);
    const T3D_Constant* gloss = FindConstant(Scene().GetMesh(building)->Constants, "k_NormalGloss");
    ASSERT_NE(gloss, nullptr);
    EXPECT_EQ(gloss->Data[0], 14);
    EXPECT_EQ(gloss->Data[1], 15);
    const T3D_Constant* specular = FindConstant(Scene().Constants, "ks_AGSO");
    ASSERT_NE(specular, nullptr);
    EXPECT_FLOAT_EQ(specular->Data[0], 0.2f); // the first two exchanged
    EXPECT_FLOAT_EQ(specular->Data[1], 0.1f);
    EXPECT_FLOAT_EQ(specular->Data[3], 0.4f);

    // Without a change the instances keep what they had.
    LightSet.TerrainFactors[0] = 99;
    LightSet.Specular[2] = 0.7f;
    UpdateMapLighting();
    EXPECT_EQ(FindConstant(Scene().GetMesh(chunk)->Constants, "k_AGSO")->Data[0], 1);
    EXPECT_FLOAT_EQ(FindConstant(Scene().Constants, "ks_AGSO")->Data[0], 0.7f);
}

} // namespace
