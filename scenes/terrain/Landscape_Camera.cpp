/*
 * Turns the view settings in MapCamera and the numbers in LightSet into matrices and shader
 * constants for the map scene. UpdateMapShadowCascades builds the camera matrices, measures which
 * part of the terrain slab is in view, narrows the projection's depth to it and fits the sun's
 * projection to the same outline. UpdateMapLighting and SetMapTime then read the sky point and the
 * sun's view-space position that the camera update left behind, so they belong after it. The scene
 * constants are sent on each lighting call, while the materials of the placed instances are
 * rewritten when LightSet.Changed is raised.
 */
#include "scenes/terrain/Landscape_Camera.h"

#include <algorithm>
#include <cmath>

#include "model/scenario/ScenarioMap_Tables.h"
#include "model/tables/Global.h"
#include "model/world/World_Tables.h"
#include "render/QX9_Render_Constants.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Shadows.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/personage/PersonageRender.h"
#include "scenes/terrain/Landscape_Pipeline.h"

TLightSet LightSet;
TMapCamera MapCamera = {};

TIntArray LandChunkInstances;
TIntArray HillChunkInstances;
TIntArray WaterChunkInstances;
TIntArray FoliageInstances;
TIntArray TrunkInstances;
TIntArray GrassInstances;
std::vector<TIntArray> BuildingInstances;
std::vector<TIntArray> ObjectInstances;

namespace {

int64_t MapTimeMs = 0;

TVec3 Unproject(const TMatrix4& inverse, float x, float y, float z)
{
    TVec4 p;
    Vec4Transform(TVec4{x, y, z, 1}, inverse, p);
    // A w of 0 is a point at infinity; its coordinates come back undivided instead of turning into
    // infinities.
    if (p.w == 0)
        return TVec3{p.x, p.y, p.z};
    return TVec3{p.x / p.w, p.y / p.w, p.z / p.w};
}

// Signed distance of points from a plane (a point on it and its unit normal).
struct TPlane {
    TVec3 Point;
    TVec3 Normal;
    float Distance(const TVec3& p) const
    {
        TVec3 d;
        Vec3Sub(p, Point, d);
        return Vec3Dot(d, Normal);
    }
};

// The view-projection of the camera: Camera first, then LookMatrix, then
// Projection.
TMatrix4 CameraViewProjection()
{
    TMatrix4 m;
    // Vectors are multiplied from the left, so the first factor acts first. The second product
    // overwrites its own left operand, so MatrixMultiply has to allow an output that is also an
    // input.
    MatrixMultiply(MapCamera.Camera, MapCamera.LookMatrix, m);
    MatrixMultiply(m, MapCamera.Projection, m);
    return m;
}

void SetSceneVec4(uint8_t kind, int32_t reg, const char* name, float x, float y, float z, float w)
{
    if (T3D_Scene* scene = MapScene())
        scene->Constants.SetVec4(kind, reg, name, x, y, z, w, MAP_SHADER_GROUPS);
}

// A packed 0xRRGGBB colour as the scene's colour constants carry it: blue,
// green, red, then w.
TVec4 SceneColor(const T3D_Color& c, float w)
{
    return TVec4{c.b, c.g, c.r, w};
}

TVec4 NormalizedColor(uint32_t rgb, float w)
{
    return SceneColor(NormalizeColor(ColorFromRGB(rgb)), w);
}

// The first four factors go to k_AGSO and the last two to k_NormalGloss. An instance below 0 marks
// a removed entry and is skipped, as is one without a mesh.
void SetMaterial(T3D_Scene& scene, int32_t instance, const float factors[6])
{
    T3D_SceneMesh* mesh = instance >= 0 ? scene.GetMesh(instance) : nullptr;
    if (mesh == nullptr)
        return;
    mesh->Constants.SetVec4(0, 0, "k_AGSO", factors[0], factors[1], factors[2], factors[3], MAP_SHADER_GROUPS);
    mesh->Constants.SetVec4(0, 8, "k_NormalGloss", factors[4], factors[5], 0, 0, MAP_SHADER_GROUPS);
}

// Chunk and plant tables are numbered by chunk from 1.
void SetTableMaterials(T3D_Scene& scene, const TIntArray& table, const float factors[6])
{
    // Starting at 1 skips the unused entry 0 and also copes with an empty table.
    for (size_t k = 1; k < table.size(); k++)
        SetMaterial(scene, table[k], factors);
}

// An army model's material from its model settings, scaled by the light's
// army factors (the third taken as it stands).
void SetModelMaterial(T3D_Scene& scene, int32_t instance, const TModelSettings& m)
{
    T3D_SceneMesh* mesh = instance >= 0 ? scene.GetMesh(instance) : nullptr;
    if (mesh == nullptr)
        return;
    // Settings are percentages and the factors are plain multipliers: an Ambient of 80 with a
    // factor of 1.5 gives 80 * 1.5 / 100 = 1.2.
    const float* a = LightSet.ArmyFactors;
    mesh->Constants.SetVec4(0, 0, "k_AGSO", static_cast<float>(m.Ambient) * a[0] / 100,
                            static_cast<float>(m.Gamma) * a[1] / 100, a[2],
                            static_cast<float>(m.Occlusion) * a[3] / 100, MAP_SHADER_GROUPS);
    mesh->Constants.SetVec4(0, 8, "k_NormalGloss", static_cast<float>(m.Normal) * a[4] / 100,
                            static_cast<float>(m.Specular) * a[5] / 100, 0, 0, MAP_SHADER_GROUPS);
    const float energy = static_cast<float>(m.SpecularSRE) / 100;
    mesh->Constants.SetVec4(0, 10, "k_SREnergy", energy, 0, 0, 0, MAP_SHADER_GROUPS);
    const T3D_Color colour = NormalizeColor(
        T3D_Color{m.ColorizationColor[0], m.ColorizationColor[1], m.ColorizationColor[2], m.ColorizationColor[3]});
    mesh->Constants.SetVec4(0, 21, "clr_str", colour.b, colour.g, colour.r,
                            static_cast<float>(m.ColorizationStrength) / 100, MAP_SHADER_GROUPS);
}

// The shown army models and the equipment on their hard points.
void SetArmyMaterials(T3D_Scene& scene)
{
    for (int32_t a = FirstArmy; a <= ArmyCount; a++) {
        // ArmyRenders is sized separately from ArmyCount, so each number is checked against the
        // vector before use. Hidden models are passed over.
        if (a < 0 || static_cast<size_t>(a) >= ArmyRenders.size() || ArmyRenders[static_cast<size_t>(a)].Visible == 0)
            continue;
        const TPersRenderAnimationData& render = ArmyRenders[static_cast<size_t>(a)].Render;
        // UnitTypes is indexed on both sides of zero, from -UnitTypeMax to UnitTypeMax, so a
        // negative unit type is valid here.
        if (render.UnitType < -UnitTypeMax || render.UnitType > UnitTypeMax)
            continue;
        SetModelMaterial(scene, render.Instance, UnitTypes[render.UnitType].ModelSettings);
        for (const TWeaponData* slot :
             {&render.Right, &render.Left, &render.Back, &render.Shield, &render.Horse, &render.Head})
            if (slot->Instance >= 0 && slot->Item > 0 && slot->Item <= ItemMax)
                SetModelMaterial(scene, slot->Instance, ItemTable[slot->Item].Model);
    }
}

} // namespace

bool CrossHeightLevel(const TVec3& a, const TVec3& b, float y, TVec3& out)
{
    // A point exactly at y counts as not below it. A segment from y upwards therefore has no
    // crossing, while one from y downwards crosses at its first end, with f = 0.
    if ((a.y < y) == (b.y < y) || a.y == b.y)
        return false;
    // The share of the way from a to b: with a.y = 10, b.y = -10 and y = 5 it is 5 / 20 = 0.25,
    // and the result's height is 10 - 20 * 0.25 = 5.
    const float f = std::fabs((a.y - y) / (b.y - a.y));
    out = TVec3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
    return true;
}

// Casts a ray through each corner from the near to the far plane, cuts it at the lowest and
// highest terrain heights and keeps the range of depths found. With outline, the edges of the near
// and far rectangles are cut as well, which supplies points where a corner ray passes above the
// ground without reaching it.
bool MeasureVisibleGround(const TMatrix4& viewProjection, const TVec2 corners[4], float nearDistance, bool outline,
                          TVisibleGround& result)
{
    TMatrix4 inverse;
    MatrixInverse(inverse, viewProjection);
    TVec3 nearPoints[4], farPoints[4];
    for (int i = 0; i < 4; i++) {
        // Device depth 0 lies on the near plane and 1 on the far plane.
        nearPoints[i] = Unproject(inverse, corners[i].x, corners[i].y, 0);
        farPoints[i] = Unproject(inverse, corners[i].x, corners[i].y, 1);
    }
    TPlane plane{nearPoints[0], {0, 1, 0}};
    {
        TVec3 a, b, n;
        Vec3Sub(nearPoints[1], nearPoints[0], a);
        Vec3Sub(nearPoints[2], nearPoints[0], b);
        Vec3Cross(a, b, n);
        Vec3Normalize(n, plane.Normal);
        // The cross product's direction depends on the order in which the corners run. Turning it
        // towards the far points makes depths grow away from the viewer for either order.
        if (plane.Distance(farPoints[0]) < 0)
            Vec3Scale(plane.Normal, -1, plane.Normal);
    }

    const float low = TerrainHeightMin;
    const float high = TerrainHeightMax;
    const float size = static_cast<float>(MapInit.MapSizeMinus1);
    float slabNear = 1000000.0f, slabFar = 0;
    // The bits of k choose a corner of the slab: 1 for x, 2 for height, 4 for z. For k = 5 that is
    // (size, low, size).
    for (int k = 0; k < 8; k++) {
        const TVec3 corner{(k & 1) != 0 ? size : 0, (k & 2) != 0 ? high : low, (k & 4) != 0 ? size : 0};
        const float d = plane.Distance(corner);
        slabNear = std::min(slabNear, d);
        slabFar = std::max(slabFar, d);
    }
    // The part of the slab behind the near plane does not count.
    slabNear = std::max(slabNear, 0.0f);

    // Each collected point with the near-plane point it is pulled back to.
    struct TPoint {
        TVec3 Point;
        TVec3 From;
    };
    // At most 28 entries arise: each of the four corners adds one near point and up to two cuts on
    // each of three segments.
    TPoint points[48];
    int count = 0;
    float nearest = 1000000.0f, farthest = -1000000.0f;
    bool found = false;
    // The depth range takes in each point, even one for which the array would have no room.
    auto take = [&](const TVec3& p, const TVec3& from) {
        const float d = plane.Distance(p);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        found = true;
        if (count < 48)
            points[count++] = {p, from};
    };
    auto cut = [&](const TVec3& a, const TVec3& b, const TVec3& from) {
        TVec3 p;
        if (CrossHeightLevel(a, b, low, p))
            take(p, from);
        if (CrossHeightLevel(a, b, high, p))
            take(p, from);
    };
    bool cornerInside = false;
    for (int i = 0; i < 4; i++) {
        const int next = (i + 1) % 4;
        // A near corner inside the slab means that the ground's range begins at the viewer, so the
        // near end is later set to the slab's own near distance instead of the first cut.
        if (nearPoints[i].y >= low && nearPoints[i].y <= high) {
            cornerInside = true;
            found = true;
            if (count < 48)
                points[count++] = {nearPoints[i], nearPoints[i]};
        }
        cut(nearPoints[i], farPoints[i], nearPoints[i]);
        if (outline) {
            cut(nearPoints[i], nearPoints[next], nearPoints[i]);
            cut(farPoints[i], farPoints[next], nearPoints[i]);
        }
    }
    result = TVisibleGround{};
    if (!found) {
        // Nothing of the ground in view: the slab's own range.
        result.Near = slabNear + nearDistance;
        result.Far = slabFar + nearDistance;
        return false;
    }
    // The rays may meet the two heights outside the map's square, so both ends are held within the
    // slab's depths. The last test keeps Far from falling below Near when the view misses the
    // square.
    if (cornerInside || nearest < slabNear)
        nearest = slabNear;
    if (farthest > slabFar)
        farthest = slabFar;
    if (farthest < nearest)
        farthest = nearest;
    result.Near = nearest + nearDistance;
    result.Far = farthest + nearDistance;
    if (outline) {
        // The outline holds 16 points although more may be collected; since they are stored corner
        // by corner, the last corners lose theirs first.
        for (int i = 0; i < count && result.OutlineCount < 16; i++) {
            TVec3 p = points[i].Point;
            const float d = plane.Distance(p) + nearDistance;
            const float from = plane.Distance(points[i].From) + nearDistance;
            // A point beyond the far end slides back along the line to its near point. With from =
            // 100, d = 500 and Far = 300 the step is scaled by 200 / 400 = 0.5. Requiring d > from
            // keeps the divisor positive and leaves the near corners, whose two points are equal,
            // untouched.
            if (d > result.Far && d > from) {
                TVec3 step;
                Vec3Sub(p, points[i].From, step);
                Vec3Scale(step, (result.Far - from) / (d - from), step);
                Vec3Add(points[i].From, step, p);
            }
            result.Outline[result.OutlineCount++] = p;
        }
    }
    return true;
}

// The order matters: the camera matrices come first, then a provisional projection, whose inverse
// is needed to measure the ground, then the fitted projection and last the sun's matrices, which
// are built from the measured outline.
void UpdateMapShadowCascades(bool topView)
{
    TMapCamera& cam = MapCamera;
    cam.Target = TVec3{-cam.ViewOffset.x, -cam.ViewOffset.y, -cam.ViewOffset.z};
    cam.Eye = TVec3{0, cam.Distance, 0};

    TMatrix4 translation, yaw, pitch;
    // The world is moved so that the point looked at becomes the origin, then turned and tilted
    // beneath an eye that stays on the vertical axis. A Pitch of pi/2 gives a tilt of 0, the view
    // straight down.
    MatrixTranslationVec(translation, cam.ViewOffset);
    MatrixRotationY(yaw, cam.Yaw);
    MatrixRotationX(pitch, static_cast<float>(M_PI) / 2 - cam.Pitch);
    MatrixMultiply(translation, yaw, cam.Camera);
    MatrixMultiply(cam.Camera, pitch, cam.Camera);
    Vec3TransformCoord(TVec3{0, 1000000.0f, 0}, cam.Camera, cam.SkyPoint);
    MatrixInverse(cam.InverseCamera, cam.Camera);
    MatrixLookAt(cam.LookMatrix, cam.Eye, TVec3{0, 0, 0}, TVec3{0, 1, 0});

    const float n = static_cast<float>(MapInit.MapSizeMinus1);
    // A size of 0 is raised to 1 so that the divisions below stay finite.
    const float screenW = static_cast<float>(std::max(cam.ScreenWidth, 1));
    const float screenH = static_cast<float>(std::max(cam.ScreenHeight, 1));
    // Height over width, the reverse of the customary ratio: 1920 by 1080 gives 0.5625.
    const float aspect = screenH / screenW;
    const float zNear = 1;
    // A generous range that serves for measuring and is normally replaced below. A map size of
    // 1024 seen from 3000 gives a far plane at 4024.
    const float zFar = cam.Distance <= 2000 ? 2000 : n + cam.Distance;
    MatrixPerspectiveFov(cam.Projection, cam.FieldOfView, aspect, zNear, zFar);

    // The view may cover less than the screen. A view 960 wide on a screen of 1920 has its corners
    // at -0.5 and 0.5.
    const float w = static_cast<float>(cam.ViewWidth) / screenW;
    const float h = static_cast<float>(cam.ViewHeight) / screenH;
    const TVec2 screenCorners[4] = {{-w, h}, {w, h}, {w, -h}, {-w, -h}};
    TVisibleGround ground;
    MeasureVisibleGround(CameraViewProjection(), screenCorners, zNear, true, ground);
    // With fewer than four points the remaining entries of VisibleOutline keep their earlier
    // values.
    for (int i = 0; i < 4 && i < ground.OutlineCount; i++) {
        cam.VisibleOutline[3 * i] = ground.Outline[i].x;
        cam.VisibleOutline[3 * i + 1] = ground.Outline[i].y;
        cam.VisibleOutline[3 * i + 2] = ground.Outline[i].z;
    }
    // Far is at least Near, so the extra unit keeps a very narrow view's range deep enough for the
    // refit below, even over flat ground seen from straight above.
    if (cam.FieldOfView < 0.01f)
        ground.Far += 1;
    cam.NearPlane = ground.Near;
    cam.FarPlane = ground.Far;
    // A range without depth would give a degenerate matrix, so the provisional projection stays,
    // although NearPlane and FarPlane already hold the measured values.
    if (cam.FarPlane - cam.NearPlane > 0.0001f)
        MatrixPerspectiveFov(cam.Projection, cam.FieldOfView, aspect, cam.NearPlane, cam.FarPlane);

    // The sun's view of the ground.
    Vec3TransformCoord(cam.LightPosition, cam.Camera, cam.LightInView);
    TVec3 toTarget;
    Vec3Sub(cam.LightPosition, cam.Target, toTarget);
    const float d = Vec3Length(toTarget);
    // The sun's depth range is 4000 units centred on the target: at a distance of 2,000,000 it
    // runs from 1,998,000 to 2,002,000.
    const float lightNear = d - 2000;
    const float lightFar = lightNear + 4000;
    // Fewer than two outline points (or a sun on the target) fit nothing:
    // the shadow matrices keep their last values.
    if (ground.OutlineCount < 2 || lightNear <= 0)
        return;
    TMatrix4 lightView, lightProjection;
    // Leaving here also keeps CascadeXY and LightPlane and sends neither constant.
    if (MatrixLookAt(lightView, cam.LightPosition, cam.Target, TVec3{0, 1, 0}) != S_OK)
        return;
    // At so small an angle the rays are almost parallel; 2,000,000 units away the view is about
    // 628 units wide.
    MatrixPerspectiveFov(lightProjection, 0.00031415926f, 1, lightNear, lightFar);

    TLightFitPoints fit;
    for (int i = 0; i < ground.OutlineCount && fit.Count < LIGHT_FIT_MAX_POINTS; i++)
        fit.Points[++fit.Count] = ground.Outline[i];
    TMatrix4 light;
    MatrixMultiply(lightView, lightProjection, light);
    TVec2 k1, k2, k3, k4;
    FitLightFrustum(fit, light, k1, k2, k3, k4);
    TMatrix4 crop;
    float width = 1, height = 1;
    BuildLightMatrix(k1, k2, k3, k4, crop, width, height);

    // The corners are in the device coordinates of the uncropped light matrix, so the depth is
    // measured with that matrix and the crop is applied afterwards.
    const TVec2 lightCorners[4] = {k1, k4, k3, k2};
    TVisibleGround lit;
    MeasureVisibleGround(light, lightCorners, lightNear, false, lit);
    if (lit.Far - lit.Near > 0.0001f)
        MatrixPerspectiveFov(lightProjection, 0.00031415926f, 1, lit.Near, lit.Far);
    MatrixMultiply(lightProjection, crop, lightProjection);
    cam.LightView = lightView;
    cam.LightProjection = lightProjection;

    TMatrix4 shadow;
    MatrixMultiply(cam.LightView, cam.LightProjection, shadow);
    // The map's shaders hand view-space positions to the shadow lookup.
    if (!topView)
        MatrixMultiply(cam.InverseCamera, shadow, shadow);
    BuildShadowTextureMatrix(shadow, static_cast<float>(RenderSettings.ShadowMapSize), cam.Shadow);

    // The radius is divided by the size of the crop, so a tighter fit gets a larger step across
    // the shadow map. A softness of 1 gives r = 0.005; an extent of 0 gives a step of 0.
    const float r = 0.0049f * LightSet.ShadowSoftness + 0.0001f;
    cam.CascadeXY = TVec4{height != 0 ? r / height : 0, width != 0 ? r / width : 0, 0.5f, 0};
    SetSceneVec4(0, 12, "Cascad1_XY", cam.CascadeXY.x, cam.CascadeXY.y, cam.CascadeXY.z, cam.CascadeXY.w);

    TVec3 t, v, p, unit;
    Vec3TransformCoord(cam.Target, cam.Camera, t);
    Vec3Sub(t, cam.LightInView, v);
    const float length = Vec3Length(v);
    if (length > 0) {
        // Moves from the target 4000 units back towards the sun, in view space. The plane through
        // that point faces along the light, so LightP yields the depth along the ray from there,
        // 4000 at the target itself.
        Vec3Scale(v, (lightFar - lightNear) / length, p);
        Vec3Sub(t, p, p);
        Vec3Normalize(v, unit);
        cam.LightPlane = TVec4{unit.x, unit.y, unit.z, -Vec3Dot(unit, p)};
        SetSceneVec4(1, 28, "LightP", cam.LightPlane.x, cam.LightPlane.y, cam.LightPlane.z, cam.LightPlane.w);
    }
}

// Stores the time beside the current sky point without sending anything to the scene; a later
// camera update does not refresh the copy in TimeSky.
void SetMapTime(int64_t milliseconds)
{
    MapTimeMs = milliseconds;
    MapCamera.TimeSky =
        TVec4{static_cast<float>(milliseconds), MapCamera.SkyPoint.x, MapCamera.SkyPoint.y, MapCamera.SkyPoint.z};
}

float MapFogEnd()
{
    // A length of 0 makes the fog whole at its start.
    if (!(LightSet.Fog[3] > 0))
        return 0;
    // A start of 500 and a length of 1500 give 2000. A negative length counts as 0, and the end
    // does not fall below 0.
    return std::max(LightSet.Fog[1] + std::max(LightSet.Fog[2], 0.0f), 0.0f);
}

void UpdateMapLighting()
{
    const TMapCamera& cam = MapCamera;
    // The time is the moving instances' own constant ("v_Time", "k_Time").
    SetSceneVec4(1, 8, "_vView", 0, cam.Distance, 0, 0);
    SetSceneVec4(1, 9, "LightL", cam.LightPosition.x, cam.LightPosition.y, cam.LightPosition.z, 0);
    SetSceneVec4(1, 10, "LightO", cam.LightInView.x, cam.LightInView.y, cam.LightInView.z, 0);
    SetSceneVec4(1, 15, "v_Sky", cam.SkyPoint.x, cam.SkyPoint.y, cam.SkyPoint.z, 0);
    SetSceneVec4(0, 3, "k_SunPower", LightSet.SunPower, 0, 0, 0);
    const TVec4 light = NormalizedColor(LightSet.LightColor, 1);
    SetSceneVec4(0, 6, "color_Light", light.x, light.y, light.z, light.w);
    const TVec4 shadow = NormalizedColor(LightSet.ShadowColor, 1);
    SetSceneVec4(0, 7, "color_Shadow", shadow.x, shadow.y, shadow.z, shadow.w);
    const float f1 = LightSet.Fog[1], f2 = LightSet.Fog[2], f3 = LightSet.Fog[3];
    // The first value is the share left after each unit of depth, chosen so that 0.01 remains
    // after f2 units: a length of 1000 gives about 0.9954. A length of 0 would divide by zero and
    // sends 0.
    SetSceneVec4(0, 4, "k_FogInfo", f2 != 0 ? std::pow(0.01f, 1.0f / f2) : 0.0f, f1, f2, f3);
    // The fog colour is the one colour here that is sent without NormalizeColor.
    const TVec4 fog = SceneColor(ColorFromRGB(LightSet.FogColor), 1);
    SetSceneVec4(0, 5, "color_Fog", fog.x, fog.y, fog.z, fog.w);
    const TVec4 fogTint = NormalizedColor(LightSet.FogTintColor, LightSet.FogTintStrength);
    SetSceneVec4(0, 19, "clr_Fog_str", fogTint.x, fogTint.y, fogTint.z, fogTint.w);
    const TVec4 tint = NormalizedColor(LightSet.TintColor, LightSet.TintStrength);
    SetSceneVec4(0, 20, "clr_All_str", tint.x, tint.y, tint.z, tint.w);
    SetSceneVec4(0, 9, "ks_AGSO", LightSet.Specular[2], LightSet.Specular[1], LightSet.Specular[3],
                 LightSet.Specular[4]);

    // The walk over all instances is the costly part and is needed only after a blend. Instances
    // placed later get their factors from this function once the flag is raised again.
    if (LightSet.Changed == 0)
        return;
    if (T3D_Scene* scene = MapScene()) {
        for (const TIntArray* table : {&LandChunkInstances, &HillChunkInstances, &WaterChunkInstances})
            SetTableMaterials(*scene, *table, LightSet.TerrainFactors);
        for (const std::vector<TIntArray>* lists : {&BuildingInstances, &ObjectInstances})
            for (const TIntArray& parts : *lists)
                for (int32_t instance : parts)
                    SetMaterial(*scene, instance, LightSet.ModelFactors);
        for (const TIntArray* table : {&FoliageInstances, &TrunkInstances, &GrassInstances})
            SetTableMaterials(*scene, *table, LightSet.PlantFactors);
        SetArmyMaterials(*scene);
    }
    LightSet.Changed = 0;
}
