// Rounded shapes of the personage figures: closed lofts through elliptic
// rings, each ring riding on a bone of its own, so that a trunk bends
// between its spine bones and a limb stays whole at its joints. Capsules
// (tapered limbs with round ends), ellipsoids (heads, hands, pauldrons) and
// domes (helmets, hats) are lofts too. Normals are smooth; faces are wound
// as the boxes were (counter-clockwise on the screen seen from outside), and
// a face whose corners fall together at a pole is left out.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/artgen/landscape/ArtLandShapes.h"
#include "tools/artgen/personages/ArtPersSkeleton.h"

namespace ArtPers {

// A ring of a loft: its centre, two unit half-axis directions and their
// radii (zero radii make a pole), and the bone it rides on.
struct TRing {
    TVec3 Centre;
    TVec3 Side, Front;
    float RSide, RFront;
    int32_t Bone;
};

// A vertex of a grid of faces.
struct TGridVertex {
    TVec3 Position, Normal;
    float U, V;
    int32_t Bone;
};

// The faces over a grid of vertices (rows of the given number of columns).
// Outside sees each face's corners counter-clockwise, so their turn points
// against the corners' normals.
inline void Grid(ArtLand::TShape& s, const std::vector<TGridVertex>& grid, size_t columns)
{
    using ArtLand::Add;
    using ArtLand::CrossOf;
    using ArtLand::DotOf;
    using ArtLand::Sub;
    if (columns < 2 || grid.size() < 2 * columns)
        return;
    const size_t first = s.Vertices.size();
    for (const TGridVertex& g : grid) {
        const uint16_t index = s.Put(g.Position, g.Normal, g.U, g.V);
        s.Vertices[index].BoneIndex[0] = static_cast<uint8_t>(g.Bone);
        s.Vertices[index].Weight[0] = 1;
    }
    auto face = [&](size_t a, size_t b, size_t c) {
        const TGridVertex &ga = grid[a], &gb = grid[b], &gc = grid[c];
        const TVec3 turn = CrossOf(Sub(gb.Position, ga.Position), Sub(gc.Position, ga.Position));
        if (DotOf(turn, turn) < 1e-14f)
            return; // the corners meet at a pole
        std::array<size_t, 3> corners = {a, b, c};
        if (DotOf(turn, Add(Add(ga.Normal, gb.Normal), gc.Normal)) > 0)
            std::swap(corners[1], corners[2]);
        // On a thin shape a corner's normal can lean past the face's; the
        // face starts at a corner that agrees with it, as the renderer reads
        // a face's side from its first corner.
        const TVec3 inward = CrossOf(Sub(grid[corners[1]].Position, grid[corners[0]].Position),
                                     Sub(grid[corners[2]].Position, grid[corners[0]].Position));
        for (int32_t turnBy = 0; turnBy < 3 && DotOf(inward, grid[corners[0]].Normal) >= 0; turnBy++)
            std::rotate(corners.begin(), corners.begin() + 1, corners.end());
        for (size_t i : corners)
            s.Indices.push_back(static_cast<uint16_t>(first + i));
    };
    const size_t rows = grid.size() / columns;
    for (size_t k = 0; k + 1 < rows; k++)
        for (size_t i = 0; i + 1 < columns; i++) {
            const size_t a = k * columns + i;
            face(a, a + 1, a + columns + 1);
            face(a, a + columns + 1, a + columns);
        }
}

// A closed loft through the rings (the first and last usually poles) with
// sides corners per ring, textured with the region: u around, v along.
inline void Loft(ArtLand::TShape& s, const std::vector<TRing>& rings, int32_t sides, const ArtLand::TRegion& r)
{
    using ArtLand::Add;
    using ArtLand::CrossOf;
    using ArtLand::DotOf;
    using ArtLand::Sub;
    using ArtLand::Times;
    using ArtLand::Unit;
    const size_t n = rings.size();
    if (n < 2 || sides < 3)
        return;
    const TVec3 axis = Unit(Sub(rings.back().Centre, rings.front().Centre));
    auto at = [&](size_t k, float theta) {
        const TRing& g = rings[k];
        return Add(g.Centre, Add(Times(g.Side, g.RSide * std::cos(theta)), Times(g.Front, g.RFront * std::sin(theta))));
    };
    std::vector<TGridVertex> grid;
    for (size_t k = 0; k < n; k++) {
        const TRing& g = rings[k];
        const bool pole = g.RSide <= 0 && g.RFront <= 0;
        for (int32_t i = 0; i <= sides; i++) {
            const float theta = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
            const TVec3 p = at(k, theta);
            TVec3 normal;
            if (pole) {
                normal = k == 0 ? Times(axis, -1) : k == n - 1 ? axis : Unit(Sub(at(k + 1, theta), p));
            } else {
                const TVec3 around =
                    Add(Times(g.Side, -g.RSide * std::sin(theta)), Times(g.Front, g.RFront * std::cos(theta)));
                const TVec3 along = Sub(at(std::min(k + 1, n - 1), theta), at(k == 0 ? 0 : k - 1, theta));
                normal = CrossOf(around, along);
                const TVec3 radial = Sub(p, g.Centre);
                if (DotOf(normal, normal) < 1e-14f)
                    normal = radial;
                if (DotOf(normal, radial) < 0)
                    normal = Times(normal, -1);
                normal = Unit(normal);
            }
            grid.push_back({p, normal, r.U0 + (r.U1 - r.U0) * static_cast<float>(i) / static_cast<float>(sides),
                            r.V0 + (r.V1 - r.V0) * static_cast<float>(k) / static_cast<float>(n - 1), g.Bone});
        }
    }
    Grid(s, grid, static_cast<size_t>(sides) + 1);
}

// Two unit directions across an axis: the first as near x as the axis
// allows, the second completing them.
inline void AcrossOf(const TVec3& axis, TVec3& side, TVec3& front)
{
    const TVec3 reference = std::fabs(axis.z) < 0.9f ? TVec3{0, 0, 1} : TVec3{0, 1, 0};
    side = ArtLand::Unit(ArtLand::CrossOf(reference, axis));
    front = ArtLand::Unit(ArtLand::CrossOf(axis, side));
}

// A capsule from a (radius ra) to b (radius rb) with round ends, swelling
// a little (bulge) a third of the way down like a calf or an upper arm;
// flat squeezes its depth against its width, ends shortens the round ends
// (a cloak's hem is nearly square).
inline void Capsule(ArtLand::TShape& s, int32_t bone, const TVec3& a, const TVec3& b, float ra, float rb,
                    const ArtLand::TRegion& r, float flat = 1.0f, float bulge = 1.0f, int32_t sides = 8,
                    float ends = 1.0f)
{
    using ArtLand::Add;
    using ArtLand::Lerp;
    using ArtLand::Times;
    const TVec3 axis = ArtLand::Unit(ArtLand::Sub(b, a));
    TVec3 side, front;
    AcrossOf(axis, side, front);
    std::vector<TRing> rings;
    auto ring = [&](const TVec3& c, float radius) { rings.push_back({c, side, front, radius, radius * flat, bone}); };
    const float caps[] = {0.0f, 0.5f, 0.87f};
    for (float c : caps)
        ring(Add(a, Times(axis, -ends * ra * std::sqrt(1 - c * c))), ra * c);
    ring(a, ra);
    if (bulge != 1.0f)
        ring(Lerp(a, b, 0.35f), std::max(ra, rb) * bulge);
    ring(b, rb);
    for (auto c = std::rbegin(caps); c != std::rend(caps); ++c)
        ring(Add(b, Times(axis, ends * rb * std::sqrt(1 - *c * *c))), rb * *c);
    Loft(s, rings, sides, r);
}

// An ellipsoid about its centre (half sizes along x, y and z), its poles
// up and down.
inline void Ellipsoid(ArtLand::TShape& s, int32_t bone, const TVec3& c, float rx, float ry, float rz,
                      const ArtLand::TRegion& r, int32_t sides = 10, int32_t stacks = 6)
{
    std::vector<TRing> rings;
    for (int32_t k = 0; k <= stacks; k++) {
        const float phi = -1.5707963f + 3.1415927f * static_cast<float>(k) / static_cast<float>(stacks);
        const float across = k == 0 || k == stacks ? 0.0f : std::cos(phi);
        rings.push_back({{c.x, c.y + ry * std::sin(phi), c.z}, {1, 0, 0}, {0, 0, 1}, rx * across, rz * across, bone});
    }
    Loft(s, rings, sides, r);
}

// A dome over a flat base at the given centre (a helmet's bowl, a hat's
// crown): half sizes across x and z, its height up.
inline void Dome(ArtLand::TShape& s, int32_t bone, const TVec3& base, float rx, float height, float rz,
                 const ArtLand::TRegion& r, int32_t sides = 10, int32_t stacks = 4)
{
    std::vector<TRing> rings;
    rings.push_back({base, {1, 0, 0}, {0, 0, 1}, 0, 0, bone});
    for (int32_t k = 0; k <= stacks; k++) {
        const float phi = 1.5707963f * static_cast<float>(k) / static_cast<float>(stacks);
        const float across = k == stacks ? 0.0f : std::cos(phi);
        rings.push_back(
            {{base.x, base.y + height * std::sin(phi), base.z}, {1, 0, 0}, {0, 0, 1}, rx * across, rz * across, bone});
    }
    Loft(s, rings, sides, r);
}

// A patch of an ellipsoid's front (-z) a little proud of it: a face, seen
// flat from the front so that the picture of a face in the region keeps its
// proportions on any head. lon is the patch's half width, top and bottom its
// latitudes (radians); the region's middle is straight ahead.
inline void FrontPatch(ArtLand::TShape& s, int32_t bone, const TVec3& c, float rx, float ry, float rz, float lon,
                       float top, float bottom, const ArtLand::TRegion& r)
{
    // The widest face a region shows and its latitudes: a narrower patch
    // shows the middle of the same picture.
    constexpr float FullLon = 1.05f, FullTop = 0.62f, FullBottom = -0.80f;
    constexpr int32_t Across = 6, Down = 5;
    std::vector<TGridVertex> grid;
    for (int32_t k = 0; k <= Down; k++) {
        const float lat = top + (bottom - top) * static_cast<float>(k) / Down;
        for (int32_t i = 0; i <= Across; i++) {
            const float a = -lon + 2 * lon * static_cast<float>(i) / Across;
            const TVec3 d = {std::sin(a) * std::cos(lat), std::sin(lat), -std::cos(a) * std::cos(lat)};
            const TVec3 p = {c.x + 1.02f * rx * d.x, c.y + 1.02f * ry * d.y, c.z + 1.02f * rz * d.z};
            const TVec3 normal = ArtLand::Unit({d.x / rx, d.y / ry, d.z / rz});
            const float u = 0.5f + d.x / (2 * std::sin(FullLon));
            const float v = (std::sin(FullTop) - d.y) / (std::sin(FullTop) - std::sin(FullBottom));
            grid.push_back({p, normal, r.U0 + (r.U1 - r.U0) * std::clamp(u, 0.0f, 1.0f),
                            r.V0 + (r.V1 - r.V0) * std::clamp(v, 0.0f, 1.0f), bone});
        }
    }
    Grid(s, grid, Across + 1);
}

} // namespace ArtPers
