// The personage gear: weapons, shields and quivers as one-bone skinned
// meshes in the frame of the hard point that carries them (the grip at the
// origin, the weapon pointing along -z), and a horse of rounded parts with
// its own skeleton and clips. All share one atlas of materials.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/artgen/personages/ArtPersFigures.h"

namespace ArtPers {

// The value of a cell is its place in a grid of four columns, row by row: GearRegion turns it into
// a rectangle for the meshes and PaintGear turns a pixel back into it for the picture, so the
// order may change as long as both are made again. The sixteen values fill the four rows; a
// seventeenth would need a larger grid in both functions.
enum TGearCell {
    gcSteel,
    gcIron,
    gcWood,
    gcPaleWood,
    gcLeather,
    gcRed,
    gcBlue,
    gcBrass,
    gcHorse,
    gcMane,
    gcString,
    gcFeather,
    gcWhite,
    gcEmber,
    gcGreen,
    gcCloth,
    GearCellCount
};

inline TRegion GearRegion(TGearCell cell)
{
    // Column is the remainder and row the quotient by four: gcMane is 9, so it lies in column 1,
    // row 2.
    const int32_t c = static_cast<int32_t>(cell);
    return ArtLand::AtlasCell(c % 4, c / 4, 4, 1e6f, 0.02f);
}

// A closed box of the gear atlas on a bone (0 for weapons).
inline void GearBox(TShape& s, float x0, float x1, float y0, float y1, float z0, float z1, TGearCell cell,
                    int32_t bone = 0)
{
    // Marks where this box begins, so that the loop below binds its own corners and leaves the
    // vertices of earlier parts on their bones.
    const size_t first = s.Vertices.size();
    const TRegion r = GearRegion(cell);
    const TVec3 inside = {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
    s.Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, r, inside);
    s.Quad({x1, y0, z1}, {x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, r, inside);
    s.Quad({x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, r, inside);
    s.Quad({x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, r, inside);
    s.Quad({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, r, inside);
    s.Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}, r, inside);
    // The whole weight goes to one bone, so a box moves rigidly. The index is stored in a byte, so
    // a bone number must stay below 256.
    for (size_t v = first; v < s.Vertices.size(); v++) {
        s.Vertices[v].BoneIndex[0] = static_cast<uint8_t>(bone);
        s.Vertices[v].Weight[0] = 1;
    }
}

// Appends a part turned by a rotation (degrees, as Rotation) and moved.
inline void AppendTurned(TShape& s, const TShape& part, float rx, float ry, float rz, const TVec3& move)
{
    // The matrix holds a turn and no translation, so it serves positions and normals alike; the
    // move is added to the positions by hand. The part turns about its own origin, not its centre.
    const TMatrix4 m = Rotation(rx, ry, rz);
    // Must be read before the vertices are appended, as it is what the part's indices are shifted
    // by: with 100 vertices present, index 3 becomes 103. Indices are 16 bits wide, which limits
    // the size of a shape. The part must not be the shape itself, since the loop appends to the
    // one while walking the other.
    const uint16_t base = static_cast<uint16_t>(s.Vertices.size());
    for (T3D_Vertex v : part.Vertices) {
        TVec3 p, n;
        Vec3TransformCoord(v.Position, m, p);
        Vec3TransformCoord(v.Normal, m, n);
        v.Position = {p.x + move.x, p.y + move.y, p.z + move.z};
        v.Normal = n;
        s.Vertices.push_back(v);
    }
    for (uint16_t i : part.Indices)
        s.Indices.push_back(static_cast<uint16_t>(base + i));
}

// A shaft along z from z0 to z1 (z0 > z1: the grip end first).
inline void Shaft(TShape& s, float z0, float z1, float r, TGearCell cell)
{
    // The ends change places here because GearBox takes the lower z first: the sword's grip, given
    // as 0.11 to -0.06, becomes a box from -0.06 to 0.11. r is half the side of a square section.
    GearBox(s, -r, r, -r, r, z1, z0, cell);
}

// Make is a plain function pointer without parameters, which is why MakeQuiver is listed through
// two small wrappers, one for each value of its flag.
struct TGearPiece {
    const char* FileName; // the item's "FileName"
    TShape (*Make)();
};

inline TShape MakeSword()
{
    TShape s;
    Shaft(s, 0.11f, -0.06f, 0.022f, gcLeather);
    GearBox(s, -0.035f, 0.035f, -0.035f, 0.035f, 0.11f, 0.16f, gcBrass);
    GearBox(s, -0.11f, 0.11f, -0.025f, 0.025f, -0.09f, -0.06f, gcBrass);
    GearBox(s, -0.03f, 0.03f, -0.008f, 0.008f, -0.80f, -0.09f, gcSteel);
    GearBox(s, -0.015f, 0.015f, -0.006f, 0.006f, -0.86f, -0.80f, gcSteel);
    return s;
}

// Built as the short sword is, but the grip is 0.30 long instead of 0.17, and the whole measures
// 1.51 from pommel to tip.
inline TShape MakeLongSword()
{
    TShape s;
    Shaft(s, 0.24f, -0.06f, 0.022f, gcLeather);
    GearBox(s, -0.035f, 0.035f, -0.035f, 0.035f, 0.24f, 0.29f, gcSteel);
    GearBox(s, -0.16f, 0.16f, -0.025f, 0.025f, -0.10f, -0.06f, gcSteel);
    GearBox(s, -0.035f, 0.035f, -0.009f, 0.009f, -1.15f, -0.10f, gcSteel);
    GearBox(s, -0.018f, 0.018f, -0.007f, 0.007f, -1.22f, -1.15f, gcSteel);
    return s;
}

inline TShape MakeDagger()
{
    TShape s;
    Shaft(s, 0.09f, -0.04f, 0.018f, gcLeather);
    GearBox(s, -0.06f, 0.06f, -0.018f, 0.018f, -0.06f, -0.04f, gcIron);
    GearBox(s, -0.018f, 0.018f, -0.006f, 0.006f, -0.38f, -0.06f, gcSteel);
    return s;
}

// The shaft ends at -0.62, inside the head that spans -0.66 to -0.50, so no gap shows between
// them. The edge is longer than the head behind it (0.28 against 0.16) and overlaps it by 0.03 in
// y.
inline TShape MakeAxe()
{
    TShape s;
    Shaft(s, 0.12f, -0.62f, 0.022f, gcWood);
    // The bearded head reaches forward (-y: ahead when the arm is raised).
    GearBox(s, -0.012f, 0.012f, -0.20f, 0.03f, -0.66f, -0.50f, gcSteel);
    GearBox(s, -0.012f, 0.012f, -0.23f, -0.17f, -0.72f, -0.44f, gcSteel);
    GearBox(s, -0.03f, 0.03f, 0.02f, 0.06f, -0.62f, -0.54f, gcIron);
    return s;
}

// Two thin plates crossing in the core make four flanges, each standing 0.03 out of it. They are
// 0.01 shorter than the core at either end, so that their end faces do not share a plane with its
// own.
inline TShape MakeMace()
{
    TShape s;
    Shaft(s, 0.12f, -0.52f, 0.02f, gcIron);
    GearBox(s, -0.06f, 0.06f, -0.06f, 0.06f, -0.66f, -0.50f, gcIron);
    GearBox(s, -0.09f, 0.09f, -0.015f, 0.015f, -0.65f, -0.51f, gcSteel);
    GearBox(s, -0.015f, 0.015f, -0.09f, 0.09f, -0.65f, -0.51f, gcSteel);
    return s;
}

inline TShape MakeSpear()
{
    TShape s;
    Shaft(s, 0.55f, -1.45f, 0.02f, gcPaleWood);
    GearBox(s, -0.045f, 0.045f, -0.008f, 0.008f, -1.65f, -1.45f, gcSteel);
    GearBox(s, -0.02f, 0.02f, -0.006f, 0.006f, -1.74f, -1.65f, gcSteel);
    return s;
}

// The iron collar from -2.95 to -2.85 covers the joint of shaft and blade at -2.9. With the butt
// 1.3 behind the hand, the pike is 4.45 long.
inline TShape MakePike()
{
    TShape s;
    Shaft(s, 1.3f, -2.9f, 0.022f, gcWood);
    GearBox(s, -0.03f, 0.03f, -0.008f, 0.008f, -3.15f, -2.9f, gcSteel);
    GearBox(s, -0.035f, 0.035f, -0.035f, 0.035f, -2.95f, -2.85f, gcIron);
    return s;
}

// The white bands are boxes around the red shaft, 0.005 thicker on each side; at an equal radius
// their faces would coincide with the shaft's and flicker.
inline TShape MakeLance()
{
    TShape s;
    Shaft(s, 1.0f, -2.5f, 0.035f, gcRed);
    Shaft(s, 0.8f, 0.5f, 0.04f, gcWhite);
    Shaft(s, -0.6f, -1.0f, 0.04f, gcWhite);
    Shaft(s, -1.6f, -2.0f, 0.04f, gcWhite);
    GearBox(s, -0.13f, 0.13f, -0.13f, 0.13f, -0.14f, -0.08f, gcSteel); // vamplate
    GearBox(s, -0.02f, 0.02f, -0.02f, 0.02f, -2.7f, -2.5f, gcSteel);
    return s;
}

inline TShape MakeBow()
{
    TShape s;
    // Held in the left hand, the bow upright in front of the archer: the
    // grip at the origin, the limbs bending back toward the string (+y).
    Shaft(s, 0.12f, -0.12f, 0.025f, gcLeather);
    // One limb, built from the origin along -z, serves for both halves of the bow.
    TShape limb;
    GearBox(limb, -0.018f, 0.018f, -0.015f, 0.015f, -0.42f, 0, gcWood);
    AppendTurned(s, limb, -14, 0, 0, {0, 0, -0.10f});
    // The extra half turn sends the limb to the +z end. The sines of -14 and 194 degrees are equal
    // and the cosines opposite, so both limbs lean to the same side in y. Each starts at 0.10,
    // within the grip, and ends near 0.10 + 0.42 x cos 14 = 0.51, where the string ends.
    AppendTurned(s, limb, 14 + 180, 0, 0, {0, 0, 0.10f});
    GearBox(s, -0.004f, 0.004f, 0.095f, 0.105f, -0.51f, 0.51f, gcString);
    return s;
}

inline TShape MakeCrossbow()
{
    TShape s;
    GearBox(s, -0.035f, 0.035f, -0.05f, 0.03f, -0.50f, 0.28f, gcWood);  // stock
    GearBox(s, -0.34f, 0.34f, -0.02f, 0.02f, -0.50f, -0.44f, gcSteel);  // prod
    GearBox(s, -0.31f, 0.31f, 0.0f, 0.008f, -0.36f, -0.35f, gcString);  // string, drawn
    GearBox(s, -0.025f, 0.025f, -0.10f, -0.05f, 0.0f, 0.08f, gcIron);   // trigger
    GearBox(s, -0.05f, 0.05f, -0.025f, 0.025f, -0.58f, -0.50f, gcIron); // stirrup
    return s;
}

inline TShape MakeStaff()
{
    TShape s;
    Shaft(s, 0.6f, -1.1f, 0.03f, gcWood);
    GearBox(s, -0.06f, 0.06f, -0.06f, 0.06f, -1.24f, -1.1f, gcPaleWood);
    GearBox(s, -0.035f, 0.035f, -0.035f, 0.035f, -1.30f, -1.24f, gcGreen);
    return s;
}

inline TShape MakeWand()
{
    TShape s;
    Shaft(s, 0.08f, -0.34f, 0.014f, gcIron);
    GearBox(s, -0.03f, 0.03f, -0.03f, 0.03f, -0.40f, -0.34f, gcEmber);
    return s;
}

// Shields stand in the xy plane, their face toward -z.
inline TShape MakeRoundShield()
{
    TShape s;
    // Four plates turned by 45 degrees approximate a disc: half a turn maps a plate onto itself,
    // so four turns cover the full circle. Half sizes 0.21 and 0.28 put every corner at radius
    // 0.35.
    TShape plate;
    GearBox(plate, -0.21f, 0.21f, -0.28f, 0.28f, -0.02f, 0.02f, gcBlue);
    for (float turn : {0.0f, 45.0f, 90.0f, 135.0f})
        AppendTurned(s, plate, 0, 0, turn, {0, 0, 0});
    GearBox(s, -0.06f, 0.06f, -0.06f, 0.06f, -0.05f, -0.02f, gcSteel); // boss
    GearBox(s, -0.03f, 0.03f, -0.10f, 0.10f, 0.02f, 0.06f, gcLeather); // strap
    return s;
}

inline TShape MakeKiteShield()
{
    TShape s;
    GearBox(s, -0.24f, 0.24f, -0.05f, 0.32f, -0.02f, 0.02f, gcRed);
    // A square standing on its corner forms the lower point. Its half diagonal is 0.17 x 1.414 =
    // 0.24, the half width of the upper plate, so the sides meet without a step; moved down by
    // 0.12, its tip reaches y = -0.36.
    TShape point;
    GearBox(point, -0.17f, 0.17f, -0.17f, 0.17f, -0.02f, 0.02f, gcRed);
    AppendTurned(s, point, 0, 0, 45, {0, -0.12f, 0});
    GearBox(s, -0.03f, 0.03f, -0.32f, 0.33f, -0.035f, -0.02f, gcWhite); // a pale
    GearBox(s, -0.25f, 0.25f, 0.16f, 0.22f, -0.035f, -0.02f, gcWhite);
    return s;
}

inline TShape MakePavise()
{
    TShape s;
    GearBox(s, -0.30f, 0.30f, -0.55f, 0.55f, -0.03f, 0.03f, gcGreen);
    // The layers on the face have different depths: the ridge reaches z = -0.06 and the brass edge
    // -0.045, so the ridge stays in front where the two cross.
    GearBox(s, -0.07f, 0.07f, -0.55f, 0.55f, -0.06f, -0.03f, gcWhite); // the ridge
    GearBox(s, -0.30f, 0.30f, 0.47f, 0.55f, -0.045f, -0.03f, gcBrass);
    return s;
}

// Quivers hang on the back, slanted, the open end over the right shoulder.
inline TShape MakeQuiver(bool bolts)
{
    // The quiver is built upright around the hard point and slanted as a whole at the end, so all
    // sizes below are along its own axes.
    TShape body;
    const float high = bolts ? 0.22f : 0.30f;
    GearBox(body, -0.06f, 0.06f, -0.32f, high, -0.05f, 0.07f, gcLeather);
    GearBox(body, -0.065f, 0.065f, high - 0.05f, high, -0.055f, 0.075f, gcBrass);
    for (int32_t i = 0; i < 3; i++) {
        const float x = -0.03f + 0.03f * static_cast<float>(i);
        GearBox(body, x - 0.008f, x + 0.008f, high, high + 0.10f, -0.01f, 0.03f, gcPaleWood);
        // Starts 0.06 above the rim. For bolts it ends level with the shaft, at 0.10; for arrows
        // the feathers go on to 0.16, past the shaft's end.
        GearBox(body, x - 0.018f, x + 0.018f, high + 0.06f, high + (bolts ? 0.10f : 0.16f), 0.005f, 0.015f,
                bolts ? gcIron : gcFeather);
    }
    TShape s;
    AppendTurned(s, body, 0, 0, -25, {0, 0, 0});
    return s;
}

inline TShape MakeArrowQuiver()
{
    return MakeQuiver(false);
}
inline TShape MakeBoltCase()
{
    return MakeQuiver(true);
}

// The table is built at the first call and lives until the program ends, so the reference may be
// kept. The horse is absent because it has a skeleton and clips of its own.
inline const std::vector<TGearPiece>& GearPieces()
{
    static const std::vector<TGearPiece> pieces = {
        {"Spear_Militia", MakeSpear},
        {"Sword_Footman", MakeSword},
        {"Axe_Hand", MakeAxe},
        {"Pike_Ash", MakePike},
        {"Bow_Hunting", MakeBow},
        {"Crossbow_Lever", MakeCrossbow},
        {"Quiver_Arrows", MakeArrowQuiver},
        {"Quiver_Bolts", MakeBoltCase},
        {"Staff_Oak", MakeStaff},
        {"Lance_Painted", MakeLance},
        {"Mace_Rider", MakeMace},
        {"Dagger_Long", MakeDagger},
        {"Shield_Round", MakeRoundShield},
        {"Shield_Kite", MakeKiteShield},
        {"Shield_Pavise", MakePavise},
        {"Sword_Long", MakeLongSword},
        {"Wand_Embers", MakeWand},
    };
    return pieces;
}

// The one-bone skeleton of a rigid piece.
inline T3D_Skin RigidSkin(const std::string& name)
{
    // The bone has index 0, the one GearBox binds to by default, so a piece needs no further
    // binding. There are no clips.
    T3D_Skin skin;
    T3D_Bone bone;
    bone.Name = name + "_root";
    bone.NodeName = name;
    skin.Bones.push_back(bone);
    return skin;
}

// ---------------------------------------------------------------------------
// The horse: facing -z, its back at saddle height 1.45.

enum THorseBone : int32_t {
    // The order carries meaning: a parent comes before its children, each shin directly follows
    // its upper leg, and the front legs precede the hind ones. MakeHorse computes leg bones from
    // this, and HorseBones is indexed by it.
    hbRoot,
    hbBody,
    hbNeck,
    hbHead,
    hbLegFR,
    hbShinFR,
    hbLegFL,
    hbShinFL,
    hbLegBR,
    hbShinBR,
    hbLegBL,
    hbShinBL,
    hbTail,
    HorseBoneCount
};

// Joint is the place in the standing horse's model space, not relative to the parent; HorseLocal
// takes the difference. Parent is -1 for the root.
struct THorseBoneDef {
    const char* Name;
    int32_t Parent;
    TVec3 Joint;
};

inline const THorseBoneDef HorseBones[HorseBoneCount] = {
    {"Horse_Root", -1, {0, 0, 0}},
    {"Horse_Body", hbRoot, {0, 1.25f, 0}},
    {"Horse_Neck", hbBody, {0, 1.40f, -0.70f}},
    {"Horse_Head", hbNeck, {0, 1.95f, -0.95f}},
    {"Horse_LegFR", hbBody, {-0.17f, 1.05f, -0.62f}},
    {"Horse_ShinFR", hbLegFR, {-0.17f, 0.55f, -0.62f}},
    {"Horse_LegFL", hbBody, {0.17f, 1.05f, -0.62f}},
    {"Horse_ShinFL", hbLegFL, {0.17f, 0.55f, -0.62f}},
    {"Horse_LegBR", hbBody, {-0.17f, 1.05f, 0.62f}},
    {"Horse_ShinBR", hbLegBR, {-0.17f, 0.55f, 0.62f}},
    {"Horse_LegBL", hbBody, {0.17f, 1.05f, 0.62f}},
    {"Horse_ShinBL", hbLegBL, {0.17f, 0.55f, 0.62f}},
    {"Horse_Tail", hbBody, {0, 1.35f, 0.80f}},
};

inline TShape MakeHorse()
{
    TShape s;
    auto cell = [](TGearCell c) { return GearRegion(c); };
    // A ring across the body at depth z, riding on the body bone. The rings with zero radii at
    // either end are poles, which close the barrel.
    auto along = [](float z, float y, float rx, float ry) {
        return TRing{{0, y, z}, {1, 0, 0}, {0, 1, 0}, rx, ry, hbBody};
    };
    // A barrel of a body, the chest deeper than the croup.
    Loft(s,
         {along(0.88f, 1.22f, 0, 0), along(0.80f, 1.22f, 0.18f, 0.19f), along(0.55f, 1.22f, 0.235f, 0.235f),
          along(0.0f, 1.21f, 0.225f, 0.235f), along(-0.50f, 1.23f, 0.24f, 0.25f), along(-0.76f, 1.26f, 0.2f, 0.22f),
          along(-0.86f, 1.28f, 0, 0)},
         12, cell(gcHorse));
    // Centre and half height are chosen so that the top lies exactly at HorseSaddleTop (1.43 +
    // 0.07 = 1.50), the height from which AddGrip seats the rider. Both must follow that constant.
    Ellipsoid(s, hbBody, {0, HorseSaddleTop - 0.07f, 0}, 0.2f, 0.07f, 0.26f, cell(gcLeather), 10, 4); // saddle
    Ellipsoid(s, hbBody, {0, 1.30f, 0}, 0.25f, 0.16f, 0.22f, cell(gcCloth), 12, 5);                   // saddle cloth
    // The neck rising forward, the mane along its crest, the head bent down.
    Capsule(s, hbNeck, {0, 1.33f, -0.66f}, {0, 1.88f, -0.97f}, 0.11f, 0.085f, cell(gcHorse), 1.5f, 1.0f, 10);
    // Runs parallel to the neck, shifted by 0.09 up and 0.09 back, so a change to the neck's ends
    // must be repeated here.
    Capsule(s, hbNeck, {0, 1.42f, -0.57f}, {0, 1.97f, -0.88f}, 0.03f, 0.03f, cell(gcMane), 1.8f, 1.0f, 6);
    Capsule(s, hbHead, {0, 1.97f, -0.95f}, {0, 1.78f, -1.30f}, 0.095f, 0.07f, cell(gcHorse), 1.25f, 1.0f, 10);
    Ellipsoid(s, hbHead, {0, 1.85f, -1.16f}, 0.085f, 0.1f, 0.025f, cell(gcLeather), 10, 4); // bridle
    for (float side : {-1.0f, 1.0f}) {
        Capsule(s, hbHead, {side * 0.05f, 2.03f, -0.93f}, {side * 0.06f, 2.15f, -0.92f}, 0.026f, 0.008f, cell(gcHorse),
                0.6f, 1.0f, 6);                                                                          // ears
        Ellipsoid(s, hbHead, {side * 0.085f, 1.97f, -1.03f}, 0.016f, 0.018f, 0.02f, cell(gcIron), 6, 4); // eyes
    }
    Capsule(s, hbTail, {0, 1.35f, 0.84f}, {0, 0.85f, 0.96f}, 0.045f, 0.07f, cell(gcMane), 0.8f, 1.1f);
    for (int32_t leg = 0; leg < 4; leg++) {
        // Relies on the order of THorseBone: leg 2 gives hbLegFR + 4 = hbLegBR, and the shin is
        // the next value.
        const int32_t upper = hbLegFR + 2 * leg, lower = upper + 1;
        const TVec3 j = HorseBones[upper].Joint;
        const float thick = leg < 2 ? 0.075f : 0.09f; // the hind legs carry the haunches
        // The leg begins at 1.12, above its joint at 1.05 and inside the barrel, so that no gap
        // opens as it swings. At the knee both capsules end at 0.56 with nearly equal radii, and
        // their round ends cover the bend.
        Capsule(s, upper, {j.x, 1.12f, j.z}, {j.x, 0.56f, j.z}, thick, 0.05f, cell(gcHorse), 1.2f, 1.1f);
        Capsule(s, lower, {j.x, 0.56f, j.z}, {j.x, 0.12f, j.z}, 0.048f, 0.04f, cell(gcHorse), 1.1f);
        // The half height equals the height of the centre, so the hoof's underside rests on y = 0.
        Ellipsoid(s, lower, {j.x, 0.06f, j.z - 0.01f}, 0.055f, 0.06f, 0.065f, cell(gcIron), 8, 4); // hoof
    }
    return s;
}

inline TMatrix4 HorseLocal(int32_t b, const std::array<float, 3>& a)
{
    // A child is placed relative to its parent's joint: a shin gets (0, 0.55 - 1.05, 0), half a
    // unit down. The root keeps its own joint.
    TVec3 offset = HorseBones[b].Joint;
    if (HorseBones[b].Parent >= 0) {
        const TVec3& p = HorseBones[HorseBones[b].Parent].Joint;
        offset = {offset.x - p.x, offset.y - p.y, offset.z - p.z};
    }
    TMatrix4 t, out;
    MatrixTranslation(t, offset.x, offset.y, offset.z);
    // Translation times rotation turns the bone about its own joint; the other order would swing
    // the joint itself around the parent's.
    MatrixProduct(t, Rotation(a[0], a[1], a[2]), out);
    return out;
}

// "stand" swishes the tail, "relax" lowers the head to graze, "walk" steps
// the legs in diagonal pairs.
inline T3D_Skin HorseSkin()
{
    T3D_Skin skin;
    for (int32_t b = 0; b < HorseBoneCount; b++) {
        T3D_Bone bone;
        bone.Name = HorseBones[b].Name;
        bone.NodeName = bone.Name;
        bone.Parent = HorseBones[b].Parent;
        const TVec3& j = HorseBones[b].Joint;
        // With all angles zero the chained local matrices add up to the joint's position, which
        // this cancels, so the mesh stays as MakeHorse built it.
        MatrixTranslation(bone.InverseBind, -j.x, -j.y, -j.z);
        skin.Bones.push_back(bone);
    }
    struct TClip {
        const char* Name;
        int32_t Length;
    };
    // Each pass adds one track to every bone and one clip to the skin, so a bone's track and its
    // clip share the same index. That is why bones at rest get a track as well.
    for (const TClip& clip : {TClip{"stand", 2000}, TClip{"relax", 3000}, TClip{"walk", 1000}}) {
        const std::string name = clip.Name;
        std::vector<std::array<std::array<float, 3>, HorseBoneCount>> poses;
        // Quarter phases make the sine 0, 1, 0, -1, 0, so the extremes are keyed and the last pose
        // returns to the first for looping.
        const float phases[5] = {0, 0.25f, 0.5f, 0.75f, 1};
        for (float t : phases) {
            std::array<std::array<float, 3>, HorseBoneCount> a{};
            const float s = std::sin(6.2831853f * t);
            if (name == "stand") {
                a[hbTail] = {0, 25 * s, 0};
                a[hbHead] = {4 * s, 0, 0};
            } else if (name == "relax") {
                // The neck sways between -50 and -60 degrees. The head's angle below is constant,
                // so it gets no keys and its bend is held in the track's matrix.
                a[hbNeck] = {-55 - 5 * s, 0, 0};
                a[hbHead] = {-20, 0, 0};
                a[hbTail] = {0, 10 * s, 0};
            } else {
                a[hbLegFR] = {25 * s, 0, 0};
                a[hbLegBL] = {25 * s, 0, 0};
                a[hbLegFL] = {-25 * s, 0, 0};
                a[hbLegBR] = {-25 * s, 0, 0};
                // The shin's angle runs from 0 to -30 and never turns positive, so the knee bends
                // one way: with the leg at 25 it is -30, and with the leg at -25 it is straight.
                a[hbShinFR] = {-15 - 15 * s, 0, 0};
                a[hbShinBL] = {-15 - 15 * s, 0, 0};
                a[hbShinFL] = {-15 + 15 * s, 0, 0};
                a[hbShinBR] = {-15 + 15 * s, 0, 0};
                a[hbNeck] = {5 * s, 0, 0};
            }
            poses.push_back(a);
        }
        for (int32_t b = 0; b < HorseBoneCount; b++) {
            T3D_Track track;
            track.Matrix = HorseLocal(b, poses.front()[static_cast<size_t>(b)]);
            bool moves = false;
            // An exact comparison is enough, because an angle that does not depend on the sine is
            // computed identically at each phase.
            for (const auto& pose : poses)
                moves |= pose[static_cast<size_t>(b)] != poses.front()[static_cast<size_t>(b)];
            if (moves)
                for (size_t k = 0; k < poses.size(); k++) {
                    // Lengths are in milliseconds and key times in seconds: phase 0.25 of "relax"
                    // falls at 0.75.
                    track.Times.push_back(static_cast<float>(clip.Length) * phases[k] / 1000.0f);
                    track.Keys.push_back(HorseLocal(b, poses[k][static_cast<size_t>(b)]));
                }
            skin.Bones[static_cast<size_t>(b)].Tracks.push_back(track);
        }
        skin.Clips.push_back({name, clip.Length});
    }
    return skin;
}

// ---------------------------------------------------------------------------
// The gear atlas

inline void GearTexel(TGearCell cell, float u, float v, uint32_t size, TColour& colour, float& height, float& gloss)
{
    // The caller passes the middle of a texel, so u times size cuts back to its whole number and
    // each texel gets its own noise. The cell's number enters the seed, so materials do not share
    // a pattern.
    const float n = ArtLand::Hash01(static_cast<int32_t>(u * size), static_cast<int32_t>(v * size),
                                    static_cast<uint32_t>(cell) * 131u + 7u) -
                    0.5f;
    // About eight bands across v, made wavy by the inner sine, with values from -0.5 to 0.5.
    const float grain = std::sin(v * 50 + 3 * std::sin(u * 9)) * 0.5f;
    // Defaults for the cases that set nothing but a colour, such as the string and the feather.
    height = 0;
    gloss = 30;
    switch (cell) {
    case gcSteel:
        colour = ArtLand::Mix({215, 220, 228}, {150, 156, 166}, std::clamp(u + 0.15f * n, 0.0f, 1.0f));
        gloss = 250;
        break;
    case gcIron:
        colour = ArtLand::Scaled({90, 92, 98}, 1 + 0.3f * n);
        height = n;
        gloss = 150;
        break;
    case gcWood:
        colour = ArtLand::Scaled({120, 80, 45}, 1 + 0.2f * grain + 0.1f * n);
        height = grain;
        break;
    case gcPaleWood:
        colour = ArtLand::Scaled({190, 160, 110}, 1 + 0.15f * grain + 0.1f * n);
        height = grain;
        break;
    case gcLeather:
        colour = ArtLand::Scaled({110, 70, 40}, 1 + 0.25f * n);
        height = n;
        gloss = 60;
        break;
    case gcRed:
        colour = ArtLand::Scaled({180, 40, 35}, 1 + 0.1f * n);
        gloss = 90;
        break;
    case gcBlue:
        colour = ArtLand::Scaled({40, 70, 170}, 1 + 0.1f * n);
        // A raised rim over the outer tenth of the cell on all four sides.
        height = (u < 0.1f || u > 0.9f || v < 0.1f || v > 0.9f) ? 1.0f : 0.0f;
        gloss = 90;
        break;
    case gcBrass:
        colour = ArtLand::Scaled({210, 170, 70}, 1 + 0.15f * n);
        gloss = 220;
        break;
    case gcHorse:
        colour = ArtLand::Scaled({176, 174, 170}, 0.92f + 0.3f * n + 0.06f * std::sin(u * 30));
        height = n;
        gloss = 40;
        break;
    case gcMane:
        colour = ArtLand::Scaled({70, 66, 62}, 1 + 0.3f * std::sin(u * 70));
        height = std::sin(u * 70);
        break;
    case gcString:
        colour = {230, 225, 200};
        break;
    case gcFeather:
        colour = ArtLand::Mix({240, 240, 235}, {170, 40, 30}, v > 0.5f ? 1.0f : 0.0f);
        break;
    case gcWhite:
        colour = ArtLand::Scaled({235, 232, 222}, 1 + 0.05f * n);
        gloss = 80;
        break;
    case gcEmber:
        // The weight is 0 in the middle of the cell and 1 at its sides, so the glow goes from
        // yellow to red; u = 0.25 gives an even mix.
        colour = ArtLand::Mix({255, 200, 60}, {220, 60, 20}, std::clamp(std::fabs(u - 0.5f) * 2, 0.0f, 1.0f));
        gloss = 200;
        break;
    case gcGreen:
        colour = ArtLand::Scaled({50, 120, 70}, 1 + 0.1f * n);
        gloss = 90;
        break;
    // This is gcCloth, the one material without a case of its own. A new cell that is not given a
    // case would be painted as cloth too.
    default:
        colour = ArtLand::Scaled({150, 40, 60}, 1 + 0.08f * std::sin(u * 50) * std::sin(v * 50));
        break;
    }
}

inline TFigureTextures PaintGear(uint32_t size)
{
    TFigureTextures t(size);
    // The size must be a multiple of four and not zero: a remainder would leave pixels whose
    // column is 4, and a size below four would divide by zero.
    const uint32_t cell = size / 4;
    for (uint32_t y = 0; y < size; y++)
        for (uint32_t x = 0; x < size; x++) {
            // The inverse of GearRegion: at size 1024 a cell is 256 wide, so pixel (300, 600) lies
            // in column 1, row 2, which is 9, gcMane.
            const TGearCell c = static_cast<TGearCell>((y / cell) * 4 + x / cell);
            // The half moves to the texel's middle, so u and v stay strictly between 0 and 1.
            const float u = (static_cast<float>(x % cell) + 0.5f) / static_cast<float>(cell);
            const float v = (static_cast<float>(y % cell) + 0.5f) / static_cast<float>(cell);
            TColour colour;
            float height = 0, gloss = 0;
            GearTexel(c, u, v, cell, colour, height, gloss);
            t.Diffuse.Put(x, y, colour, height);
            t.Specular.Put(x, y, {gloss, gloss, gloss});
        }
    return t;
}

} // namespace ArtPers
