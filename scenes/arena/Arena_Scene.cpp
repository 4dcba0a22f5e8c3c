/*
 * Sets up the "ARENA" scene's passes and keeps its camera, sun, shadow cascades, picking targets
 * and colours in step with SceneInfo, the record the functions here share. The passes and matrix
 * constants are bound to matrices inside that record, so recomputing one in place reaches them,
 * while vector constants are copied and must be sent again after a change. On an update the light
 * is worked out first, then the camera, then the shadow matrices that need both. InitArenaDefaults
 * fills the record and CreateArenaScene builds the scene; until the scene exists, the setters find
 * nothing by name and leave the renderer untouched.
 */
#include "scenes/arena/Arena_Scene.h"

#include <algorithm>
#include <cmath>

#include "model/Support.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Shadows.h"
#include "render/QX9_Render_StateKey.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/Duskmarch_ScenePasses.h"

TArenaSettings ArenaSettings;
// Stays -1 until CreateArenaScene has added the scene, and also when that call returns early for
// want of a renderer.
int32_t ArenaSceneIndex = -1;
int32_t ArenaMainPass = -1;
int32_t ArenaObjectCount = 0;
uint8_t ArenaModelsChanged = 0;
// Raised together with ArenaRedrawShadows at the end of UpdateArenaCamera, even when neither the
// camera nor the light has changed.
uint8_t ArenaRedrawMain = 0;
uint8_t ArenaRedrawShadows = 0;
uint8_t ArenaLoaded = 0;
uint8_t TentSceneLoaded = 0;
TArenaTargets ArenaTargets;

namespace {

// The sun is practically at infinity: a very narrow perspective far away.
constexpr float ArenaSunDistance = 500000.0f;
// In radians. At 500000 units this angle spans about 78.5 units, the width around the origin that
// the sun's projection covers before each cascade crops its own part out of it.
constexpr float ArenaSunFieldOfView = 0.00015707963f;
// Half the sun's depth range: near is 499870 and far 500130. Keeping the range this thin matters
// because floats of that size are 1/32 apart.
constexpr float ArenaSunDepthMargin = 130.0f;
// The ground the cascades are fitted to.
constexpr float ArenaGroundLevel = -3.0f;
// Also the value taken when a corner of the view misses the ground, as it does with the horizon in
// sight.
constexpr float ArenaCascadeFarLimit = 130.0f;
constexpr float ArenaCascadeFarMinimum = 3.0f;

// What each pass leaves out: the depth passes start without the pick-only
// and shadowless objects (SetArenaColors sets their masks from the scene's
// settings); the index pick sees the personages, the direct pick only the
// field's sub-hexes, "MAIN" everything but the pick-only meshes.
constexpr uint32_t DepthMaskAtStart = ARENA_GROUP_NO_SHADOW | ARENA_GROUP_PICK_ONLY;
constexpr uint32_t PickIndexMask = ARENA_GROUP_SCENE_OBJECT | ARENA_GROUP_PICK_ONLY | ARENA_GROUP_BATTLEFIELD;
// Inverted, unlike the others: just three group bits are clear in it, so a further bit on an
// instance, such as the personages' 0x200, keeps it out of the direct pick.
constexpr uint32_t PickDirectMask = ~(ARENA_GROUP_NO_SHADOW | ARENA_GROUP_PICK_ONLY | ARENA_GROUP_DIRECT_PICK);
constexpr uint32_t MainMask = ARENA_GROUP_PICK_ONLY;
// Pins the combined values, so a change to a group bit in the header stops the build here instead
// of silently changing what a pass draws.
static_assert(DepthMaskAtStart == 0x11 && PickIndexMask == 0x58 && PickDirectMask == 0xFFFFFEEE && MainMask == 0x10);

constexpr int32_t ArenaFilterPoint = 0;

// The index is the cascade's number. The same strings name the passes, their textures as "MAIN"
// reads them and the later lookups, so they must stay identical in all three uses.
const char* const ArenaDepthPassNames[3] = {"1DEPTH", "2DEPTH", "3DEPTH"};

// The "ARENA" scene's passes in render order: the three cascades' depth
// maps, each followed by the pass that clears its depth for the next
// frame's shadow test, the two picking passes, "GUI" only with a virtual GUI
// size, "MAIN", and "PIPE", which only builds the visible list the camera
// passes share.
std::vector<TScenePass> ArenaPasses(const TArenaSettings& as)
{
    const std::string& folder = ArenaShadersFolder;
    const TPassConstantName proj{CONSTANT_VERTEX, 0, "Proj", 4};
    const TPassConstantName world{CONSTANT_VERTEX, 4, "WORLD", 4};
    // Colour write on and the alpha test that lets cut-out texels through.
    const std::vector<TPassRenderState> alphaTested = {{RSK_COLORWRITE, 1},
                                                       {RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_TEST128)}};
    std::vector<TScenePass> passes;
    for (int c = 0; c < 3; c++) {
        TScenePass& p = passes.emplace_back();
        p.Name = ArenaDepthPassNames[c];
        p.Format = D3DFMT_R32F, p.DepthFormat = D3DFMT_D16, p.Width = p.Height = as.ShadowMapSize;
        p.Clear = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
        // The light's view goes into the world slot and the cascade's cropped projection into the
        // projection slot. Both are addresses inside SceneInfo, so what ArenaUpdateShadowCascades
        // writes there is what the next draw uses.
        p.OwnView = true, p.World = &SceneInfo.LightView, p.Projection = &SceneInfo.Cascades[c].DepthProjection;
        p.VertexShader = folder + "Depth_VS.bin", p.PixelShader = folder + "Depth_PS.bin";
        p.Constants = {
            proj, world, {CONSTANT_VERTEX, 16, "Camera", 4}, {CONSTANT_VERTEX, 28, "LightP", 1}, PassJointNames};
        p.ExcludeMask = DepthMaskAtStart;
        p.States = alphaTested;
        // The cut-out casters' alpha is read with the filter "MAIN" reads
        // their colour with. Left unset, the filter was whatever the pass
        // before had left: point in the first frame after the loading
        // window, the main pass's own from the second on, and a picture kept
        // from the first frame showed other tree crown edges than one drawn
        // whole later.
        p.States.push_back({RSK_FILTER(0), as.TextureFilter});
        p.StageZero = 1;
        p.Enabled = true;

        // Follows its depth pass into the same target and resets its depth
        // with the device's clear: it draws nothing, neither a quad nor an
        // instance, and the map itself stays as drawn.
        TScenePass& clear = passes.emplace_back();
        clear.Name = "DEPTHCLEAR" + std::to_string(c + 1);
        clear.DepthFormat = D3DFMT_D16, clear.Width = clear.Height = as.ShadowMapSize;
        // Naming the depth pass here is what makes both passes work on one target; the size and
        // depth format above must therefore equal that pass's.
        clear.TargetOf = ArenaDepthPassNames[c];
        clear.Clear = D3DCLEAR_ZBUFFER;
        clear.ExcludeMask = 0xFFFFFFFFu;
        clear.Enabled = true;
    }
    for (const bool index : {true, false}) {
        TScenePass& p = passes.emplace_back();
        p.Name = index ? "CP_INDEX" : "CP_DIRECT";
        p.Format = as.PickingFormat, p.DepthFormat = D3DFMT_D16, p.Width = p.Height = as.PickingSize;
        p.Clear = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
        p.View = &SceneInfo.View, p.World = &SceneInfo.World, p.Projection = &SceneInfo.Projection;
        p.VertexShader = folder + "Picking_VS.bin", p.PixelShader = folder + "Picking_Index_PS.bin";
        p.Constants = {proj};
        // Personage bodies are drawn by the index pass and left out of the direct one, so the
        // joint constants are needed just here.
        if (index)
            p.Constants.push_back(PassJointNames);
        p.Constants.push_back({CONSTANT_PIXEL, 1, "_CpIndex", 1});
        p.ExcludeMask = index ? PickIndexMask : PickDirectMask;
        p.States = alphaTested;
        p.StageZero = index ? 1 : 0;
        p.FromPipe = true;
    }
    // Because this pass is optional, the position of "MAIN" in the list varies; CreateArenaScene
    // looks it up by name for that reason.
    if (GUIVirtualSize.Flag != 0)
        passes.push_back(ScreenGUIPass());
    {
        TScenePass& p = passes.emplace_back();
        p.Name = "MAIN";
        p.DepthFormat = D3DFMT_D24S8;
        // With EarlyZ set, the depth buffer must keep its contents here. SetArenaColors sets the
        // clear again along with the background colour and has to make the same choice.
        p.Clear = RenderSettings.EarlyZ != 0 ? D3DCLEAR_TARGET : D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
        p.View = &SceneInfo.View, p.World = &SceneInfo.World, p.Projection = &SceneInfo.Projection;
        p.Constants = {
            proj,
            world,
            {CONSTANT_VERTEX, 8, "_vView", 1},
            {CONSTANT_VERTEX, 9, "_LightL", 1},
            {CONSTANT_VERTEX, 10, "LightO", 1},
            {CONSTANT_VERTEX, 11, "Inv_Camera", 4},
            {CONSTANT_VERTEX, 15, "v_Sky", 1},
            {CONSTANT_VERTEX, 16, "Shadow1", 4},
            {CONSTANT_VERTEX, 20, "Shadow2", 4},
            {CONSTANT_VERTEX, 24, "Shadow3", 4},
            {CONSTANT_VERTEX, 28, "LightP", 1},
        };
        p.Constants.insert(p.Constants.end(), LightingConstantNames.begin(), LightingConstantNames.end());
        p.Constants.insert(p.Constants.end(), {
                                                  {CONSTANT_PIXEL, 12, "Cascad1_XYdZ", 1},
                                                  {CONSTANT_PIXEL, 13, "Cascad2_XYdZ", 1},
                                                  {CONSTANT_PIXEL, 14, "Cascad3_XYdZ", 1},
                                                  {CONSTANT_PIXEL, 15, "Proj_pixel", 4},
                                                  {CONSTANT_PIXEL, 19, "clr_Fog_str", 1},
                                                  {CONSTANT_PIXEL, 20, "clr_All_str", 1},
                                                  {CONSTANT_PIXEL, 21, "clr_str", 1},
                                                  {CONSTANT_PIXEL, 22, "k_Alpha", 1},
                                                  {CONSTANT_PIXEL, 23, "k_TexAnimation", 1},
                                                  {CONSTANT_PIXEL, 24, "k_TextureFX", 1},
                                                  // The exposure reaches the shaders only through a named register.
                                                  {CONSTANT_PIXEL, 26, "Exposure", 1},
                                                  PassJointNames,
                                              });
        p.ExcludeMask = MainMask;
        // The cascades' depth maps take texture stages 3, 4 and 5, in cascade order.
        for (int c = 0; c < 3; c++)
            p.Textures.push_back({ArenaDepthPassNames[c], 3 + c, 1});
        for (uint32_t stage : {0u, 1u, 2u, 7u})
            p.States.push_back({RSK_FILTER(stage), as.TextureFilter});
        // Point filtering on the depth map stages: a blend of neighbouring depths would be a depth
        // that no surface has, and the shadow test would compare against it at edges.
        for (uint32_t stage = 3; stage <= 6; stage++)
            p.States.push_back({RSK_FILTER(stage), ArenaFilterPoint});
        p.States.push_back({RSK_COLORWRITE, 1});
        // With a virtual GUI size the separate GUI pass was added above, so 2D drawing is switched
        // off here; otherwise "MAIN" does it itself.
        p.Draw2D = GUIVirtualSize.Flag != 0 ? 0 : 1;
        p.Enabled = true;
        p.FromPipe = true;
    }
    {
        // Has to use the same view, world and projection as the picking passes and "MAIN", or the
        // shared visible list would miss instances those passes should draw.
        TScenePass& p = passes.emplace_back();
        p.Name = "PIPE";
        p.DepthFormat = D3DFMT_D24S8;
        p.View = &SceneInfo.View, p.World = &SceneInfo.World, p.Projection = &SceneInfo.Projection;
        p.Constants = {proj, world};
    }
    return passes;
}

// Height over width, so 1920 by 1080 gives 0.5625. The lower limit of 1 avoids a division by zero
// while the screen size is not set.
float ArenaScreenAspect()
{
    const float w = static_cast<float>(std::max(RenderSettings.ScreenWidth, 1));
    const float h = static_cast<float>(std::max(RenderSettings.ScreenHeight, 1));
    return h / w;
}

// Copies the values into the scene's constants; without a scene the values are dropped, not kept
// for later.
void ArenaSetSceneVec4(uint8_t kind, int32_t reg, const char* name, float x, float y, float z, float w)
{
    if (T3D_Scene* scene = ArenaScene())
        scene->Constants.SetVec4(kind, reg, name, x, y, z, w, ARENA_SHADER_GROUPS);
}

// A packed colour as the constants take it: blue, green, red (red from bits
// 16..23), and w.
TVec4 ArenaColorValue(uint32_t rgb, bool normalise, float w)
{
    T3D_Color c = ColorFromRGB(rgb);
    if (normalise)
        c = NormalizeColor(c);
    return TVec4{c.b, c.g, c.r, w};
}

void ArenaSetSceneColor(int32_t reg, const char* name, const TVec4& value)
{
    ArenaSetSceneVec4(CONSTANT_PIXEL, reg, name, value.x, value.y, value.z, value.w);
}

// Pitch is applied before yaw, the reverse of the view rotation's order. Called with both angles
// negated it is therefore the inverse of that rotation and turns a view direction back into a
// world one.
TVec3 ArenaTurnByAngles(const TVec3& v, float pitch, float yaw)
{
    TMatrix4 x, y, m;
    MatrixRotationX(x, pitch);
    MatrixRotationY(y, yaw);
    MatrixMultiply(x, y, m);
    TVec3 out;
    Vec3TransformCoord(v, m, out);
    return out;
}

void ArenaUpdateLight()
{
    TSceneInfo& s = SceneInfo;
    const double h = static_cast<double>(s.LightHeight) * M_PI / 180.0;
    const double r = static_cast<double>(s.LightRotate) * M_PI / 180.0;
    // LightHeight is measured down from straight up. A height of 60 and a rotation of 0 give (866,
    // 500, 0); the length of 1000 is lost in the normalising below, so only the direction counts.
    const TVec3 l{static_cast<float>(1000.0 * std::sin(h) * std::cos(r)), static_cast<float>(1000.0 * std::cos(h)),
                  static_cast<float>(1000.0 * std::sin(h) * std::sin(r))};
    Vec3Normalize(l, s.LightPosition);
    Vec3Scale(s.LightPosition, ArenaSunDistance, s.LightPosition);
    // Still a world position here; ArenaUpdateShadowCascades replaces it with the one in view
    // space, and UpdateArenaCamera runs that step after each light change.
    s.LightInView = s.LightPosition;
    s.LightNear = Vec3Length(s.LightPosition) - ArenaSunDepthMargin;
    s.LightFar = s.LightNear + 2 * ArenaSunDepthMargin;
    MatrixLookAt(s.LightView, s.LightPosition, TVec3{0, 0, 0}, TVec3{0, 1, 0});
    MatrixPerspectiveFov(s.LightProjection, ArenaSunFieldOfView, 1, s.LightNear, s.LightFar);
}

// The free camera's zoom: how far the pivot may move toward the scene
// before it reaches the plane through the target.
float ArenaFreeCameraZoomStep(const TMatrix4& rotation, const TVec3& pan)
{
    TSceneInfo& s = SceneInfo;
    TMatrix4 translation, m;
    TVec3 target;
    // Target_pos holds the pivot negated: adding it moves the pivot to the origin, so (0, -1, 0)
    // stands for a pivot at height 1.
    Vec3Add(s.Target_pos, pan, target);
    MatrixTranslationVec(translation, target);
    MatrixMultiply(translation, rotation, m);
    TVec3 a, b, c;
    Vec3TransformCoord(TVec3{0, 1, 0}, m, a);
    Vec3TransformCoord(TVec3{0, 1, 1}, m, b);
    Vec3TransformCoord(TVec3{1, 1, 0}, m, c);
    TVec3 hit;
    float d = 5;
    if (TrianglePlaneIntersectRay(a, b, c, s.RayOrigin, TVec3{0, 0, 1}, hit)) {
        TVec3 step;
        Vec3Sub(hit, s.RayOrigin, step);
        d = Vec3Length(step);
    }
    return std::min(d, 30.0f) - 5;
}

void ArenaUpdateCamera()
{
    TSceneInfo& s = SceneInfo;
    if (s.FixCamera != 0) {
        // The fixed camera may pitch from about 57 to 15 degrees, given in radians. Pending pan is
        // dropped and the pivot held at height 1.
        s.Angle_X = std::clamp(s.Angle_X, -1.0f, -0.26f);
        s.PanX = 0;
        s.PanY = 0;
        s.Target_pos = TVec3{0, -1, 0};
    }
    TMatrix4 yaw, pitch, rotation;
    MatrixRotationY(yaw, s.Angle_Y);
    MatrixRotationX(pitch, s.Angle_X);
    MatrixMultiply(yaw, pitch, rotation);
    {
        TMatrix4 turn = rotation;
        turn.e[3] = turn.e[7] = turn.e[11] = 0;
        TVec3 sky;
        // World up as seen in view space, sent to the shaders as "v_Sky".
        Vec3TransformCoord(TVec3{0, 1, 0}, turn, sky);
        Vec3Normalize(sky, s.SkyVector);
    }
    // A Zoom of 120 gives a step of -0.2, which brings the camera closer in both modes.
    const float zoomStep = -static_cast<float>(s.Zoom) / 600.0f;
    if (s.FixCamera == 0) {
        TVec3 pan;
        // A trial move first, to measure how far the moved pivot is from the plane. The real move
        // below then carries the pivot that distance d further along the view axis while Distance
        // grows by d, so the eye ends where pan and zoom alone would put it and the next turn goes
        // around a point on the plane.
        ArenaPanVector(static_cast<float>(s.PanX), static_cast<float>(s.PanY), zoomStep, pan);
        const float d = ArenaFreeCameraZoomStep(rotation, pan);
        ArenaPanVector(static_cast<float>(s.PanX), static_cast<float>(s.PanY), zoomStep - d, pan);
        Vec3Add(s.Target_pos, pan, s.Target_pos);
        s.Distance += d;
    } else {
        s.Distance = std::clamp(s.Distance + zoomStep, 0.0f, 10.0f);
        s.Target_pos = TVec3{0, -1, 0};
    }

    TMatrix4 translation, back;
    MatrixTranslationVec(translation, s.Target_pos);
    MatrixTranslation(back, 0, 0, s.Distance);
    // The order counts: the pivot goes to the origin, the scene turns around it, and only then is
    // it pushed away by Distance.
    MatrixMultiply(translation, rotation, s.View);
    MatrixMultiply(s.View, back, s.View);

    s.RayOrigin = TVec3{0, 0, -5};
    // World adds another 5 units of depth, hence Distance + 5: with the fixed camera's Distance of
    // 0 to 10, the eye is 5 to 15 units from the pivot.
    TVec3 eye = ArenaTurnByAngles(TVec3{0, 0, -s.Distance - 5}, -s.Angle_X, -s.Angle_Y);
    Vec3Sub(eye, s.Target_pos, s.CameraPos);
    // Pan and zoom are steps gathered since the last update; left standing, they would be applied
    // again by the next one.
    s.PanX = 0;
    s.PanY = 0;
    s.Zoom = 0;
    MatrixInverse(s.InverseView, s.View);
    // Objects with this flag are placed again on each camera update, after View and InverseView
    // hold the new values. Those without an instance are skipped.
    for (int32_t i = 0; i < static_cast<int32_t>(s.Objects.size()); i++)
        if (s.Objects[static_cast<size_t>(i)].OffsetIgnoration != 0 && s.Objects[static_cast<size_t>(i)].Instance >= 0)
            PlaceArenaObject(i);

    // How far the ground (y = -3) reaches in view: the cascades end there.
    TMatrix4 viewProjection, inverse;
    // World comes after View because it is no object transform but the camera's fixed look-at from
    // z = -5, set in InitArenaDefaults.
    MatrixMultiply(s.View, s.World, viewProjection);
    MatrixMultiply(viewProjection, s.Projection, viewProjection);
    MatrixInverse(inverse, viewProjection);
    static constexpr TVec2 Corners[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    TVec3 nearPoints[4], farPoints[4];
    for (int i = 0; i < 4; i++)
        ScreenToRay(Corners[i], inverse, nearPoints[i], s.NearPlane, s.FarPlane, farPoints[i]);
    // Starts below any real depth so that the first ground hit replaces it. One corner that misses
    // the ground is enough to bring the result to the limit of 130, as later corners can only
    // raise it and the clamp cuts it back.
    float far = -1e30f;
    for (int i = 0; i < 4; i++) {
        TVec3 dir, cross;
        Vec3Sub(farPoints[i], nearPoints[i], dir);
        if (PlaneIntersectSegment(nearPoints[i], dir, cross, 0, 1, 0, -ArenaGroundLevel))
            far = std::max(far, PointPlaneDistance(nearPoints[0], nearPoints[1], nearPoints[2], cross));
        else
            far = ArenaCascadeFarLimit;
    }
    far = std::clamp(far, ArenaCascadeFarMinimum, ArenaCascadeFarLimit);

    const float n = s.NearPlane;
    s.Cascades[0].Near = n;
    for (int i = 1; i <= 3; i++) {
        const float part = static_cast<float>(i) / 3.0f;
        // The mean of a logarithmic and an even split, which gives the near cascades finer shadows
        // without making the first one tiny. With a near plane of 0.1 and far at 100, the first
        // two cascades end at 17.15 and 38.3.
        const float split = 0.5f * n * std::pow(far / n, part) + 0.5f * (far - n) * part;
        s.Cascades[i - 1].Far = split;
        // Neighbouring cascades share their border, so no depth between them is left without a
        // shadow map.
        if (i < 3)
            s.Cascades[i].Near = split;
    }
    // The loop above does not touch the fourth end, which InitArenaDefaults sets to 130.
    ArenaSetSceneVec4(CONSTANT_PIXEL, 11, "d_Cascades", s.Cascades[0].Far, s.Cascades[1].Far, s.Cascades[2].Far,
                      s.Cascades[3].Far);
    // "MAIN" reads the second cascade only at eye depths past the first
    // one's end, the third past the second's: a close view (a speaker, the
    // camp's tent) whose meshes all end nearer leaves them undrawn.
    for (int i = 1; i < 3; i++)
        if (T3D_RenderPass* depth = ArenaPass(ArenaDepthPassNames[i])) {
            depth->ReaderName = "MAIN";
            depth->ReadBeyond = s.Cascades[i - 1].Far;
        }
    const float aspect = ArenaScreenAspect();
    for (int i = 0; i < 3; i++) {
        TArenaCascade& c = s.Cascades[i];
        TMatrix4 projection;
        // The camera's own frustum cut down to this cascade's slice; BuildShadowMatrix fits the
        // shadow map to it.
        MatrixPerspectiveFov(projection, ArenaFieldOfView, aspect, c.Near, c.Far);
        MatrixMultiply(s.View, s.World, c.ViewProjection);
        MatrixMultiply(c.ViewProjection, projection, c.ViewProjection);
    }
}

void ArenaUpdateShadowCascades()
{
    TSceneInfo& s = SceneInfo;
    // Needs the View of this update, so it must follow ArenaUpdateCamera.
    Vec3TransformCoord(s.LightPosition, s.View, s.LightInView);
    TMatrix4 lightViewProjection;
    MatrixMultiply(s.LightView, s.LightProjection, lightViewProjection);
    static const char* const CascadeNames[3] = {"Cascad1_XYdZ", "Cascad2_XYdZ", "Cascad3_XYdZ"};
    const float blur = static_cast<float>(s.ShadowBlur);
    float reach = 0;
    for (int i = 0; i < 3; i++) {
        TArenaCascade& c = s.Cascades[i];
        TMatrix4 crop;
        float w = 1, h = 1;
        BuildShadowMatrix(c.ViewProjection, lightViewProjection, c.Near, c.Far, crop, w, h);
        MatrixMultiply(s.LightProjection, crop, c.DepthProjection);
        TMatrix4 texture;
        // Starts with the inverse view, so the finished matrix takes view space positions, not
        // world ones, to the shadow map.
        MatrixMultiply(s.InverseView, lightViewProjection, texture);
        MatrixMultiply(texture, crop, texture);
        BuildShadowTextureMatrix(texture, static_cast<float>(ArenaSettings.ShadowMapSize), c.TextureMatrix);
        // With a blur of 20, k is 0.003, and a w of 0.5 makes the offset 0.006 of the map. A zero
        // width or height gives no offset instead of a division by zero.
        const float k = blur * 0.00015f;
        // Does not fall below 0.05: a blur of 20 gives 0.1 for a larger side of 1, but 0.04 for
        // 0.4, which is raised.
        const float z = std::max(blur * std::max(w, h) / 200.0f, 0.05f);
        ArenaSetSceneVec4(CONSTANT_PIXEL, 12 + i, CascadeNames[i], w != 0 ? k / w : 0, h != 0 ? k / h : 0, z, 0);
        reach = std::max({reach, w != 0 ? std::fabs(k / w) : 0.0f, h != 0 ? std::fabs(k / h) : 0.0f});
    }
    // "MAIN" reads a ring of texels around each point's own in the
    // cascades: a change there reaches that far.
    if (T3D_RenderPass* main = ArenaPass("MAIN")) {
        main->SamplesDepthMaps = 1;
        // Turns the widest offset into texels, rounded up with one to spare: 0.006 on a map of
        // 2048 is 12.3, so 14. Capping the reach at 1 holds it to the map's size and keeps the
        // cast in range.
        main->SampleReach =
            static_cast<int32_t>(std::ceil(std::min(reach, 1.0f) * static_cast<float>(ArenaSettings.ShadowMapSize))) +
            1;
    }
    TVec3 v, unit;
    // Builds a plane facing away from the sun. As the sun is 500000 units off, 0.00026 of that
    // puts the plane about 130 units toward it, matching ArenaSunDepthMargin: a point at the
    // view's origin measures about 130, one that far toward the sun 0. The depth passes and "MAIN"
    // both take this constant, so their depths can be compared.
    Vec3Scale(s.LightInView, 0.00026f, v);
    Vec3Normalize(s.LightInView, unit);
    Vec3Scale(unit, -1, unit);
    ArenaSetSceneVec4(CONSTANT_VERTEX, 28, "LightP", unit.x, unit.y, unit.z, -Vec3Dot(unit, v));
    ArenaSetSceneVec4(CONSTANT_VERTEX, 10, "LightO", s.LightInView.x, s.LightInView.y, s.LightInView.z, 0);
}

// The vector constants follow the record after each update (the matrices are
// bound to the record itself).
void ArenaSetCameraConstants()
{
    const TSceneInfo& s = SceneInfo;
    ArenaSetSceneVec4(CONSTANT_VERTEX, 15, "v_Sky", s.SkyVector.x, s.SkyVector.y, s.SkyVector.z, 0);
    ArenaSetSceneVec4(CONSTANT_PIXEL, 29, "CameraPos", s.CameraPos.x, s.CameraPos.y, s.CameraPos.z, 1);
}

} // namespace

T3D_Scene* ArenaScene()
{
    return MainRender != nullptr ? MainRender->Scene_Find("ARENA") : nullptr;
}

// Null when the renderer, the scene or the pass is missing, so callers that may run before
// CreateArenaScene test the result.
T3D_RenderPass* ArenaPass(const std::string& name)
{
    T3D_Scene* scene = ArenaScene();
    return scene != nullptr ? scene->FindPass(name) : nullptr;
}

void SetArenaCascadesKeepObjects(bool keep)
{
    for (const char* name : ArenaDepthPassNames)
        if (T3D_RenderPass* depth = ArenaPass(name))
            depth->StaticGroups = keep ? ARENA_GROUP_SCENE_OBJECT : 0;
}

void InitArenaDefaults()
{
    // ArenaSettings keep what the start-up wrote into them.
    SceneInfo = TSceneInfo{};
    TSceneInfo& s = SceneInfo;
    const float ends[4][2] = {{0.1f, 15}, {15, 45}, {45, 130}, {130, 130}};
    for (int i = 0; i < 4; i++) {
        s.Cascades[i].Near = ends[i][0];
        s.Cascades[i].Far = ends[i][1];
    }
    s.RayOrigin = TVec3{0, 0, -5};
    s.View = IdentityMatrix;
    s.InverseView = IdentityMatrix;
    // Moves the scene 5 units away from the eye; ArenaUpdateCamera counts on this distance when it
    // works out CameraPos.
    MatrixLookAt(s.World, s.RayOrigin, TVec3{0, 0, 0}, TVec3{0, 1, 0});
    // Comes after the reset because it reads the near and far planes from the record.
    SetArenaProjection(0, 0);
}

void CreateArenaScene()
{
    if (MainRender == nullptr)
        return;
    const TArenaSettings& as = ArenaSettings;
    ArenaSceneIndex = MainRender->Scene_Add("ARENA");
    T3D_Scene& scene = *MainRender->Scene_Get(ArenaSceneIndex);

    const std::vector<TScenePass> passes = ArenaPasses(as);
    const std::vector<int32_t> indexes = AddScenePasses(scene, passes, ARENA_SHADER_GROUPS);
    for (size_t i = 0; i < passes.size(); i++)
        if (passes[i].Name == "MAIN")
            ArenaMainPass = indexes[i];
    SetArenaCascadesKeepObjects(true);

    TSceneInfo& s = SceneInfo;
    scene.Constants.Add(CONSTANT_VERTEX, 11, "Inv_Camera", s.InverseView.e, ARENA_SHADER_GROUPS);
    // "Camera" and "Shadow1" share vertex register 16. The depth passes list the first and "MAIN"
    // the second, so the names keep them apart.
    scene.Constants.Add(CONSTANT_VERTEX, 16, "Camera", s.View.e, ARENA_SHADER_GROUPS);
    static const char* const ShadowNames[3] = {"Shadow1", "Shadow2", "Shadow3"};
    for (int c = 0; c < 3; c++)
        scene.Constants.Add(CONSTANT_VERTEX, 16 + 4 * c, ShadowNames[c], s.Cascades[c].TextureMatrix.e,
                            ARENA_SHADER_GROUPS);
    ArenaSetCameraConstants();
    ArenaSetSceneVec4(CONSTANT_VERTEX, 10, "LightO", s.LightInView.x, s.LightInView.y, s.LightInView.z, 0);

    // The picking passes are drawn where the cursor reads them, when it does.
    for (const char* name : {"CP_INDEX", "CP_DIRECT"})
        scene.FindPass(name)->DrawnOnRead = 1;
    ArenaTargets.PickIndex = scene.FindPass("CP_INDEX")->TargetTexture;
    ArenaTargets.PickDirect = scene.FindPass("CP_DIRECT")->TargetTexture;
    ArenaTargets.PickXYZReadBack = MainRender->Texture_Create(TEXTURE_OFFSCREEN, as.PickingSize, as.PickingSize, 1,
                                                              D3DFMT_A16B16G16R16, D3DFMT_D24S8);
    ArenaTargets.PickNormalReadBack = MainRender->Texture_Create(TEXTURE_OFFSCREEN, as.PickingSize, as.PickingSize, 1,
                                                                 D3DFMT_A16B16G16R16, D3DFMT_D24S8);
    // Size and format equal those of the "CP_INDEX" target, since Direct3D 9 copies a render
    // target to memory only between matching surfaces.
    ArenaTargets.PickIndexReadBack = MainRender->Texture_Create(TEXTURE_OFFSCREEN, as.PickingSize, as.PickingSize, 1,
                                                                as.PickingFormat, D3DFMT_D24S8);
    ArenaTargets.PickDirectReadBack = MainRender->Texture_Create(TEXTURE_OFFSCREEN, as.PickingSize, as.PickingSize, 1,
                                                                 as.PickingFormat, D3DFMT_D24S8);
    for (int c = 0; c < 3; c++)
        scene.FindPass(ArenaDepthPassNames[c])->SetViewport(0, 0, as.ShadowMapSize, as.ShadowMapSize, "Proj");

    // PixelMatrix maps clip space to texture space: -1 to 1 becomes 0 to 1 with y flipped, plus
    // the half texel Direct3D 9 needs to hit texel centres. For a size of 512, h is about 0.50098,
    // and x = -1 lands on 0.00098.
    const float h = 0.5f + 0.5f / static_cast<float>(as.PixelMatrixSize);
    TMatrix4 scaling, translation;
    MatrixScaling(scaling, 0.5f, -0.5f, 1);
    MatrixTranslation(translation, h, h, 0);
    MatrixMultiply(scaling, translation, s.PixelMatrix);
}

void SetArenaViewport(int32_t width, int32_t height)
{
    T3D_Scene* scene = ArenaScene();
    if (scene == nullptr)
        return;
    const int32_t screenWidth = std::max(RenderSettings.ScreenWidth, 1);
    const int32_t screenHeight = std::max(RenderSettings.ScreenHeight, 1);
    // Centres the view: 1600 by 900 on a 1920 by 1080 screen runs from (160, 90) to (1760, 990).
    const int32_t left = (screenWidth - width) / 2;
    const int32_t top = (screenHeight - height) / 2;
    const TRect view{left, top, left + width, top + height};
    for (const char* name : {"MAIN", "PIPE"})
        if (T3D_RenderPass* p = scene->FindPass(name))
            p->SetViewport(view.Left, view.Top, view.Right, view.Bottom, "Proj");
    // 64-bit products: a large picking target times a screen coordinate
    // stays exact.
    const int64_t picking = ArenaSettings.PickingSize;
    // The square picking target stands for the whole screen, so x and y are scaled separately.
    // With a size of 1024 the view above becomes 85 to 938 both ways, and a cursor position scaled
    // the same way finds its texel.
    const TRect pick{static_cast<int32_t>(view.Left * picking / screenWidth),
                     static_cast<int32_t>(view.Top * picking / screenHeight),
                     static_cast<int32_t>(view.Right * picking / screenWidth),
                     static_cast<int32_t>(view.Bottom * picking / screenHeight)};
    for (const char* name : {"CP_INDEX", "CP_DIRECT"})
        if (T3D_RenderPass* p = scene->FindPass(name))
            p->SetViewport(pick.Left, pick.Top, pick.Right, pick.Bottom, "Proj");
    scene->SetPresentRects(view, TRect{0, 0, width, height});
}

void SetArenaProjection(int32_t dx, int32_t dy)
{
    TSceneInfo& s = SceneInfo;
    // Rebuilt from scratch on each call, so shifts do not add up and (0, 0) removes an earlier
    // one.
    MatrixPerspectiveFov(s.Projection, ArenaFieldOfView, ArenaScreenAspect(), s.NearPlane, s.FarPlane);
    if (dx == 0 && dy == 0)
        return;
    const float h = static_cast<float>(std::max(RenderSettings.ScreenHeight, 1));
    TMatrix4 shift;
    // Applied after the projection, the shift moves the picture equally at all depths. Both parts
    // are divided by the height: 108 at a height of 1080 moves it by 0.1 in clip space.
    MatrixTranslation(shift, static_cast<float>(dx) / h, static_cast<float>(dy) / h, 0);
    MatrixMultiply(s.Projection, shift, s.Projection);
}

void ArenaPanVector(float panX, float panY, float zoomStep, TVec3& out)
{
    const TSceneInfo& s = SceneInfo;
    TMatrix4 yaw;
    // Sideways pan is turned by yaw alone and stays level; vertical pan and zoom below follow the
    // camera's pitch too. The result is a world offset for Target_pos.
    MatrixRotationY(yaw, -s.Angle_Y);
    TVec3 x;
    Vec3TransformCoord(TVec3{panX, 0, 0}, yaw, x);
    const TVec3 yz = ArenaTurnByAngles(TVec3{0, panY, zoomStep}, -s.Angle_X, -s.Angle_Y);
    Vec3Add(x, yz, out);
}

void UpdateArenaCamera(bool cameraChanged, bool lightChanged)
{
    if (lightChanged)
        ArenaUpdateLight();
    if (cameraChanged)
        ArenaUpdateCamera();
    // A light change alone also gets here, as the shadow matrices depend on the sun as much as on
    // the view.
    if (cameraChanged || lightChanged)
        ArenaUpdateShadowCascades();
    ArenaSetCameraConstants();
    ArenaRedrawMain = 1;
    ArenaRedrawShadows = 1;
}

// Sends LightPosition as ArenaUpdateLight left it, so after moving the sun call this once
// UpdateArenaCamera has run. A SunPower of 20 gives 1.
void SetArenaSunPower()
{
    const TSceneInfo& s = SceneInfo;
    ArenaSetSceneVec4(CONSTANT_VERTEX, 9, "_LightL", s.LightPosition.x, s.LightPosition.y, s.LightPosition.z, 0);
    ArenaSetSceneVec4(CONSTANT_PIXEL, 3, "k_SunPower", static_cast<float>(s.SunPower) / 20.0f, 0, 0, 0);
}

void SetArenaColors()
{
    TSceneInfo& s = SceneInfo;
    ArenaSetSceneVec4(CONSTANT_PIXEL, 3, "k_SunPower", static_cast<float>(s.SunPower) / 20.0f, 0, 0, 0);
    if (s.Fog != 0) {
        // Chosen so that the term raised to four times FogDistance is 0.01: a distance of 25 gives
        // about 0.955, and 0.955 to the power of 100 is about 1 percent.
        s.FogTerm = static_cast<float>(std::pow(0.01, 1.0 / (4.0 * static_cast<double>(s.FogDistance))));
        ArenaSetSceneVec4(CONSTANT_PIXEL, 4, "k_FogInfo", s.FogTerm, s.FogStart, s.FogDistance, s.FogStrength);
        s.FogColorValue = ArenaColorValue(s.FogColor, false, 1);
        ArenaSetSceneColor(5, "color_Fog", s.FogColorValue);
    } else {
        // A term of 1 stays 1 whatever the power, and the strength is 0, so these values stand for
        // no fog.
        ArenaSetSceneVec4(CONSTANT_PIXEL, 4, "k_FogInfo", 1, 50, 100, 0);
        ArenaSetSceneVec4(CONSTANT_PIXEL, 5, "color_Fog", 1, 1, 1, 0);
    }
    s.LightColorValue = ArenaColorValue(s.LightColor, true, 1);
    s.ShadowColorValue = ArenaColorValue(s.ShadowColor, true, 1);
    // The strength travels in w as a fraction, so 50 percent becomes 0.5.
    s.ColorizeFogColorValue =
        ArenaColorValue(s.ColorizeFog_Color, true, static_cast<float>(s.ColorizeFog_Strength) / 100.0f);
    s.ColorizeColorValue = ArenaColorValue(s.Colorize_Color, true, static_cast<float>(s.Colorize_Strength) / 100.0f);
    ArenaSetSceneColor(6, "color_Light", s.LightColorValue);
    ArenaSetSceneColor(7, "color_Shadow", s.ShadowColorValue);
    ArenaSetSceneColor(19, "clr_Fog_str", s.ColorizeFogColorValue);
    ArenaSetSceneColor(20, "clr_All_str", s.ColorizeColorValue);

    if (T3D_RenderPass* main = ArenaPass("MAIN")) {
        const uint32_t b = s.BkgColor;
        // Swaps red and blue and keeps the other two bytes: 0x00112233 becomes 0x00332211, the
        // channel order a Direct3D clear colour has.
        const uint32_t color = (b & 0xFF00FF00u) | ((b & 0xFFu) << 16) | ((b >> 16) & 0xFFu);
        main->SetClear(RenderSettings.EarlyZ != 0 ? D3DCLEAR_TARGET : D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f);
    }
    for (const char* name : ArenaDepthPassNames)
        if (T3D_RenderPass* p = ArenaPass(name))
            p->SetExcludeMask(s.UseShadow != 0 ? ARENA_DEPTH_MASK_SHADOWS : ARENA_DEPTH_MASK_NO_SHADOWS);
    ArenaSetSceneVec4(CONSTANT_PIXEL, 9, "ks_AGSO", static_cast<float>(s.Ambient) / 100.0f,
                      static_cast<float>(s.Gamma) / 100.0f, static_cast<float>(s.SkyLight) / 100.0f,
                      static_cast<float>(s.Occlusion) / 100.0f);
    // Gamma is used twice, as a fraction above and as the exposure here: 100 gives 1 there and 4
    // here. This overwrites an earlier exposure, so a caller wanting its own must call
    // SetArenaExposure afterwards.
    SetArenaExposure(static_cast<float>(s.Gamma) / 25.0f);
}

void SetArenaExposure(float value)
{
    // Kept in the pass's own constants, not the scene's, so it is lost if "MAIN" does not exist
    // yet.
    if (T3D_RenderPass* main = ArenaPass("MAIN"))
        main->Constants.SetVec4(CONSTANT_PIXEL, 26, "Exposure", value, 0, 0, 0, ARENA_SHADER_GROUPS);
}
