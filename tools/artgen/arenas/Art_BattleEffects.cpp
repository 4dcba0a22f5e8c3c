// The spell effects' meshes and textures for the "Effects" folder: a flame of
// crossed sheets that turns, a glowing ring on the ground and a cluster of
// rising motes, each a one-bone skinned mesh whose clip the battle plays
// ("spin" turns, "still" holds). Flames are orange on black and motes green
// on black: drawn additively, the black vanishes and the colour glows.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tools/NullRender.h"
#include "tools/artgen/canvas/ArtCanvas.h"
#include "tools/artgen/canvas/ArtOutput.h"
#include "tools/artgen/landscape/ArtLandShapes.h"

using namespace ArtLand;
using namespace ArtShapes;

namespace {

constexpr float EffectPi = 3.14159265f;

// Every vertex follows the one bone.
void BindToRoot(TShape& s)
{
    for (T3D_Vertex& v : s.Vertices) {
        v.BoneIndex[0] = 0;
        v.Weight[0] = 1;
    }
}

// A one-bone skeleton with a clip: a whole turn about the upright axis in
// the given seconds, or a still pose.
T3D_Skin EffectSkin(const std::string& clip, float seconds, bool turns)
{
    T3D_Skin skin;
    T3D_Bone root;
    root.Name = "fx_root";
    root.NodeName = "Effect";
    T3D_Track track;
    constexpr int32_t keys = 8;
    for (int32_t k = 0; k <= keys; k++) {
        TMatrix4 key;
        if (turns)
            MatrixRotationY(key, 2 * EffectPi * static_cast<float>(k) / keys);
        else
            key = IdentityMatrix;
        track.Times.push_back(seconds * static_cast<float>(k) / keys);
        track.Keys.push_back(key);
    }
    root.Tracks.push_back(track);
    skin.Bones = {root};
    skin.Clips.push_back({clip, static_cast<int32_t>(std::lround(seconds * 1000))});
    return skin;
}

// Sheets standing crossed about the upright axis, width w and height h.
TShape CrossedSheets(int32_t count, float w, float h, float base)
{
    TShape s;
    for (int32_t i = 0; i < count; i++) {
        const float a = EffectPi * static_cast<float>(i) / static_cast<float>(count);
        const float c = std::cos(a) * w / 2, n = std::sin(a) * w / 2;
        const TVec3 p0{-c, base, -n}, p1{c, base, n}, p2{c, base + h, n}, p3{-c, base + h, -n};
        const TVec3 inside = Add(Times(Add(p0, p2), 0.5f), {-n, 0, c});
        s.Quad(p0, p1, p2, p3, Once(TRegion{}), inside);
    }
    BindToRoot(s);
    return s;
}

// A flat square lying on the ground, its texture a ring.
TShape GroundSquare(float size)
{
    TShape s;
    const float r = size / 2, y = 0.03f;
    s.Quad({-r, y, r}, {r, y, r}, {r, y, -r}, {-r, y, -r}, Once(TRegion{}), {0, -1, 0});
    BindToRoot(s);
    return s;
}

// Small crossed sheets at three heights around the middle.
TShape Motes()
{
    TShape s;
    const TVec3 places[] = {{0.35f, 0.6f, 0}, {-0.25f, 1.1f, 0.25f}, {-0.1f, 1.6f, -0.3f}};
    for (const TVec3& at : places)
        s.Append(CrossedSheets(2, 0.35f, 0.35f, 0), at.x, at.z, 0, at.y);
    return s;
}

// A flame: a bright core fading to the edges and the top, on black.
TArtCanvas FlamePicture(TArtColour core, TArtColour edge)
{
    TArtCanvas c(64, 128, ArtRGB(0xFF000000));
    c.PaintRect(0, 0, 64, 128, [&](float x, float y) {
        const float u = (x - 32) / 32, v = 1 - y / 128; // v: 0 bottom, 1 top
        const float width = 0.9f * (1 - v * v);
        const float d = std::fabs(u) / std::max(width, 0.01f);
        if (d >= 1)
            return ArtRGB(0xFF000000);
        const float heat = (1 - d) * (1 - 0.7f * v);
        return ShadeColour(MixColour(edge, core, heat), heat * 1.4f);
    });
    return c;
}

// A ring of light on black.
TArtCanvas RingPicture(TArtColour colour)
{
    TArtCanvas c(128, 128, ArtRGB(0xFF000000));
    c.PaintRect(0, 0, 128, 128, [&](float x, float y) {
        const float d = std::sqrt((x - 64) * (x - 64) + (y - 64) * (y - 64)) / 64;
        const float band = std::max(0.0f, 1 - std::fabs(d - 0.75f) / 0.15f);
        return ShadeColour(colour, band);
    });
    return c;
}

// A round mote of light on black.
TArtCanvas MotePicture(TArtColour colour)
{
    TArtCanvas c(64, 64, ArtRGB(0xFF000000));
    c.PaintRect(0, 0, 64, 64, [&](float x, float y) {
        const float d = std::sqrt((x - 32) * (x - 32) + (y - 32) * (y - 32)) / 32;
        return ShadeColour(colour, std::max(0.0f, 1 - d * d));
    });
    return c;
}

} // namespace

void GenerateBattleEffectArt(TArtOutput& out)
{
    const std::unique_ptr<T3D_Render> render = MakeNullRender();
    const std::string folder = "Effects\\";
    const T3D_Skin flameTurn = EffectSkin("spin", 1.2f, true), moteTurn = EffectSkin("spin", 2.0f, true);
    const T3D_Skin still = EffectSkin("still", 1.0f, false);
    out.WriteMeshFile(folder + "Fx_Flame.D3D",
                      {MakeRecord(*render, "flame", MESH_SKINNED, CrossedSheets(4, 1.3f, 2.4f, 0), {}, &flameTurn)});
    out.WriteMeshFile(folder + "Fx_Ring.D3D",
                      {MakeRecord(*render, "ring", MESH_SKINNED, GroundSquare(2.2f), {}, &still)});
    out.WriteMeshFile(folder + "Fx_Motes.D3D",
                      {MakeRecord(*render, "motes", MESH_SKINNED, Motes(), {}, &moteTurn)});
    out.Write(folder + "Fx_Fire.tga", FlamePicture(ArtRGB(0xFFFFE080), ArtRGB(0xFFE03000)).TGA());
    out.Write(folder + "Fx_FireRing.tga", RingPicture(ArtRGB(0xFFFF8020)).TGA());
    out.Write(folder + "Fx_Heal.tga", FlamePicture(ArtRGB(0xFFD0FFD0), ArtRGB(0xFF20C040)).TGA());
    out.Write(folder + "Fx_HealRing.tga", RingPicture(ArtRGB(0xFF40FF60)).TGA());
    out.Write(folder + "Fx_Mote.tga", MotePicture(ArtRGB(0xFF80FF90)).TGA());
    out.Write(folder + "Fx_Scorch.tga", RingPicture(ArtRGB(0xFF402010)).TGA());
}
