#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/Support.h"
#include "platform/os/OS.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Shadows.h"
#include "render/QX9_Render_StateKey.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/arena/Arena_Objects.h"
#include "scenes/arena/Arena_Personages.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// The arena scene on the recording device, with the installation's shaders,
// on a 1600 x 1200 screen with 512-texel picking targets.
class ArenaSceneTest : public TRecordingRenderTest {
protected:
    void SetUp() override
    {
        TRecordingRenderTest::SetUp();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\");
        MainRender = Render.get();
        Render->ScreenWidth = 1600;
        Render->ScreenHeight = 1200;
        RenderSettings = TRenderSettings{};
        RenderSettings.ScreenWidth = 1600;
        RenderSettings.ScreenHeight = 1200;
        GUIVirtualSize = TGUIVirtualSize{};
        ArenaTargets = TArenaTargets{};
        ArenaSettings = TArenaSettings{};
        InitArenaDefaults();
        ArenaSettings.PickingSize = 512;
        ArenaSettings.ShadowMapSize = 1024;
    }
    void TearDown() override
    {
        MainRender = nullptr;
        GUIVirtualSize = TGUIVirtualSize{};
        RenderSettings = TRenderSettings{};
        SceneInfo = TSceneInfo{};
        ArenaSettings = TArenaSettings{};
        TRecordingRenderTest::TearDown();
    }
    void Create(bool gui = false)
    {
        if (gui) {
            GUIVirtualSize.Flag = 1;
            GUIVirtualSize.Width = 1024;
            GUIVirtualSize.Height = 768;
        }
        CreateArenaScene();
    }
    T3D_Scene& Scene() { return *ArenaScene(); }
    T3D_RenderPass& Pass(const std::string& name)
    {
        T3D_RenderPass* p = ArenaPass(name);
        EXPECT_NE(p, nullptr) << name;
        return *p;
    }
    std::vector<std::string> PassNames()
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Scene().PassCount; i++)
            names.push_back(Scene().Passes[static_cast<size_t>(i)]->Name);
        return names;
    }
    bool Enabled(const std::string& name)
    {
        for (int32_t i = 0; i < Scene().PassCount; i++)
            if (Scene().Passes[static_cast<size_t>(i)]->Name == name)
                return Scene().PassEnabled[static_cast<size_t>(i)] != 0;
        return false;
    }
};

// A constant of a list by kind, register and name.
const T3D_Constant* FindConstant(const T3D_ShaderConstant& list, uint8_t kind, int32_t reg, const std::string& name)
{
    for (const T3D_Constant& c : list.Constants)
        if (c.Kind == kind && c.Register == reg && c.Name == name)
            return &c;
    return nullptr;
}

TVec4 Value(const T3D_ShaderConstant& list, uint8_t kind, int32_t reg, const std::string& name)
{
    const T3D_Constant* c = FindConstant(list, kind, reg, name);
    EXPECT_NE(c, nullptr) << name;
    if (c == nullptr)
        return {};
    const float* d = c->DataPtr != nullptr ? c->DataPtr : c->Data;
    return TVec4{d[0], d[1], d[2], d[3]};
}

TVec4 SceneValue(uint8_t kind, int32_t reg, const std::string& name)
{
    return Value(ArenaScene()->Constants, kind, reg, name);
}

void ExpectVec(const TVec4& a, const TVec4& b, float tolerance, const std::string& what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

void ExpectVec3(const TVec3& a, const TVec3& b, float tolerance, const std::string& what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TVec4 Project(const TMatrix4& m, const TVec3& p)
{
    TVec4 out;
    Vec4Transform(TVec4{p.x, p.y, p.z, 1}, m, out);
    return out;
}

} // namespace

TEST_F(ArenaSceneTest, PassesInOrderWithTheirTargetsAndMasks)
{
    for (bool gui : {false, true}) {
        SCOPED_TRACE(gui ? "with GUI" : "without GUI");
        if (gui) {
            TearDown();
            SetUp();
        }
        Create(gui);
        std::vector<std::string> expected = {"1DEPTH",      "DEPTHCLEAR1", "2DEPTH",    "DEPTHCLEAR2", "3DEPTH",
                                             "DEPTHCLEAR3", "CP_INDEX",    "CP_DIRECT", "MAIN",        "PIPE"};
        if (gui)
            expected.insert(expected.begin() + 8, "GUI");
        EXPECT_EQ(PassNames(), expected);
        EXPECT_EQ(Scene().Passes[static_cast<size_t>(ArenaMainPass)]->Name, "MAIN");
        EXPECT_EQ(Pass("MAIN").Draw2D, gui ? 0 : 1);

        for (int c = 1; c <= 3; c++) {
            const std::string depth = std::to_string(c) + "DEPTH";
            const std::string clear = "DEPTHCLEAR" + std::to_string(c);
            EXPECT_GE(Pass(depth).TargetTexture, 0);
            // Each clear pass draws into its own cascade's map.
            EXPECT_EQ(Pass(clear).TargetTexture, Pass(depth).TargetTexture) << clear;
            // It only resets the map's depth: a clear, and no instance drawn.
            EXPECT_EQ(Pass(clear).ClearFlags, static_cast<uint32_t>(D3DCLEAR_ZBUFFER));
            EXPECT_EQ(Pass(clear).ExcludeMask, 0xFFFFFFFFu);
            EXPECT_TRUE(Enabled(depth));
            EXPECT_TRUE(Enabled(clear));
            EXPECT_EQ(Pass(depth).ExcludeMask, 0x11u);
            EXPECT_EQ(Pass(depth).ProjPtr, &SceneInfo.Cascades[c - 1].DepthProjection);
            EXPECT_EQ(Pass(depth).WorldPtr, &SceneInfo.LightView);
            EXPECT_EQ(Pass(depth).ScissorRect.Right, 1024);
        }
        // The shadow maps are the main pass's stages 3, 4 and 5.
        for (int c = 0; c < 3; c++) {
            const int32_t target = Pass(std::to_string(c + 1) + "DEPTH").TargetTexture;
            bool found = false;
            for (const T3D_PassStageTexture& stage : Pass("MAIN").StageTextures)
                found = found || (stage.TextureIndex == target && stage.Stage == 3 + c);
            EXPECT_TRUE(found) << "stage " << 3 + c;
        }
        EXPECT_FALSE(Enabled("CP_INDEX"));
        EXPECT_FALSE(Enabled("CP_DIRECT"));
        EXPECT_TRUE(Enabled("MAIN"));
        EXPECT_FALSE(Enabled("PIPE"));
        EXPECT_EQ(Pass("CP_INDEX").ExcludeMask, 0x58u);
        EXPECT_EQ(Pass("CP_DIRECT").ExcludeMask, 0xFFFFFEEEu);
        EXPECT_EQ(Pass("MAIN").ExcludeMask, 0x10u);
        const int32_t pipe = [&] {
            for (int32_t i = 0; i < Scene().PassCount; i++)
                if (Scene().Passes[static_cast<size_t>(i)]->Name == "PIPE")
                    return i;
            return -1;
        }();
        EXPECT_EQ(Pass("CP_INDEX").DrawnOnRead, 1);
        EXPECT_EQ(Pass("CP_DIRECT").DrawnOnRead, 1);
        EXPECT_EQ(Pass("MAIN").DrawnOnRead, 0);
        for (const char* name : {"CP_INDEX", "CP_DIRECT", "MAIN"})
            EXPECT_EQ(Pass(name).SourcePass, pipe) << name;
        EXPECT_EQ(ArenaTargets.PickIndex, Pass("CP_INDEX").TargetTexture);
        EXPECT_EQ(ArenaTargets.PickDirect, Pass("CP_DIRECT").TargetTexture);
        const int32_t readBacks[4] = {ArenaTargets.PickXYZReadBack, ArenaTargets.PickNormalReadBack,
                                      ArenaTargets.PickIndexReadBack, ArenaTargets.PickDirectReadBack};
        for (int i = 0; i < 4; i++) {
            EXPECT_GE(readBacks[i], 0);
            for (int j = 0; j < i; j++)
                EXPECT_NE(readBacks[i], readBacks[j]);
        }
        // The exposure has a named register, so it reaches the shaders.
        const T3D_ConstantTemplateEntry* exposure = Pass("MAIN").Template.Entry(CONSTANT_PIXEL, 26);
        ASSERT_NE(exposure, nullptr);
        EXPECT_EQ(exposure->Name, "Exposure");
    }
}

TEST_F(ArenaSceneTest, LightPositionAndDepthRangeFromItsAngles)
{
    Create();
    const struct {
        int32_t Rotate, Height;
        TVec3 Direction;
    } cases[] = {
        {45, 45, {0.5f, 0.70710678f, 0.5f}},
        {0, 0, {0, 1, 0}},  // the zenith
        {0, 90, {1, 0, 0}}, // on the horizon
        {90, 90, {0, 0, 1}},
        {180, 60, {-0.8660254f, 0.5f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Rotate) + "/" + std::to_string(c.Height));
        SceneInfo.LightRotate = c.Rotate;
        SceneInfo.LightHeight = c.Height;
        UpdateArenaCamera(false, true);
        TVec3 expected;
        Vec3Scale(c.Direction, 500000, expected);
        ExpectVec3(SceneInfo.LightPosition, expected, 1.0f);
        EXPECT_NEAR(SceneInfo.LightNear, 499870, 0.5f);
        EXPECT_NEAR(SceneInfo.LightFar, 500130, 0.5f);
        // The origin lies in the middle of the light's depth range.
        const TVec4 origin = Project(SceneInfo.LightView, TVec3{0, 0, 0});
        EXPECT_NEAR(origin.z, 500000, 1);
        EXPECT_NEAR(origin.x, 0, 0.1f);
        EXPECT_NEAR(origin.y, 0, 0.1f);
    }
    SceneInfo.SunPower = 30;
    SetArenaSunPower();
    const TVec4 l = SceneValue(CONSTANT_VERTEX, 9, "_LightL");
    ExpectVec3(TVec3{l.x, l.y, l.z}, SceneInfo.LightPosition, 0.5f);
    EXPECT_FLOAT_EQ(SceneValue(CONSTANT_PIXEL, 3, "k_SunPower").x, 1.5f);
}

// The fixed camera at its highest pitch sees the horizon: the upper corner
// rays never reach the ground, the cascades end at 130 and split at the
// blend of the logarithmic and the even split.
TEST_F(ArenaSceneTest, SplitsWhenTheGroundReachesTheHorizon)
{
    Create();
    SceneInfo.FixCamera = 1;
    SceneInfo.Angle_X = -0.26f;
    SceneInfo.Distance = 10;
    UpdateArenaCamera(true, true);
    const TVec4 splits = SceneValue(CONSTANT_PIXEL, 11, "d_Cascades");
    ExpectVec(splits, TVec4{22.196f, 49.256f, 129.95f, 130}, 0.002f);
    EXPECT_FLOAT_EQ(SceneInfo.Cascades[0].Near, 0.1f);
    EXPECT_FLOAT_EQ(SceneInfo.Cascades[0].Far, splits.x);
    EXPECT_FLOAT_EQ(SceneInfo.Cascades[1].Near, splits.x);
    EXPECT_FLOAT_EQ(SceneInfo.Cascades[1].Far, splits.y);
    EXPECT_FLOAT_EQ(SceneInfo.Cascades[2].Near, splits.y);
    EXPECT_FLOAT_EQ(SceneInfo.Cascades[2].Far, splits.z);
    EXPECT_FLOAT_EQ(SceneInfo.Cascades[3].Near, 130);
    EXPECT_FLOAT_EQ(SceneInfo.Cascades[3].Far, 130);
}

// Looking down, the ground (y = -3) ends the cascades where the farthest
// corner ray meets it (the last split lies half the near plane before the
// end); a corner ray that misses it, or a ground too close, gives the limits.
TEST_F(ArenaSceneTest, CascadesEndWhereTheGroundEnds)
{
    Create();
    const struct {
        float Pitch, TargetY, Low, High;
    } cases[] = {
        {1.0f, -10, 130, 130}, // looking up: no corner ray reaches the ground
        {0, 0, 130, 130},      // level: the upper corners pass above the ground
        {-0.8f, 0, 12, 18},    // every corner meets the ground
        {-1.5f, 7.8f, 3, 3},   // just above the ground, looking at it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pitch);
        SceneInfo.FixCamera = 0;
        SceneInfo.Angle_X = c.Pitch;
        SceneInfo.Target_pos = TVec3{0, c.TargetY, 0};
        SceneInfo.Distance = 0;
        UpdateArenaCamera(true, true);
        const float far = SceneValue(CONSTANT_PIXEL, 11, "d_Cascades").z + 0.05f;
        EXPECT_GE(far, c.Low - 1e-4f);
        EXPECT_LE(far, c.High + 1e-4f);
        // The eye stays above the ground in every row.
        EXPECT_GT(SceneInfo.CameraPos.y, -3);
    }
}

TEST_F(ArenaSceneTest, FixedCameraClampsPitchAndDistance)
{
    Create();
    const struct {
        float Pitch, Distance;
        int32_t Zoom;
        float ExpectedPitch, ExpectedDistance;
    } cases[] = {
        {-1.2f, 5, 0, -1, 5},       {-0.1f, 5, 0, -0.26f, 5},
        {-0.5f, 5, 0, -0.5f, 5},    {-0.5f, 5, -6000, -0.5f, 10}, // zooming out stops at 10
        {-0.5f, 5, 6000, -0.5f, 0},                               // zooming in stops at 0
        {-0.5f, 5, 600, -0.5f, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Pitch) + " " + std::to_string(c.Zoom));
        SceneInfo.FixCamera = 1;
        SceneInfo.Angle_X = c.Pitch;
        SceneInfo.Distance = c.Distance;
        SceneInfo.Zoom = c.Zoom;
        SceneInfo.PanX = 40;
        SceneInfo.PanY = -30;
        SceneInfo.Target_pos = TVec3{3, 4, 5};
        UpdateArenaCamera(true, false);
        EXPECT_FLOAT_EQ(SceneInfo.Angle_X, c.ExpectedPitch);
        EXPECT_FLOAT_EQ(SceneInfo.Distance, c.ExpectedDistance);
        ExpectVec3(SceneInfo.Target_pos, TVec3{0, -1, 0}, 0);
        EXPECT_EQ(SceneInfo.PanX, 0);
        EXPECT_EQ(SceneInfo.PanY, 0);
        EXPECT_EQ(SceneInfo.Zoom, 0);
        // The eye: behind the target by the distance and the world's 5.
        // The eye: behind the pivot (the point at minus the target) by the
        // distance and the world's 5, where "CameraPos" puts it.
        const TVec4 eye = Project(SceneInfo.InverseView, TVec3{0, 0, -5});
        ExpectVec3(SceneInfo.CameraPos, TVec3{eye.x, eye.y, eye.z}, 1e-4f);
        const TVec3 fromPivot{eye.x, eye.y - 1, eye.z};
        EXPECT_NEAR(Vec3Length(fromPivot), c.ExpectedDistance + 5, 1e-4f);
        EXPECT_NEAR(std::asin(fromPivot.y / Vec3Length(fromPivot)), -c.ExpectedPitch, 1e-4f);
    }
}

// The free camera moves its pivot along the view to the plane one unit above
// the target's level: a pitch a puts that plane 5 + 1 / sin a along the ray
// (capped at 30); the pivot and the distance move by that less 5.
TEST_F(ArenaSceneTest, FreeCameraZoomsThroughTheRayAndPlane)
{
    Create();
    const struct {
        float Pitch;
        int32_t Zoom;
        float Step;
    } cases[] = {
        {0, 0, 0}, // the ray runs along the plane: no hit, no step
        {0.5f, 0, 1 / std::sin(0.5f)},
        {-0.5f, 0, -1 / std::sin(0.5f)},
        {0.03f, 0, 25}, // capped at 30
        {0.5f, 600, 1 / std::sin(0.5f) - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Pitch) + " " + std::to_string(c.Zoom));
        SceneInfo.FixCamera = 0;
        SceneInfo.Angle_X = c.Pitch;
        SceneInfo.Angle_Y = 0;
        SceneInfo.Distance = 2;
        SceneInfo.Target_pos = TVec3{};
        SceneInfo.Zoom = c.Zoom;
        UpdateArenaCamera(true, false);
        EXPECT_NEAR(SceneInfo.Distance, 2 + c.Step, 1e-3f);
        // The pivot moved back along the view by the zoom and the step.
        TVec3 expected;
        ArenaPanVector(0, 0, -static_cast<float>(c.Zoom) / 600 - c.Step, expected);
        ExpectVec3(SceneInfo.Target_pos, expected, 1e-3f);
        EXPECT_EQ(SceneInfo.Zoom, 0);
    }
}

TEST_F(ArenaSceneTest, PanVectorTurnsWithTheCamera)
{
    SceneInfo.Angle_X = 0;
    SceneInfo.Angle_Y = static_cast<float>(M_PI) / 2;
    TVec3 v;
    ArenaPanVector(1, 0, 0, v);
    ExpectVec3(v, TVec3{0, 0, 1}, 1e-6f);
    SceneInfo.Angle_X = static_cast<float>(M_PI) / 2;
    SceneInfo.Angle_Y = 0;
    ArenaPanVector(0, 1, 0, v);
    ExpectVec3(v, TVec3{0, 0, -1}, 1e-6f);
    ArenaPanVector(0, 0, 1, v);
    ExpectVec3(v, TVec3{0, 1, 0}, 1e-6f);
}

TEST_F(ArenaSceneTest, ShadowConstantsFollowTheCascadesAndTheLight)
{
    Create();
    SceneInfo.FixCamera = 1;
    SceneInfo.Angle_X = -0.42f;
    SceneInfo.Distance = 10;
    SceneInfo.ShadowBlur = 10;
    UpdateArenaCamera(true, true);
    const float k = 10 * 0.00015f;
    float widths[3];
    for (int c = 0; c < 3; c++) {
        const TVec4 v = SceneValue(CONSTANT_PIXEL, 12 + c, "Cascad" + std::to_string(c + 1) + "_XYdZ");
        ASSERT_GT(v.x, 0);
        ASSERT_GT(v.y, 0);
        const float w = k / v.x, h = k / v.y;
        widths[c] = std::max(w, h);
        EXPECT_NEAR(v.z, std::max(10 * widths[c] / 200, 0.05f), 1e-5f);
        EXPECT_EQ(v.w, 0);
    }
    // Nearer cascades cover less of the light's view.
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_LT(widths[1], widths[2]);

    // No blur: the minimum depth term.
    SceneInfo.ShadowBlur = 0;
    UpdateArenaCamera(false, true);
    ExpectVec(SceneValue(CONSTANT_PIXEL, 12, "Cascad1_XYdZ"), TVec4{0, 0, 0.05f, 0}, 0);

    // "LightP": the plane facing away from the sun, in view space.
    const TVec4 p = SceneValue(CONSTANT_VERTEX, 28, "LightP");
    const TVec3& o = SceneInfo.LightInView;
    const float length = Vec3Length(o);
    ExpectVec3(TVec3{p.x, p.y, p.z}, TVec3{-o.x / length, -o.y / length, -o.z / length}, 1e-5f);
    EXPECT_NEAR(p.w, 0.00026f * length, 1e-3f);
    TVec3 inView;
    Vec3TransformCoord(SceneInfo.LightPosition, SceneInfo.View, inView);
    ExpectVec3(o, inView, 1);

    // The point the camera looks at (minus the target) lies inside the first
    // cascade: its depth pass draws it within the map, and its shadow lookup
    // (from view space) finds it there.
    const TVec3 pivot{0, 1, 0};
    TMatrix4 depth;
    MatrixMultiply(SceneInfo.LightView, SceneInfo.Cascades[0].DepthProjection, depth);
    const TVec4 d = Project(depth, pivot);
    EXPECT_LT(std::fabs(d.x / d.w), 1);
    EXPECT_LT(std::fabs(d.y / d.w), 1);
    EXPECT_GT(d.z / d.w, 0);
    EXPECT_LT(d.z / d.w, 1);
    TVec3 inViewPivot;
    Vec3TransformCoord(pivot, SceneInfo.View, inViewPivot);
    const TVec4 t = Project(SceneInfo.Cascades[0].TextureMatrix, inViewPivot);
    EXPECT_NEAR(t.x / t.w, (d.x / d.w + 1) / 2, 1e-3f);
    EXPECT_NEAR(t.y / t.w, (1 - d.y / d.w) / 2, 1e-3f);
}

TEST_F(ArenaSceneTest, ViewportCentredAndScaledToThePickingTargets)
{
    Create();
    const struct {
        int32_t Width, Height;
        TRect View, Pick;
    } cases[] = {
        {1280, 720, {160, 240, 1440, 960}, {51, 102, 460, 409}},
        {1600, 1200, {0, 0, 1600, 1200}, {0, 0, 512, 512}},
        {1281, 721, {159, 239, 1440, 960}, {50, 101, 460, 409}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        SetArenaViewport(c.Width, c.Height);
        for (const char* name : {"MAIN", "PIPE"}) {
            const TRect r = Pass(name).ScissorRect;
            EXPECT_EQ((std::vector<int32_t>{r.Left, r.Top, r.Right, r.Bottom}),
                      (std::vector<int32_t>{c.View.Left, c.View.Top, c.View.Right, c.View.Bottom}))
                << name;
            EXPECT_EQ(Pass(name).CullMatrixName, "Proj");
        }
        for (const char* name : {"CP_INDEX", "CP_DIRECT"}) {
            const TRect r = Pass(name).ScissorRect;
            EXPECT_EQ((std::vector<int32_t>{r.Left, r.Top, r.Right, r.Bottom}),
                      (std::vector<int32_t>{c.Pick.Left, c.Pick.Top, c.Pick.Right, c.Pick.Bottom}))
                << name;
        }
        EXPECT_EQ(Scene().PresentSource.Left, c.View.Left);
        EXPECT_EQ(Scene().PresentSource.Bottom, c.View.Bottom);
        EXPECT_EQ(Scene().PresentDest.Left, 0);
        EXPECT_EQ(Scene().PresentDest.Right, c.Width);
        EXPECT_EQ(Scene().PresentDest.Bottom, c.Height);
    }
}

// The screens shift the picture sideways by a number of screen pixels: a
// point ahead moves by that over the screen height in device units.
TEST_F(ArenaSceneTest, ProjectionShiftedByScreenPixels)
{
    const struct {
        int32_t Dx, Dy;
    } cases[] = {{0, 0}, {65, 0}, {-16, 0}, {0, 30}};
    for (const auto& c : cases) {
        SetArenaProjection(c.Dx, c.Dy);
        const TVec4 p = Project(SceneInfo.Projection, TVec3{0, 0, 20});
        EXPECT_NEAR(p.x / p.w, c.Dx / 1200.0f, 1e-6f) << c.Dx;
        EXPECT_NEAR(p.y / p.w, c.Dy / 1200.0f, 1e-6f) << c.Dy;
        // Depth and the field of view are untouched by the shift.
        TMatrix4 plain;
        MatrixPerspectiveFov(plain, 0.7853982f, 0.75f, 0.1f, 130);
        const TVec4 q = Project(plain, TVec3{0, 0, 20});
        EXPECT_NEAR(p.z / p.w, q.z / q.w, 1e-6f);
    }
}

TEST_F(ArenaSceneTest, ColoursFogMasksAndExposure)
{
    Create();
    TSceneInfo& s = SceneInfo;
    s.BkgColor = 0x112233;
    s.LightColor = 0x806040;
    s.ShadowColor = 0x204080;
    s.Colorize_Color = 0xFFFFFF;
    s.Colorize_Strength = 40;
    s.ColorizeFog_Color = 0x00FF00;
    s.ColorizeFog_Strength = 75;
    s.Ambient = 30;
    s.Gamma = 110;
    s.SkyLight = 90;
    s.Occlusion = 50;
    s.SunPower = 44;
    s.Fog = 1;
    s.FogDistance = 100;
    s.FogStrength = 0.8f;
    s.FogColor = 0x336699;
    for (uint8_t earlyZ : {0, 1}) {
        for (uint8_t shadows : {0, 1}) {
            RenderSettings.EarlyZ = earlyZ;
            s.UseShadow = shadows;
            SetArenaColors();
            EXPECT_EQ(Pass("MAIN").ClearColor, 0x332211u);
            EXPECT_EQ(Pass("MAIN").ClearFlags, earlyZ != 0 ? 1u : 3u);
            for (const char* name : {"1DEPTH", "2DEPTH", "3DEPTH"})
                EXPECT_EQ(Pass(name).ExcludeMask, shadows != 0 ? 0x51u : 0x53u) << name;
        }
    }
    ExpectVec(SceneValue(CONSTANT_PIXEL, 9, "ks_AGSO"), TVec4{0.3f, 1.1f, 0.9f, 0.5f}, 1e-6f);
    EXPECT_FLOAT_EQ(SceneValue(CONSTANT_PIXEL, 3, "k_SunPower").x, 2.2f);
    EXPECT_FLOAT_EQ(Value(Pass("MAIN").Constants, CONSTANT_PIXEL, 26, "Exposure").x, 110 / 25.0f);
    // Colours reach the shaders as blue, green, red: normalised by their
    // largest channel, except the fog's.
    ExpectVec(SceneValue(CONSTANT_PIXEL, 6, "color_Light"), TVec4{0.5f, 0.75f, 1, 1}, 1e-6f, "light");
    ExpectVec(SceneValue(CONSTANT_PIXEL, 7, "color_Shadow"), TVec4{1, 0.5f, 0.25f, 1}, 1e-6f, "shadow");
    ExpectVec(SceneValue(CONSTANT_PIXEL, 20, "clr_All_str"), TVec4{1, 1, 1, 0.4f}, 1e-6f, "tint");
    ExpectVec(SceneValue(CONSTANT_PIXEL, 19, "clr_Fog_str"), TVec4{0, 1, 0, 0.75f}, 1e-6f, "fog tint");
    ExpectVec(s.LightColorValue, TVec4{0.5f, 0.75f, 1, 1}, 1e-6f);
    const float a = std::pow(0.01f, 1.0f / 400);
    ExpectVec(SceneValue(CONSTANT_PIXEL, 4, "k_FogInfo"), TVec4{a, 15, 100, 0.8f}, 1e-6f, "fog");
    EXPECT_NEAR(s.FogTerm, a, 1e-6f);
    ExpectVec(SceneValue(CONSTANT_PIXEL, 5, "color_Fog"), TVec4{0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1}, 1e-6f,
              "fog colour");

    s.Fog = 0;
    SetArenaColors();
    ExpectVec(SceneValue(CONSTANT_PIXEL, 4, "k_FogInfo"), TVec4{1, 50, 100, 0}, 0, "no fog");
    ExpectVec(SceneValue(CONSTANT_PIXEL, 5, "color_Fog"), TVec4{1, 1, 1, 0}, 0, "no fog colour");

    SetArenaExposure(2.5f);
    EXPECT_FLOAT_EQ(Value(Pass("MAIN").Constants, CONSTANT_PIXEL, 26, "Exposure").x, 2.5f);
}

TEST_F(ArenaSceneTest, DefaultsOfTheRecordAndTheSettings)
{
    SceneInfo.Gamma = 7;
    ArenaSettings.PickingSize = 512; // as the start-up writes it
    InitArenaDefaults();
    EXPECT_EQ(SceneInfo.Gamma, 100);
    EXPECT_EQ(SceneInfo.Ambient, 10);
    EXPECT_EQ(SceneInfo.LightRotate, 45);
    EXPECT_EQ(SceneInfo.FogColor, 0xFFE599u);
    EXPECT_EQ(ArenaSettings.PickingSize, 512);
    EXPECT_EQ(ArenaSettings.PickingFormat, 23);
    const float ends[4][2] = {{0.1f, 15}, {15, 45}, {45, 130}, {130, 130}};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(SceneInfo.Cascades[i].Near, ends[i][0]);
        EXPECT_FLOAT_EQ(SceneInfo.Cascades[i].Far, ends[i][1]);
    }
    // The world looks from (0, 0, -5) at the origin.
    const TVec4 origin = Project(SceneInfo.World, TVec3{0, 0, 0});
    ExpectVec(origin, TVec4{0, 0, 5, 1}, 1e-6f);
    const TVec4 ahead = Project(SceneInfo.Projection, TVec3{0, 0, 130});
    EXPECT_NEAR(ahead.z / ahead.w, 1, 1e-5f);
}

namespace {

// The arena scene on the real device (64 x 48): a level quad below the fixed
// camera's pivot, drawn by the depth, picking and main passes.
class ArenaSceneDeviceTest : public TDeviceRenderTest {
protected:
    static constexpr int32_t MapSize = 128;

    void SetUp() override
    {
        TDeviceRenderTest::SetUp();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\");
        MainRender = Render.get();
        RenderSettings = TRenderSettings{};
        RenderSettings.ScreenWidth = Width;
        RenderSettings.ScreenHeight = Height;
        GUIVirtualSize = TGUIVirtualSize{};
        ArenaSettings = TArenaSettings{};
        InitArenaDefaults();
        ArenaSettings.ShadowMapSize = MapSize;
        ArenaSettings.PickingSize = 64;
        CreateArenaScene();
        SetArenaViewport(Width, Height);
        SetArenaProjection(0, 0);
        TSceneInfo& s = SceneInfo;
        s.FixCamera = 1;
        s.Angle_X = -0.5f;
        s.Distance = 3;
        s.UseShadow = 1;
        s.BkgColor = 0x204060;
        s.LightHeight = 30;
        s.ShadowBlur = 2;
        SetArenaColors();
        SetArenaSunPower();
        UpdateArenaCamera(true, true);
    }
    void TearDown() override
    {
        MainRender = nullptr;
        SceneInfo = TSceneInfo{};
        ArenaSettings = TArenaSettings{};
        RenderSettings = TRenderSettings{};
        TDeviceRenderTest::TearDown();
    }
    // A two-sided level quad over -4..4 in x and z, facing up, casting
    // shadows, drawn unlit in the main pass and with the pick number in the index pass.
    void AddGround(uint16_t pick) { AddQuad("Ground", 4, 0, ARENA_GROUP_SHADOW, pick); }
    // The same over -half..half at height y, in the groups given; with
    // cells, of that many squares a side, row after row (a large mesh).
    T3D_SceneMesh& AddQuad(const std::string& name, float half, float y, uint32_t groups, uint16_t pick,
                           int32_t cells = 1)
    {
        const int32_t mesh = Render->Mesh_Add(MESH_TEXTURED, name, 1);
        const int32_t side = cells + 1;
        T3D_VertexArray vertices(static_cast<size_t>(side * side));
        for (int32_t z = 0; z < side; z++)
            for (int32_t x = 0; x < side; x++) {
                T3D_Vertex& vertex = vertices[static_cast<size_t>(z * side + x)];
                vertex.Position = {-half + 2 * half * x / cells, y, -half + 2 * half * z / cells};
                vertex.Normal = {0, 1, 0}; // up, for the lit programs
            }
        TWordArray indices;
        for (int32_t z = 0; z < cells; z++)
            for (int32_t x = 0; x < cells; x++) {
                const auto at = [&](int32_t dx, int32_t dz) { return static_cast<uint16_t>((z + dz) * side + x + dx); };
                for (uint16_t index : {at(0, 0), at(1, 0), at(1, 1), at(0, 0), at(1, 1), at(0, 1), at(0, 0), at(1, 1),
                                       at(1, 0), at(0, 0), at(0, 1), at(1, 1)})
                    indices.push_back(index);
            }
        Render->Mesh_Get(mesh)->ImportGeometry(vertices, indices);
        T3D_Scene& scene = *ArenaScene();
        T3D_SceneMesh& instance = *scene.GetMesh(scene.AddMesh(mesh, name));
        instance.GroupBits = groups;
        SetArenaInstanceMatrices(instance);
        instance.SetShader(ArenaShadersFolder + "Normaled_VS.bin", "MAIN", 1);
        instance.SetShader(ArenaShadersFolder + "Flat_PS.bin", "MAIN", 0);
        instance.SetTexture(GameFolder + "Error.tga", 0, 0);
        instance.Constants.SetVec4(CONSTANT_PIXEL, 21, "clr_str", 1, 1, 1, 0, ARENA_SHADER_GROUPS);
        instance.Constants.SetVec4(CONSTANT_PIXEL, 22, "k_Alpha", 1, 0, 0, 0, ARENA_SHADER_GROUPS);
        T3D_Color color;
        ColorFromRGB565(pick, color);
        instance.Constants.SetVec4(CONSTANT_PIXEL, 1, "_CpIndex", color.r, color.g, color.b, 0, ARENA_SHADER_GROUPS);
        return instance;
    }
    uint32_t BackBufferPixel(int32_t x, int32_t y)
    {
        IDirect3DDevice9* device = Render->Device;
        D3DSURFACE_DESC desc;
        Render->BackBuffer->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(Width, Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(Render->BackBuffer, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        copy->UnlockRect();
        copy->Release();
        return pixel & 0xFFFFFF;
    }
    // The index pass's texel at (x, y) as the battle's cursor reads it: the
    // pass drawn there if need be, the texel copied.
    uint16_t PickAt(int32_t x, int32_t y, const char* pass = "CP_INDEX")
    {
        ArenaScene()->DrawForRead(pass, x, y);
        const int32_t target = ArenaPass(pass)->TargetTexture;
        const int32_t readBack = target == ArenaTargets.PickIndex ? ArenaTargets.PickIndexReadBack
                                                                  : ArenaTargets.PickDirectReadBack;
        Render->Texture_CopyRenderTargetOnRead(target, readBack);
        uint16_t pick = 0xDEAD;
        Render->Texture_ReadPixel(readBack, x, y, &pick);
        return pick;
    }
    // The battle's picking scene: the ground and a figure in the index
    // pass, a sub-hex's pick quad in the direct pass, both passes on.
    struct TPickingScene {
        T3D_SceneMesh* Ground;
        T3D_SceneMesh* Figure;
        T3D_SceneMesh* SubHex;
    };
    TPickingScene AddPickingScene()
    {
        TPickingScene s;
        s.Ground = &AddQuad("Ground", 4, 0, ARENA_GROUP_SHADOW, 0xF800);
        s.Figure = &AddQuad("Figure", 0.5f, 1, ARENA_GROUP_SHADOW | ARENA_GROUP_PERSONAGE, 0x07E0);
        // The battle field's groups of a sub-hex.
        const uint32_t subHex = ARENA_GROUP_DIRECT_PICK | ARENA_GROUP_PICK_ONLY | ARENA_GROUP_NO_SHADOW;
        s.SubHex = &AddQuad("SubHex", 1.5f, 0.01f, subHex, 0x001F);
        ArenaScene()->EnablePass("CP_INDEX", 1);
        ArenaScene()->EnablePass("CP_DIRECT", 1);
        return s;
    }
    // One frame as a screen draws it after a change; the passes it drew.
    std::string DrawChangedFrame()
    {
        for (const char* name : {"1DEPTH", "2DEPTH", "3DEPTH", "MAIN", "PIPE"})
            ArenaPass(name)->Invalidate();
        ArenaPass("PIPE")->BuildPipeline();
        ArenaScene()->Render(false);
        return DrawnPassNames(*ArenaScene());
    }
    // Every step-th texel of every step-th row of the three cascades.
    std::vector<float> CascadeTexels(int32_t step)
    {
        std::vector<float> texels;
        const int32_t copy = Render->Texture_Create(TEXTURE_OFFSCREEN, MapSize, MapSize, 1, D3DFMT_R32F, D3DFMT_D24S8);
        for (int c = 1; c <= 3; c++) {
            Render->Texture_CopyRenderTarget(ArenaPass(std::to_string(c) + "DEPTH")->TargetTexture, copy);
            for (int32_t y = 0; y < MapSize; y += step)
                for (int32_t x = 0; x < MapSize; x += step) {
                    float value = 0;
                    Render->Texture_ReadPixel(copy, x, y, &value);
                    texels.push_back(value);
                }
        }
        Render->Texture_Free(copy, 1);
        return texels;
    }
};

} // namespace

TEST_F(ArenaSceneDeviceTest, GroundDrawsIntoTheMainThePickingAndTheShadowPasses)
{
    AddGround(0xF800);
    T3D_Scene& scene = *ArenaScene();
    scene.EnablePass("CP_INDEX", 1);
    // As the screens do after a change: the passes that take "PIPE"'s
    // visibility need its pipeline built.
    scene.InvalidatePasses();
    ArenaPass("PIPE")->BuildPipeline();
    scene.Render(false);

    // The main pass: the ground below the pivot, the clear colour (red and
    // blue exchanged) above the horizon.
    EXPECT_EQ(BackBufferPixel(2, 2), 0x604020u);
    EXPECT_NE(BackBufferPixel(Width / 2, Height - 4), 0x604020u);

    // The picking pass, drawn where it is read: the pick number comes back
    // whole where the ground is.
    EXPECT_EQ(PickAt(32, 60), 0xF800);
    EXPECT_EQ(PickAt(32, 2), 0);

    // The shadow passes draw the ground; the depth-clear passes after them
    // only clear.
    int32_t shadowDraws = 0;
    for (int c = 1; c <= 3; c++) {
        shadowDraws += ArenaPass(std::to_string(c) + "DEPTH")->DrawCalls;
        EXPECT_EQ(ArenaPass("DEPTHCLEAR" + std::to_string(c))->DrawCalls, 0) << c;
    }
    EXPECT_GT(shadowDraws, 0);

    // The shadow map of the cascade that holds a point of the ground keeps
    // its depth there (the clear pass after it draws nothing).
    const TVec3 point{0, 0, 1.5f};
    TMatrix4 toView;
    MatrixMultiply(SceneInfo.View, SceneInfo.World, toView);
    const float depth = Project(toView, point).z;
    int c = 0;
    while (c < 2 && depth > SceneInfo.Cascades[c].Far)
        c++;
    TMatrix4 light;
    MatrixMultiply(SceneInfo.LightView, SceneInfo.Cascades[c].DepthProjection, light);
    const TVec4 clip = Project(light, point);
    const int32_t u = static_cast<int32_t>((clip.x / clip.w + 1) / 2 * MapSize);
    const int32_t v = static_cast<int32_t>((1 - clip.y / clip.w) / 2 * MapSize);
    ASSERT_GE(u, 0);
    ASSERT_LT(u, MapSize);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, MapSize);
    const int32_t copy = Render->Texture_Create(TEXTURE_OFFSCREEN, MapSize, MapSize, 1, D3DFMT_R32F, D3DFMT_D24S8);
    Render->Texture_CopyRenderTarget(ArenaPass(std::to_string(c + 1) + "DEPTH")->TargetTexture, copy);
    float stored = 0;
    Render->Texture_ReadPixel(copy, u, v, &stored);
    EXPECT_GT(stored, 0) << "cascade " << c + 1 << " texel " << u << "," << v;
    // Nothing was drawn in the map's corner farthest from the ground's.
    Render->Texture_ReadPixel(copy, u < MapSize / 2 ? MapSize - 1 : 0, v < MapSize / 2 ? MapSize - 1 : 0, &stored);
    EXPECT_EQ(stored, 0);
}

// The camp's frame: the scene's objects (the ground) and a figure that moves
// every frame, both casting shadows. A frame with nothing changed draws no
// pass; a figure's move draws the cascades over a copy of what the objects
// cast, which only a change of the light or of an object draws again; the
// shadow maps and the picture are the same as when every pass is drawn whole.
TEST_F(ArenaSceneDeviceTest, CascadesKeepWhatTheObjectsCastWhileFiguresMove)
{
    T3D_SceneMesh& ground = AddQuad("Ground", 4, 0, ARENA_GROUP_SHADOW | ARENA_GROUP_SCENE_OBJECT, 0xF800);
    T3D_SceneMesh& figure = AddQuad("Figure", 0.5f, 1, ARENA_GROUP_SHADOW | ARENA_GROUP_PERSONAGE, 0x07E0);
    T3D_Scene& scene = *ArenaScene();
    // Every cascade, the third too, which no point of this near view reads.
    scene.SkipUnreadPasses = 0;
    SetArenaCascadesKeepObjects(true);
    // The kept part itself: every change drawn over the whole target.
    scene.DrawChangedParts = 0;
    auto frame = [&] { return DrawChangedFrame(); };
    auto keptVersions = [] {
        std::vector<uint64_t> versions;
        for (int c = 1; c <= 3; c++)
            versions.push_back(ArenaPass(std::to_string(c) + "DEPTH")->StaticVersion);
        return versions;
    };
    ExpectSecondFrameDrawsNothing(frame);

    const char* const everyCascade = "1DEPTH DEPTHCLEAR1 2DEPTH DEPTHCLEAR2 3DEPTH DEPTHCLEAR3 MAIN";
    struct {
        const char* Change;
        std::function<void()> Make;
        bool ObjectsDrawn;
    } const cases[] = {
        {"figure moved", [&] { figure.World->e[3] += 0.5f; }, false},
        {"figure posed again", [&] { figure.World->e[3] -= 0.5f; }, false},
        {"figure hidden", [&] { figure.Visible = 0; }, false},
        {"figure shown", [&] { figure.Visible = 1; }, false},
        {"light moved",
         [] {
             SceneInfo.LightRotate += 40;
             UpdateArenaCamera(false, true);
         },
         true},
        {"object moved", [&] { ground.World->e[3] += 0.25f; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        c.Make();
        const std::vector<uint64_t> kept = keptVersions();
        EXPECT_EQ(frame(), everyCascade);
        const std::vector<uint64_t> now = keptVersions();
        for (size_t i = 0; i < now.size(); i++)
            EXPECT_EQ(now[i] != kept[i], c.ObjectsDrawn) << "cascade " << i + 1;
        EXPECT_EQ(frame(), "");
    }

    auto readBack = [&] {
        std::vector<float> texels = CascadeTexels(3);
        for (int32_t y = 0; y < Height; y += 4)
            for (int32_t x = 0; x < Width; x += 4)
                texels.push_back(static_cast<float>(BackBufferPixel(x, y)));
        return texels;
    };
    figure.World->e[3] += 0.5f;
    EXPECT_EQ(frame(), everyCascade);
    const std::vector<float> kept = readBack();
    scene.KeepUnchangedPasses = 0;
    SetArenaCascadesKeepObjects(false);
    frame();
    EXPECT_EQ(readBack(), kept);
    // Not an empty shadow map: the figure and the ground show in it.
    std::set<float> depths(kept.begin(), kept.end());
    EXPECT_GT(depths.size(), 3u);
}

// A cut-out caster (a tree crown): its alpha, tested in the cascades, comes
// from a checkered texture stretched over it, so the filter stage 0 reads it
// with moves its edges. The cascades kept from the first frame, drawn after a
// window that left stage 0 point-filtered, are the ones drawn whole in a
// later frame, after "MAIN" has set its own filter there.
TEST_F(ArenaSceneDeviceTest, KeptCascadesDoNotDependOnTheFilterThePassBeforeLeft)
{
    // An 8 x 8 uncompressed 32-bit picture, bottom-up rows; the alpha in
    // 2 x 2 checks of 0 and 140, so that filtered the test's threshold of
    // 128 falls away from the texel edge a point filter cuts at.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 8};
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            tga.insert(tga.end(), {90, 160, 60, static_cast<uint8_t>(((x / 2 + y / 2) % 2) * 140)});
    const std::string crownTexture = Write("Crown.tga", tga);

    AddQuad("Ground", 4, 0, ARENA_GROUP_SHADOW | ARENA_GROUP_SCENE_OBJECT, 0xF800);
    T3D_SceneMesh& crown = AddQuad("Crown", 1.5f, 1, ARENA_GROUP_SHADOW | ARENA_GROUP_SCENE_OBJECT, 0x07E0);
    T3D_Mesh& crownMesh = *crown.Mesh();
    T3D_VertexArray vertices(4);
    const float corners[4][2] = {{-1.5f, -1.5f}, {1.5f, -1.5f}, {1.5f, 1.5f}, {-1.5f, 1.5f}};
    for (size_t i = 0; i < 4; i++) {
        vertices[i].Position = {corners[i][0], 1, corners[i][1]};
        vertices[i].U = corners[i][0] > 0 ? 3.0f : 0.0f;
        vertices[i].V = corners[i][1] > 0 ? 3.0f : 0.0f;
    }
    crownMesh.ImportGeometry(vertices, {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2});
    crown.SetTexture(crownTexture, 0, 0);
    SetArenaDepthPixelShader(crown, ArenaShadersFolder + "Depth_Alpha_PS.bin");
    SetArenaCascadesKeepObjects(true);

    // What the loading window leaves on stage 0.
    TRenderStateKey point;
    RenderStateKeySet(RSK_FILTER(0), 0, point);
    Render->ApplyRenderStateKey(point);
    DrawChangedFrame();
    const std::vector<float> kept = CascadeTexels(1);

    ArenaScene()->KeepUnchangedPasses = 0;
    SetArenaCascadesKeepObjects(false);
    DrawChangedFrame();
    const std::vector<float> whole = CascadeTexels(1);
    ASSERT_EQ(whole.size(), kept.size());
    size_t differing = 0;
    for (size_t i = 0; i < kept.size(); i++)
        differing += kept[i] != whole[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "texels of the cascades";
    // The crown's checks show in the cascades: more depths than the ground's
    // and the clear's.
    std::set<float> depths(kept.begin(), kept.end());
    EXPECT_GT(depths.size(), 3u);
}

// The picking passes are drawn only where and when the cursor reads them:
// a frame draws neither, and a read draws the tile around its texel only
// when the pointer left the tile last drawn, or the camera or the instances
// a pass draws changed. Each read copies one texel of each target. After
// each change the frame and read that follow draw nothing, clear nothing
// and copy nothing.
TEST_F(ArenaSceneDeviceTest, PickingPassesDrawnWhenTheirReadNeedsThem)
{
    const TPickingScene picking = AddPickingScene();
    T3D_Scene& scene = *ArenaScene();
    int32_t x = 40, y = 50;
    // One frame and the cursor's reads; the picking passes the reads drew.
    auto frame = [&] {
        // The battle marks every pass for a rebuild each frame.
        for (const char* pass : {"CP_INDEX", "CP_DIRECT"})
            ArenaPass(pass)->Invalidate();
        DrawChangedFrame();
        std::string drawn;
        for (const char* pass : {"CP_INDEX", "CP_DIRECT"})
            if (scene.DrawForRead(pass, x, y))
                drawn += (drawn.empty() ? "" : " ") + std::string(pass);
        if (x >= 0 && x < 64 && y >= 0 && y < 64) {
            PickAt(x, y, "CP_INDEX");
            PickAt(x, y, "CP_DIRECT");
        }
        return drawn;
    };
    ExpectSecondFrameDrawsNothing(frame);

    const char* const both = "CP_INDEX CP_DIRECT";
    struct {
        const char* Change;
        std::function<void()> Make;
        const char* Drawn;
    } const cases[] = {
        {"pointer moved inside its tile", [&] { x = 33, y = 63; }, ""},
        {"pointer moved to another tile", [&] { x = 10, y = 50; }, both},
        {"pointer beyond the target", [&] { x = 64, y = -1; }, ""},
        {"pointer back on the tile last drawn", [&] { x = 0, y = 32; }, ""},
        {"camera turned",
         [] {
             SceneInfo.Angle_Y += 0.3f;
             UpdateArenaCamera(true, false);
         },
         both},
        {"figure moved", [&] { picking.Figure->World->e[3] += 0.5f; }, "CP_INDEX"},
        {"figure hidden", [&] { picking.Figure->Visible = 0; }, "CP_INDEX"},
        {"sub-hex hidden", [&] { picking.SubHex->Visible = 0; }, "CP_DIRECT"},
        {"sub-hex shown", [&] { picking.SubHex->Visible = 1; }, "CP_DIRECT"},
        {"light moved",
         [] {
             SceneInfo.LightRotate += 40;
             UpdateArenaCamera(false, true);
         },
         ""},
        {"picking off",
         [&] {
             scene.EnablePass("CP_INDEX", 0);
             scene.EnablePass("CP_DIRECT", 0);
         },
         ""},
        {"picking on again",
         [&] {
             scene.EnablePass("CP_INDEX", 1);
             scene.EnablePass("CP_DIRECT", 1);
         },
         ""},
        {"the scene marked as changed throughout", [&] { scene.InvalidatePasses(); }, both},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        c.Make();
        TD3D9TestCounters before = D3D9Test_Counters();
        EXPECT_EQ(frame(), c.Drawn);
        // At most the one texel of each target.
        EXPECT_LE(D3D9Test_Counters().ReadBacks - before.ReadBacks, 2u);
        before = D3D9Test_Counters();
        EXPECT_EQ(frame(), "");
        EXPECT_EQ(D3D9Test_Counters().Draws, before.Draws);
        EXPECT_EQ(D3D9Test_Counters().Clears, before.Clears);
        EXPECT_EQ(D3D9Test_Counters().ReadBacks, before.ReadBacks);
    }
}

// The texels read where the picking passes are drawn on read are those of
// the whole drawing every frame used to make: on a table of points (the
// target's corners, both sides of a tile's edge, the ground, the figure and
// the sub-hex) and on a grid over the whole target, after the targets were
// spoilt. Points beyond the target draw nothing.
TEST_F(ArenaSceneDeviceTest, PicksDrawnOnReadEqualTheWholeDrawing)
{
    AddPickingScene();
    T3D_Scene& scene = *ArenaScene();
    scene.SkipUnreadPasses = 0; // every pass of the scene drawn
    const char* const passes[] = {"CP_INDEX", "CP_DIRECT"};
    const int32_t size = ArenaSettings.PickingSize;
    std::vector<int32_t> whole;
    for (const char* pass : passes) {
        ArenaPass(pass)->DrawnOnRead = 0;
        whole.push_back(
            Render->Texture_Create(TEXTURE_OFFSCREEN, size, size, 1, ArenaSettings.PickingFormat, D3DFMT_D24S8));
    }
    EXPECT_EQ(DrawChangedFrame(), "1DEPTH DEPTHCLEAR1 2DEPTH DEPTHCLEAR2 3DEPTH DEPTHCLEAR3 CP_INDEX CP_DIRECT MAIN");
    for (size_t p = 0; p < 2; p++) {
        Render->Texture_CopyRenderTarget(ArenaPass(passes[p])->TargetTexture, whole[p]);
        ArenaPass(passes[p])->DrawnOnRead = 1;
        // Whatever the targets held is gone.
        const T3D_Texture* target = TextureAt(*Render, ArenaPass(passes[p])->TargetTexture);
        ASSERT_NE(target, nullptr);
        Render->Device->SetRenderTarget(0, target->Surface);
        Render->Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1, 0);
    }

    std::vector<std::pair<int32_t, int32_t>> points = {
        {0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}, {31, 40}, {32, 40}, {40, 31}, {40, 32},
        {32, 60}, {32, 20}, {20, 45}, {44, 45}};
    for (int32_t y = 1; y < size; y += 3)
        for (int32_t x = 2; x < size; x += 5)
            points.emplace_back(x, y);
    std::set<uint16_t> seen[2];
    for (const auto& [x, y] : points)
        for (size_t p = 0; p < 2; p++) {
            uint16_t expected = 0xBEEF;
            Render->Texture_ReadPixel(whole[p], x, y, &expected);
            EXPECT_EQ(PickAt(x, y, passes[p]), expected) << passes[p] << " " << x << " " << y;
            seen[p].insert(expected);
        }
    // Not empty pictures: the ground, the figure and the clear in the index
    // pass, the sub-hex and the clear in the direct one.
    EXPECT_EQ(seen[0], (std::set<uint16_t>{0, 0x07E0, 0xF800}));
    EXPECT_EQ(seen[1], (std::set<uint16_t>{0, 0x001F}));

    const TD3D9TestCounters before = D3D9Test_Counters();
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {0, -1}, {size, 3}, {3, size}})
        for (const char* pass : passes)
            EXPECT_FALSE(scene.DrawForRead(pass, x, y)) << x << " " << y;
    EXPECT_EQ(D3D9Test_Counters().Draws, before.Draws);
    EXPECT_EQ(D3D9Test_Counters().Clears, before.Clears);
}

// The picking check's whole drawing of a pass leaves its record as the
// tile's drawing left it: the reads that follow draw what they would have
// drawn without it (nothing inside the tile, the tile elsewhere, the tile
// again after a change), and the whole picture holds the same texels.
TEST_F(ArenaSceneDeviceTest, AWholeDrawingForACheckLeavesTheNextReadsAsTheyWere)
{
    const TPickingScene picking = AddPickingScene();
    T3D_Scene& scene = *ArenaScene();
    DrawChangedFrame();
    const int32_t size = ArenaSettings.PickingSize;
    struct {
        const char* Step;
        std::function<void()> Make;
        int32_t X, Y;
        bool Whole, Drawn;
    } const steps[] = {
        {"the tile read", [] {}, 32, 60, false, true},
        {"the check's whole drawing", [] {}, 32, 60, true, true},
        {"read again inside the tile", [] {}, 40, 50, false, false},
        {"read on another tile", [] {}, 2, 2, false, true},
        {"the figure moved, then the check", [&] { picking.Figure->World->e[3] += 0.2f; }, 2, 2, true, true},
        {"the read after it still draws its tile", [] {}, 2, 2, false, true},
        {"and then draws nothing", [] {}, 3, 3, false, false},
        {"a check beyond the target", [] {}, size, 0, true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        step.Make();
        EXPECT_EQ(scene.DrawForRead("CP_INDEX", step.X, step.Y, step.Whole), step.Drawn);
    }
    // The check's whole picture holds the texels the tiles drawn on read
    // give, over the whole target: the figure's, the ground's and the clear.
    const int32_t whole =
        Render->Texture_Create(TEXTURE_OFFSCREEN, size, size, 1, ArenaSettings.PickingFormat, D3DFMT_D24S8);
    scene.DrawForRead("CP_INDEX", 0, 0, true);
    Render->Texture_CopyRenderTarget(ArenaPass("CP_INDEX")->TargetTexture, whole);
    std::set<uint16_t> seen;
    for (int32_t y = 1; y < size; y += 3)
        for (int32_t x = 2; x < size; x += 5) {
            uint16_t expected = 0xBEEF;
            Render->Texture_ReadPixel(whole, x, y, &expected);
            EXPECT_EQ(PickAt(x, y), expected) << x << " " << y;
            seen.insert(expected);
        }
    EXPECT_EQ(seen, (std::set<uint16_t>{0, 0x07E0, 0xF800}));
}

// A small figure moving over the ground: the cascades and "MAIN" draw only
// the part that holds its old and new texels and the ground its shadow
// falls on there, and every texel of them is the one a whole drawing gives.
TEST_F(ArenaSceneDeviceTest, MovingFiguresDrawTheirPartAsTheWholeDrawingWould)
{
    // The ground in rows of squares, large enough to be drawn by runs.
    const T3D_SceneMesh& ground = AddQuad("Ground", 4, 0, ARENA_GROUP_SHADOW | ARENA_GROUP_SCENE_OBJECT, 0xF800, 16);
    ASSERT_FALSE(ground.Mesh()->Runs.empty());
    T3D_SceneMesh& figure = AddQuad("Figure", 0.15f, 0.6f, ARENA_GROUP_SHADOW | ARENA_GROUP_PERSONAGE, 0x07E0);
    figure.World->e[3] = 0.4f;
    T3D_SceneMesh& other = AddQuad("Other", 0.1f, 0.3f, ARENA_GROUP_SHADOW | ARENA_GROUP_PERSONAGE, 0x07E0);
    other.World->e[3] = -2.6f;
    other.World->e[11] = 0.3f;
    T3D_Scene& scene = *ArenaScene();
    // The cascades' texels and the back buffer's pixels, all of them.
    auto picture = [&] {
        std::vector<float> texels = CascadeTexels(1);
        for (uint32_t pixel : BackBufferPixels(*Render, Width, Height))
            texels.push_back(static_cast<float>(pixel));
        return texels;
    };
    auto partOf = [&](const std::string& name) { return PassPartDrawn(scene, name); };
    auto rectsOf = [&](const std::string& name) {
        for (int32_t i = 0; i < scene.PassCount; i++)
            if (scene.Passes[static_cast<size_t>(i)]->Name == name && scene.PassDrawn[static_cast<size_t>(i)] == 2)
                return scene.PassParts[static_cast<size_t>(i)];
        return std::vector<TRect>{};
    };
    // Every cascade, the third too, which no point of this near view reads.
    scene.SkipUnreadPasses = 0;
    // The screen is small: the figure and its shadow take more than half
    // of it, and a rectangle more costs little beside it.
    scene.PartLimit = 100;
    scene.PartRectTexels = scene.PartPrimitiveTexels = 0;
    ExpectSecondFrameDrawsNothing([&] { return DrawChangedFrame(); });

    const char* const everyPass = "1DEPTH DEPTHCLEAR1 2DEPTH DEPTHCLEAR2 3DEPTH DEPTHCLEAR3 MAIN";
    struct {
        const char* Change;
        std::function<void()> Make;
        bool InParts;
        bool Apart = false; // "MAIN" draws rectangles apart, less than the one round them
    } const cases[] = {
        {"figure moved aside", [&] { figure.World->e[3] += 0.05f; }, true},
        {"figure raised", [&] { figure.World->e[7] += 0.05f; }, true},
        {"figure back", [&] { figure.World->e[3] -= 0.05f, figure.World->e[7] -= 0.05f; }, true},
        {"two figures far apart moved",
         [&] {
             figure.World->e[3] += 0.05f;
             other.World->e[7] += 0.05f;
         },
         true, true},
        // Both leave texels that a picture restored in only one of the
        // rectangles would keep.
        {"two figures far apart moved aside",
         [&] {
             figure.World->e[3] -= 0.05f;
             other.World->e[11] += 0.05f;
         },
         true, true},
        // The list of what the passes draw changes: the part where the
        // figure was, or is.
        {"figure hidden", [&] { figure.Visible = 0; }, true},
        {"figure shown", [&] { figure.Visible = 1; }, true},
        {"light moved",
         [] {
             SceneInfo.LightRotate += 20;
             UpdateArenaCamera(false, true);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        c.Make();
        EXPECT_EQ(DrawChangedFrame(), everyPass);
        EXPECT_EQ(scene.Stats.PassesInPart, c.InParts ? 7 : 0);
        if (c.InParts) {
            const TRect cascade = partOf("1DEPTH"), main = partOf("MAIN");
            EXPECT_GT(cascade.Width() * cascade.Height(), 0);
            EXPECT_LT(cascade.Width() * cascade.Height(), MapSize * MapSize / 2);
            EXPECT_GT(main.Width() * main.Height(), 0);
            EXPECT_LT(main.Width() * main.Height(), Width * Height);
            // Rectangles that overlap would draw their common texels twice.
            for (const char* pass : {"1DEPTH", "MAIN"}) {
                const std::vector<TRect> rects = rectsOf(pass);
                for (size_t a = 0; a < rects.size(); a++)
                    for (size_t b = a + 1; b < rects.size(); b++)
                        EXPECT_FALSE(RectsMeet(rects[a], rects[b])) << pass << " " << a << " " << b;
            }
            const std::vector<TRect> mains = rectsOf("MAIN");
            // Each rectangle leaves out the ground's rows outside it (the
            // ground lies under every one of them).
            EXPECT_LT(ArenaPass("MAIN")->Primitives,
                      ground.Mesh()->PrimitiveCount * static_cast<int32_t>(std::max<size_t>(mains.size(), 1)));
            if (c.Apart) {
                EXPECT_GE(mains.size(), 2u);
                EXPECT_LT(PartArea(mains), static_cast<int64_t>(main.Width()) * main.Height());
            }
        }
        const std::vector<float> drawn = picture();
        // Nothing changed since: nothing drawn.
        EXPECT_EQ(DrawChangedFrame(), "");
        scene.KeepUnchangedPasses = 0;
        EXPECT_EQ(DrawChangedFrame(), everyPass);
        scene.KeepUnchangedPasses = 1;
        EXPECT_EQ(picture(), drawn);
        // Not empty: the ground, the figure and their shadows show.
        EXPECT_GT(std::set<float>(drawn.begin(), drawn.end()).size(), 4u);
    }
}

namespace {

// A near view (the camp's tent, a speaker) reads the first cascades only:
// the third, which no point of "MAIN" reads, is left undrawn and as it was,
// and the picture is the one every cascade drawn gives. Ground farther off
// with a figure over it, which the third cascade shades, draws it again.
TEST_F(ArenaSceneDeviceTest, ACascadeThatNoPointReadsIsLeftUndrawn)
{
    T3D_Scene& scene = *ArenaScene();
    // A strong sun: what a cascade shades shows.
    SceneInfo.SunPower = 60;
    SetArenaColors();
    SetArenaSunPower();
    const auto lit = [](T3D_SceneMesh& instance) -> T3D_SceneMesh& {
        instance.SetShader(ArenaShadersFolder + "Normaled_PS.bin", "MAIN", 0);
        return instance;
    };
    lit(AddQuad("Ground", 4, 0, ARENA_GROUP_SHADOW | ARENA_GROUP_SCENE_OBJECT, 0xF800, 16));
    lit(AddQuad("Figure", 0.3f, 1, ARENA_GROUP_SHADOW | ARENA_GROUP_PERSONAGE, 0x07E0));
    // Past the second cascade's end (26 in this view) and in sight.
    T3D_SceneMesh& far = lit(AddQuad("Far", 6, 0, ARENA_GROUP_SHADOW | ARENA_GROUP_SCENE_OBJECT, 0x001F, 8));
    T3D_SceneMesh& caster = lit(AddQuad("Caster", 1, 8, ARENA_GROUP_SHADOW | ARENA_GROUP_PERSONAGE, 0x07E0));
    far.World->e[11] = caster.World->e[11] = 34;
    far.Visible = caster.Visible = 0;
    const auto thirdVersion = [] {
        const T3D_Texture* texture = TextureAt(*MainRender, ArenaPass("3DEPTH")->TargetTexture);
        return texture != nullptr && texture->Surface != nullptr ? D3D9_WrittenVersion(texture->Surface) : 0;
    };
    // The same frame with every cascade drawn whole.
    const auto everyCascade = [&] {
        scene.SkipUnreadPasses = 0;
        scene.KeepUnchangedPasses = 0;
        const std::string drawn = DrawChangedFrame();
        scene.SkipUnreadPasses = 1;
        scene.KeepUnchangedPasses = 1;
        EXPECT_EQ(drawn, "1DEPTH DEPTHCLEAR1 2DEPTH DEPTHCLEAR2 3DEPTH DEPTHCLEAR3 MAIN");
        return BackBufferPixels(*Render, Width, Height);
    };
    const char* const nearPasses = "1DEPTH DEPTHCLEAR1 2DEPTH DEPTHCLEAR2 MAIN";
    const uint64_t before = thirdVersion();
    EXPECT_EQ(DrawChangedFrame(), nearPasses);
    EXPECT_EQ(thirdVersion(), before) << "the third cascade written";
    std::vector<uint32_t> near = BackBufferPixels(*Render, Width, Height);
    EXPECT_EQ(near, everyCascade());

    struct {
        const char* Change;
        bool Shown;
        const char* Drawn;
    } const cases[] = {
        {"far ground shown", true, "1DEPTH DEPTHCLEAR1 2DEPTH DEPTHCLEAR2 3DEPTH DEPTHCLEAR3 MAIN"},
        {"far ground hidden", false, nearPasses},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        far.Visible = caster.Visible = c.Shown ? 1 : 0;
        EXPECT_EQ(DrawChangedFrame(), c.Drawn);
        const std::vector<uint32_t> drawn = BackBufferPixels(*Render, Width, Height);
        EXPECT_EQ(drawn, everyCascade());
        EXPECT_EQ(drawn != near, c.Shown);
    }
}

} // namespace
