// The personage figures: one look per model file of the unit table (colours,
// headgear, body wear, the weapon prefixes its clips serve), the rounded
// parts of a body on its bones and the figure's texture: a 4 x 4 atlas of
// flat cells (skin, hair, cloth, mail, plate, a face, ...) with a little
// weave or ring pattern, its specular and normal maps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/artgen/landscape/ArtLandPaint.h"
#include "tools/artgen/landscape/ArtLandShapes.h"
#include "tools/artgen/personages/ArtPersShapes.h"
#include "tools/artgen/personages/ArtPersSkeleton.h"

namespace ArtPers {

using ArtLand::TColour;
using ArtLand::TPicture;
using ArtLand::TRegion;
using ArtLand::TShape;

enum THeadgear { hgHair, hgLongHair, hgCap, hgKettle, hgBarbute, hgGreatHelm, hgHood, hgPointedHat, hgBeast };
enum TWear { wrTunic, wrLeather, wrMail, wrPlate, wrRobe, wrGown, wrFur };

// The atlas cells of a figure's texture.
enum TCell {
    ceSkin,
    ceHair,
    ceTunic,
    ceTrousers,
    ceBoots,
    ceMail,
    cePlate,
    ceLeather,
    ceCloak,
    ceAccent,
    ceFace,
    ceDark,
    ceFur,
    ceGold,
    ceBelt,
    ceLight,
    CellCount
};

struct TFigureLook {
    const char* FileName;
    bool Beast;
    float Height, Bulk;
    TColour Skin, Hair, Tunic, Trousers, Boots, Cloak, Accent;
    THeadgear Headgear;
    TWear Wear;
    bool Cape;
    // The weapon prefixes beyond "na_" its clips are made for.
    std::vector<std::string> Prefixes;
    // A player's hero carries a gold standard on its back: the map shows an
    // army by its leader's figure, and this is how a player finds his own
    // among the others at a glance. No other figure has one.
    bool Standard = false;
};

// Every model file the unit table names, each a look of its own.
inline const std::vector<TFigureLook>& FigureLooks()
{
    const TColour fair{232, 190, 160}, tan{196, 150, 112}, dark{140, 98, 70};
    const TColour black{40, 34, 30}, brown{104, 70, 40}, blond{214, 186, 110}, grey{150, 150, 146}, red{168, 70, 40};
    static const std::vector<TFigureLook> looks = {
        {"DukeArmor01",
         false,
         1.04f,
         1.08f,
         fair,
         brown,
         {40, 70, 160},
         {70, 70, 80},
         {60, 50, 40},
         {36, 60, 150},
         {230, 200, 80},
         hgGreatHelm,
         wrPlate,
         true,
         {"sword_", "shield_", "horse_", "blunt_"},
         true},
        {"Mystic01",
         false,
         1.0f,
         0.95f,
         tan,
         grey,
         {70, 40, 110},
         {50, 40, 60},
         {50, 40, 30},
         {90, 60, 140},
         {220, 200, 120},
         hgPointedHat,
         wrRobe,
         false,
         {"staff_", "rod_"},
         true},
        {"Baroness01",
         false,
         0.96f,
         0.9f,
         fair,
         red,
         {130, 30, 60},
         {90, 40, 50},
         {70, 40, 30},
         {40, 100, 60},
         {230, 210, 150},
         hgLongHair,
         wrGown,
         true,
         {"bow_", "crossbow_"},
         true},
        {"Levy01",
         false,
         0.98f,
         1.0f,
         tan,
         brown,
         {130, 110, 70},
         {90, 80, 60},
         {80, 60, 40},
         {0, 0, 0},
         {150, 120, 80},
         hgCap,
         wrTunic,
         false,
         {"spear_"}},
        {"LevyArcher01",
         false,
         0.98f,
         0.97f,
         fair,
         blond,
         {90, 120, 60},
         {100, 90, 60},
         {80, 60, 40},
         {0, 0, 0},
         {160, 140, 90},
         hgCap,
         wrTunic,
         false,
         {"bow_"}},
        {"Militia01",
         false,
         1.0f,
         1.02f,
         tan,
         black,
         {150, 40, 40},
         {80, 70, 60},
         {70, 50, 30},
         {0, 0, 0},
         {220, 220, 200},
         hgKettle,
         wrMail,
         false,
         {"spear_", "pike_"}},
        {"MilitiaBow01",
         false,
         1.0f,
         1.0f,
         fair,
         brown,
         {150, 40, 40},
         {90, 90, 70},
         {70, 50, 30},
         {0, 0, 0},
         {220, 220, 200},
         hgKettle,
         wrLeather,
         false,
         {"bow_"}},
        {"Pikeman01",
         false,
         1.02f,
         1.05f,
         tan,
         brown,
         {200, 170, 40},
         {60, 60, 70},
         {60, 45, 30},
         {0, 0, 0},
         {40, 40, 40},
         hgKettle,
         wrMail,
         false,
         {"pike_"}},
        {"Crossbow01",
         false,
         1.0f,
         1.04f,
         fair,
         black,
         {60, 130, 140},
         {70, 70, 70},
         {60, 45, 30},
         {0, 0, 0},
         {200, 200, 200},
         hgKettle,
         wrMail,
         false,
         {"crossbow_"}},
        {"Footpad01",
         false,
         0.97f,
         0.95f,
         tan,
         black,
         {80, 80, 70},
         {60, 55, 50},
         {50, 40, 30},
         {50, 50, 45},
         {120, 40, 30},
         hgHood,
         wrLeather,
         true,
         {}},
        {"Cutthroat01",
         false,
         0.99f,
         0.98f,
         dark,
         black,
         {50, 50, 55},
         {40, 40, 40},
         {40, 30, 25},
         {30, 30, 30},
         {160, 20, 20},
         hgHood,
         wrLeather,
         true,
         {"double_", "sword_"}},
        {"Poacher01",
         false,
         0.98f,
         1.0f,
         tan,
         brown,
         {70, 100, 50},
         {90, 70, 50},
         {70, 50, 30},
         {60, 80, 40},
         {130, 100, 60},
         hgHood,
         wrLeather,
         true,
         {"bow_"}},
        {"Brigand01",
         false,
         1.05f,
         1.12f,
         tan,
         red,
         {120, 60, 30},
         {70, 60, 50},
         {50, 35, 25},
         {90, 30, 30},
         {200, 170, 80},
         hgCap,
         wrLeather,
         true,
         {"shield_", "blunt_"}},
        {"ManAtArms01",
         false,
         1.03f,
         1.08f,
         fair,
         brown,
         {200, 200, 210},
         {60, 60, 70},
         {50, 45, 40},
         {0, 0, 0},
         {170, 30, 30},
         hgBarbute,
         wrPlate,
         false,
         {"shield_", "sword_", "blunt_", "2hsword_"}},
        {"Marksman01",
         false,
         1.0f,
         1.02f,
         tan,
         black,
         {40, 80, 60},
         {60, 60, 60},
         {50, 40, 30},
         {0, 0, 0},
         {210, 180, 60},
         hgBarbute,
         wrMail,
         false,
         {"crossbow_", "bow_"}},
        {"Healer01",
         false,
         0.97f,
         0.98f,
         fair,
         grey,
         {220, 210, 180},
         {120, 110, 90},
         {90, 70, 50},
         {0, 0, 0},
         {60, 130, 60},
         hgHood,
         wrRobe,
         false,
         {"staff_"}},
        {"Knight02",
         false,
         1.05f,
         1.1f,
         fair,
         blond,
         {170, 30, 40},
         {80, 80, 90},
         {60, 50, 40},
         {150, 30, 30},
         {240, 240, 240},
         hgGreatHelm,
         wrPlate,
         true,
         {"horse_", "shield_", "2hsword_", "blunt_"}},
        {"ArcherCaptain01",
         false,
         1.02f,
         1.04f,
         tan,
         brown,
         {30, 90, 50},
         {70, 60, 50},
         {60, 40, 25},
         {30, 80, 40},
         {230, 200, 60},
         hgBarbute,
         wrMail,
         true,
         {"crossbow_", "bow_"}},
        {"Thaumaturge01",
         false,
         1.03f,
         0.97f,
         fair,
         {230, 230, 230},
         {30, 40, 120},
         {30, 30, 60},
         {40, 30, 30},
         {20, 30, 90},
         {240, 200, 60},
         hgPointedHat,
         wrRobe,
         true,
         {"rod_", "staff_"}},
        {"Warden01",
         false,
         1.03f,
         1.1f,
         tan,
         grey,
         {90, 90, 100},
         {60, 60, 60},
         {50, 45, 40},
         {0, 0, 0},
         {220, 160, 40},
         hgKettle,
         wrPlate,
         false,
         {"spear_", "pike_"}},
        {"TowerArcher01",
         false,
         1.0f,
         1.0f,
         fair,
         blond,
         {110, 110, 130},
         {70, 70, 80},
         {60, 45, 30},
         {0, 0, 0},
         {40, 60, 150},
         hgCap,
         wrMail,
         false,
         {"bow_", "crossbow_"}},
        {"Wolf01",
         true,
         1.0f,
         1.0f,
         {120, 115, 110},
         {80, 78, 75},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         {230, 220, 200},
         hgBeast,
         wrFur,
         false,
         {}},
    };
    return looks;
}

// ---------------------------------------------------------------------------
// Geometry

inline TRegion CellRegion(TCell cell)
{
    const int32_t c = static_cast<int32_t>(cell);
    return ArtLand::AtlasCell(c % 4, c / 4, 4, 1e6f, 0.02f);
}

// The ring of a trunk or a skirt at height y (a loft upright along y).
inline TRing Across(int32_t bone, float y, float rx, float rz, float z = 0)
{
    return {{0, y, z}, {1, 0, 0}, {0, 0, 1}, rx, rz, bone};
}

inline bool Carries(const TFigureLook& look, const char* prefix)
{
    return std::find(look.Prefixes.begin(), look.Prefixes.end(), prefix) != look.Prefixes.end();
}

// A human of rounded parts on the plan's bones: a trunk narrowing to the
// waist, tapered limbs, hands with a thumb, a head with a face, and the
// look's clothes and headgear. What tells the kinds apart from afar is the
// outline: a knight's great helm with its plume and his cape, a pikeman's
// wide kettle brim, a mystic's hat and robe to the ground, an archer's
// light cap with a feather.
inline TShape HumanBody(const TFigureLook& look, const TBodyPlan& p)
{
    TShape s;
    const float h = look.Height, w = look.Bulk;
    auto y = [&](float v) { return v * h; };
    auto x = [&](float v) { return v * w; };
    auto cell = [](TCell c) { return CellRegion(c); };
    const bool robe = look.Wear == wrRobe || look.Wear == wrGown;
    const bool plate = look.Wear == wrPlate, armour = plate || look.Wear == wrMail;
    const TCell torso = plate ? cePlate : look.Wear == wrMail ? ceMail : look.Wear == wrLeather ? ceLeather : ceTunic;
    // The trunk: hips, a narrower waist, the chest and rounded shoulders,
    // each ring on the bone of its height so that the trunk bends smoothly.
    Loft(s,
         {Across(bPelvis, y(0.84f), 0, 0), Across(bPelvis, y(0.87f), x(0.12f), 0.085f),
          Across(bPelvis, y(0.95f), x(0.165f), 0.105f), Across(bSpine1, y(1.08f), x(0.145f), 0.095f),
          Across(bSpine2, y(1.22f), x(0.165f), 0.105f, -0.005f), Across(bChest, y(1.36f), x(0.19f), 0.118f, -0.01f),
          Across(bChest, y(1.45f), x(0.195f), 0.105f), Across(bChest, y(1.51f), x(0.12f), 0.07f),
          Across(bChest, y(1.53f), 0, 0)},
         12, cell(torso));
    Ellipsoid(s, bPelvis, {0, y(1.035f), 0}, x(0.162f), 0.03f, 0.11f, cell(ceBelt), 12, 4);
    // Skirts: a robe or gown flaring to the ankles (riding on the pelvis, so
    // it stays put while the legs step inside it), a tunic to the thighs.
    if (robe)
        Loft(s,
             {Across(bPelvis, y(0.08f), 0, 0, 0.01f), Across(bPelvis, y(0.10f), x(0.27f), 0.22f, 0.01f),
              Across(bPelvis, y(0.45f), x(0.22f), 0.17f, 0.005f), Across(bPelvis, y(0.80f), x(0.19f), 0.13f),
              Across(bPelvis, y(1.02f), x(0.158f), 0.104f), Across(bPelvis, y(1.06f), 0, 0)},
             12, cell(ceTunic));
    else
        Loft(s,
             {Across(bPelvis, y(0.72f), 0, 0), Across(bPelvis, y(0.73f), x(0.215f), 0.15f),
              Across(bPelvis, y(0.86f), x(0.195f), 0.13f), Across(bPelvis, y(1.0f), x(0.16f), 0.108f),
              Across(bPelvis, y(1.03f), 0, 0)},
             12, cell(armour ? ceTunic : torso));
    // The tabard over armour in the unit's colour, lying on the chest.
    if (armour) {
        const float t = 0.016f;
        Loft(s,
             {Across(bChest, y(1.47f), 0, 0, -0.095f), Across(bChest, y(1.45f), x(0.12f), t, -0.098f),
              Across(bChest, y(1.36f), x(0.13f), t, -0.132f), Across(bSpine2, y(1.22f), x(0.12f), t, -0.116f),
              Across(bSpine1, y(1.08f), x(0.115f), t, -0.106f), Across(bPelvis, y(0.95f), x(0.13f), t, -0.124f),
              Across(bPelvis, y(0.78f), x(0.135f), t, -0.15f), Across(bPelvis, y(0.76f), 0, 0, -0.15f)},
             10, cell(ceTunic));
    }
    if (look.Cape)
        Capsule(s, bChest, {0, y(1.47f), 0.135f}, {0, y(0.62f), robe ? 0.2f : 0.165f}, x(0.17f), x(0.22f),
                cell(ceCloak), 0.12f, 1.0f, 10, 0.1f);
    if (look.Standard) {
        // The pole rides on the chest, clear of a cape or a hat's brim and
        // strapped to the back; the flag stands out to one side of it
        // beside the head, and a gold orb tops it, round so that some of it
        // faces the sun and the camera whichever way the army is turned.
        // All of it keeps within the room of a figure.
        const float pole = 0.24f;
        Capsule(s, bChest, {0, y(1.18f), pole}, {0, y(2.0f), pole}, 0.014f, 0.012f, cell(ceDark), 1.0f, 1.0f, 6);
        Capsule(s, bChest, {0, y(1.36f), 0.09f}, {0, y(1.36f), pole}, 0.018f, 0.018f, cell(ceBelt), 0.6f, 1.0f, 6);
        Ellipsoid(s, bChest, {0, y(2.04f), pole}, 0.07f, 0.07f, 0.07f, cell(ceGold), 10, 6);
        const float half = 0.17f, middle = 0.015f + half;
        auto flag = [&](float at, float width) {
            return TRing{{middle, y(at), pole}, {1, 0, 0}, {0, 0, 1}, width, 0.03f, bChest};
        };
        Loft(s, {flag(1.53f, 0), flag(1.54f, half), flag(1.97f, half), flag(1.98f, 0)}, 10, cell(ceGold));
    }

    // Neck and head with its face, nose and ears.
    const TVec3 c = {0, y(1.695f), -0.005f};
    const float rx = 0.092f, ry = 0.112f * h, rz = 0.102f;
    Capsule(s, bNeck, {0, y(1.49f), 0}, {0, y(1.62f), 0}, 0.048f, 0.045f, cell(armour ? ceMail : ceSkin));
    Ellipsoid(s, bHead, c, rx, ry, rz, cell(ceSkin), 12, 8);
    const bool closed = look.Headgear == hgGreatHelm;
    if (!closed) {
        FrontPatch(s, bHead, c, rx, ry, rz, 1.05f, 0.62f, -0.80f, cell(ceFace));
        Capsule(s, bHead, {0, y(1.705f), c.z - 0.098f}, {0, y(1.668f), c.z - 0.112f}, 0.011f, 0.016f, cell(ceSkin),
                1.0f, 1.0f, 6);
        for (float side : {-1.0f, 1.0f})
            Ellipsoid(s, bHead, {side * 0.09f, y(1.69f), c.z + 0.01f}, 0.018f, 0.03f, 0.022f, cell(ceSkin), 6, 4);
    }
    const bool archer = Carries(look, "bow_") || Carries(look, "crossbow_");
    auto feather = [&](float lift) {
        Capsule(s, bHead, {0.085f, y(1.76f) + lift, c.z + 0.03f}, {0.12f, y(1.93f) + lift, c.z + 0.13f}, 0.012f, 0.03f,
                cell(ceAccent), 0.25f, 1.0f, 6);
    };
    switch (look.Headgear) {
    case hgHair:
        Dome(s, bHead, {0, y(1.725f), c.z + 0.012f}, 0.099f, 0.1f, 0.108f, cell(ceHair));
        break;
    case hgLongHair:
        Dome(s, bHead, {0, y(1.725f), c.z + 0.012f}, 0.099f, 0.1f, 0.108f, cell(ceHair));
        Capsule(s, bHead, {0, y(1.70f), c.z + 0.065f}, {0, y(1.42f), c.z + 0.085f}, 0.1f, 0.115f, cell(ceHair), 0.35f,
                1.0f, 10, 0.3f);
        Ellipsoid(s, bCrest, {0, y(1.815f), c.z - 0.04f}, 0.03f, 0.02f, 0.03f, cell(ceAccent), 6, 4);
        break;
    case hgCap:
        Dome(s, bHead, {0, y(1.735f), c.z + 0.005f}, 0.104f, 0.095f, 0.112f, cell(ceLeather));
        Ellipsoid(s, bHead, {0, y(1.738f), c.z - 0.02f}, 0.108f, 0.012f, 0.12f, cell(ceLeather), 10, 4);
        if (archer)
            feather(0);
        break;
    case hgKettle:
        // The pikeman's wide steel brim.
        Dome(s, bHead, {0, y(1.725f), c.z + 0.005f}, 0.112f, 0.115f, 0.118f, cell(cePlate), 12, 4);
        Ellipsoid(s, bHead, {0, y(1.728f), c.z + 0.005f}, 0.23f, 0.018f, 0.23f, cell(cePlate), 14, 4);
        break;
    case hgBarbute: {
        // A closed helmet with the face showing through its opening.
        const TVec3 bowl = {c.x, c.y + 0.01f, c.z + 0.004f};
        Ellipsoid(s, bHead, bowl, 0.116f, ry + 0.02f, 0.122f, cell(cePlate), 12, 8);
        FrontPatch(s, bHead, bowl, 0.116f, ry + 0.02f, 0.122f, 0.5f, 0.32f, -0.62f, cell(ceFace));
        Ellipsoid(s, bHead, {0, y(1.835f), c.z}, 0.02f, 0.03f, 0.11f, cell(cePlate), 6, 4);
        break;
    }
    case hgGreatHelm:
        // The knight's great helm: flat topped, an eye slit, a plume.
        Capsule(s, bHead, {0, y(1.60f), c.z}, {0, y(1.80f), c.z}, 0.122f, 0.118f, cell(cePlate), 1.0f, 1.0f, 12, 0.35f);
        Ellipsoid(s, bHead, {0, y(1.715f), c.z - 0.118f}, 0.085f, 0.012f, 0.012f, cell(ceDark), 8, 4);
        Capsule(s, bHead, {0, y(1.70f), c.z - 0.12f}, {0, y(1.60f), c.z - 0.118f}, 0.012f, 0.012f, cell(cePlate), 0.6f,
                1.0f, 6);
        Ellipsoid(s, bCrest, {0, y(1.91f), 0.02f}, 0.035f, 0.075f, 0.13f, cell(ceAccent), 8, 5);
        break;
    case hgHood:
        Ellipsoid(s, bHead, {0, y(1.715f), c.z + 0.035f}, 0.118f, 0.13f * h, 0.122f, cell(ceCloak), 12, 8);
        Ellipsoid(s, bNeck, {0, y(1.50f), 0.01f}, x(0.2f), 0.075f, 0.145f, cell(ceCloak), 12, 5);
        if (archer)
            feather(0.01f);
        break;
    case hgPointedHat:
        Ellipsoid(s, bHead, {0, y(1.775f), c.z + 0.01f}, 0.21f, 0.014f, 0.21f, cell(ceCloak), 14, 4);
        Loft(s,
             {Across(bHead, y(1.765f), 0, 0, c.z + 0.01f), Across(bHead, y(1.775f), 0.112f, 0.118f, c.z + 0.01f),
              Across(bHead, y(1.90f), 0.08f, 0.084f, c.z + 0.015f), Across(bCrest, y(2.0f), 0.045f, 0.047f, 0.025f),
              Across(bCrest, y(2.07f), 0.022f, 0.023f, 0.045f), Across(bCrest, y(2.12f), 0, 0, 0.07f)},
             10, cell(ceCloak));
        Ellipsoid(s, bCrest, {0, y(2.12f), 0.07f}, 0.022f, 0.022f, 0.022f, cell(ceAccent), 6, 4);
        // A long beard.
        Capsule(s, bHead, {0, y(1.60f), c.z - 0.082f}, {0, y(1.46f), c.z - 0.07f}, 0.05f, 0.018f, cell(ceHair), 0.55f,
                1.0f, 8, 0.6f);
        break;
    case hgBeast:
        break;
    }

    // Arms with rounded shoulders and hands, legs with feet.
    const TCell sleeve = plate ? cePlate : look.Wear == wrMail ? ceMail : robe ? ceTunic : torso;
    const TCell glove = plate ? ceDark : ceSkin;
    const auto B = [](int32_t b) { return static_cast<TBone>(b); };
    for (int32_t side = 0; side < 2; side++) {
        const float sx = side == 0 ? -1.0f : 1.0f;
        const int32_t a = side == 0 ? 0 : bClavL - bClavR, l = side == 0 ? 0 : bThighL - bThighR;
        const TVec3 shoulder = p.Joint[B(bUpperArmR + a)], elbow = p.Joint[B(bForearmR + a)],
                    wrist = p.Joint[B(bHandR + a)];
        if (plate)
            Ellipsoid(s, B(bUpperArmR + a), {shoulder.x + sx * 0.015f, shoulder.y + 0.01f, 0}, x(0.095f), 0.075f, 0.1f,
                      cell(cePlate), 10, 5);
        else
            Ellipsoid(s, B(bUpperArmR + a), shoulder, x(0.07f), 0.065f, 0.07f, cell(sleeve), 10, 5);
        Capsule(s, B(bUpperArmR + a), shoulder, elbow, x(0.06f), x(0.048f), cell(sleeve), 1.0f, 1.08f);
        Capsule(s, B(bForearmR + a), elbow, wrist, x(0.048f), robe ? x(0.07f) : x(0.037f), cell(sleeve), 1.0f,
                robe ? 1.0f : 1.1f);
        const TVec3 hand = {wrist.x, y(0.865f), 0};
        Ellipsoid(s, B(bHandR + a), hand, 0.034f, 0.055f, 0.043f, cell(glove), 8, 5);
        Capsule(s, B(bHandR + a), {wrist.x - sx * 0.012f, y(0.895f), -0.03f},
                {wrist.x - sx * 0.018f, y(0.86f), -0.055f}, 0.015f, 0.012f, cell(glove), 1.0f, 1.0f, 6);
        const TBone foot = B(bFootR + l);
        const float fx = p.Joint[foot].x;
        Capsule(s, foot, {fx, y(0.055f), 0.03f}, {fx, y(0.05f), -0.125f}, 0.052f, 0.048f, cell(ceBoots), 0.75f);
        if (robe)
            continue; // the skirt hides the legs but for the feet
        const TVec3 hip = p.Joint[B(bThighR + l)], knee = p.Joint[B(bShinR + l)], ankle = p.Joint[foot];
        Capsule(s, B(bThighR + l), hip, knee, x(0.076f), x(0.058f), cell(plate ? cePlate : ceTrousers), 1.0f, 1.04f);
        Capsule(s, B(bShinR + l), knee, ankle, x(0.06f), x(0.042f), cell(plate ? cePlate : ceBoots), 1.0f, 1.1f);
        if (plate)
            Ellipsoid(s, B(bShinR + l), {knee.x, knee.y, knee.z - 0.03f}, x(0.066f), 0.06f, 0.05f, cell(cePlate), 8, 4);
    }
    return s;
}

// The ring of a beast's trunk at depth z (a loft lying along z).
inline TRing Along(int32_t bone, float z, float y, float rx, float ry)
{
    return {{0, y, z}, {1, 0, 0}, {0, 1, 0}, rx, ry, bone};
}

inline TShape BeastBody(const TBodyPlan& p)
{
    TShape s;
    auto cell = [](TCell c) { return CellRegion(c); };
    // A deep chest, a tucked belly, narrow hips.
    Loft(s,
         {Along(bPelvis, 0.50f, 0.56f, 0, 0), Along(bPelvis, 0.44f, 0.57f, 0.10f, 0.11f),
          Along(bPelvis, 0.30f, 0.58f, 0.125f, 0.13f), Along(bSpine1, 0.12f, 0.58f, 0.12f, 0.12f),
          Along(bSpine2, -0.06f, 0.58f, 0.135f, 0.15f), Along(bChest, -0.24f, 0.57f, 0.15f, 0.17f),
          Along(bChest, -0.36f, 0.60f, 0.12f, 0.14f), Along(bChest, -0.42f, 0.62f, 0, 0)},
         12, cell(ceFur));
    Capsule(s, bNeck, {0, 0.60f, -0.34f}, {0, 0.72f, -0.50f}, 0.095f, 0.075f, cell(ceHair), 1.0f, 1.05f, 10);
    Ellipsoid(s, bHead, {0, 0.76f, -0.55f}, 0.09f, 0.085f, 0.10f, cell(ceFur), 10, 6);
    Capsule(s, bHead, {0, 0.74f, -0.60f}, {0, 0.71f, -0.75f}, 0.052f, 0.035f, cell(ceFur), 0.8f);
    Ellipsoid(s, bHead, {0, 0.715f, -0.785f}, 0.022f, 0.018f, 0.018f, cell(ceDark), 6, 4); // nose
    for (float side : {-1.0f, 1.0f}) {
        Ellipsoid(s, bHead, {side * 0.045f, 0.785f, -0.625f}, 0.016f, 0.012f, 0.01f, cell(ceGold), 6, 4);
        Capsule(s, bCrest, {side * 0.055f, 0.83f, -0.50f}, {side * 0.07f, 0.94f, -0.49f}, 0.032f, 0.008f, cell(ceHair),
                0.4f, 1.0f, 6);
    }
    // The tail rides on the pelvis.
    Capsule(s, bPelvis, {0, 0.60f, 0.46f}, {0, 0.40f, 0.70f}, 0.035f, 0.045f, cell(ceHair), 1.0f, 1.2f);
    const auto B = [](int32_t b) { return static_cast<TBone>(b); };
    for (int32_t side = 0; side < 2; side++) {
        const int32_t a = side == 0 ? 0 : bClavL - bClavR, l = side == 0 ? 0 : bThighL - bThighR;
        const TVec3 shoulder = p.Joint[B(bUpperArmR + a)], elbow = p.Joint[B(bForearmR + a)],
                    wrist = p.Joint[B(bHandR + a)], pad = p.Joint[B(bHPRight + a)];
        Capsule(s, B(bUpperArmR + a), {shoulder.x, shoulder.y + 0.04f, shoulder.z}, elbow, 0.06f, 0.042f, cell(ceFur),
                1.0f, 1.1f);
        Capsule(s, B(bForearmR + a), elbow, wrist, 0.038f, 0.03f, cell(ceFur));
        Ellipsoid(s, B(bHandR + a), {pad.x, 0.035f, pad.z}, 0.035f, 0.03f, 0.05f, cell(ceHair), 8, 4);
        const TVec3 hip = p.Joint[B(bThighR + l)], knee = p.Joint[B(bShinR + l)], hock = p.Joint[B(bFootR + l)],
                    toe = p.Joint[B(bToeR + l)];
        Capsule(s, B(bThighR + l), {hip.x, hip.y + 0.03f, hip.z - 0.03f}, knee, 0.075f, 0.045f, cell(ceFur), 1.0f,
                1.1f);
        Capsule(s, B(bShinR + l), knee, hock, 0.04f, 0.03f, cell(ceFur));
        Capsule(s, B(bFootR + l), hock, {toe.x, 0.04f, toe.z}, 0.03f, 0.028f, cell(ceFur));
        Ellipsoid(s, B(bFootR + l), {toe.x, 0.035f, toe.z - 0.01f}, 0.035f, 0.03f, 0.05f, cell(ceHair), 8, 4);
    }
    return s;
}

// ---------------------------------------------------------------------------
// Textures

// A cell's look: base colour, pattern height, gloss (0..255).
inline void CellTexel(const TFigureLook& look, TCell cell, float u, float v, uint32_t size, TColour& colour,
                      float& height, float& gloss)
{
    const float n = ArtLand::Hash01(static_cast<int32_t>(u * size), static_cast<int32_t>(v * size),
                                    static_cast<uint32_t>(cell) * 977u + 13u) -
                    0.5f;
    const float weave = std::sin(u * 6.2831853f * 8) * std::sin(v * 6.2831853f * 8);
    height = 0;
    gloss = 20;
    switch (cell) {
    case ceSkin:
        colour = look.Skin;
        height = n * 0.2f;
        break;
    case ceHair:
        colour = ArtLand::Scaled(look.Hair, 0.9f + 0.25f * std::sin(u * 40 + n));
        height = std::sin(u * 40);
        gloss = 40;
        break;
    case ceTunic:
        colour = ArtLand::Scaled(look.Tunic, 1 + 0.025f * weave + 0.08f * n);
        height = weave * 0.2f;
        break;
    case ceTrousers:
        colour = ArtLand::Scaled(look.Trousers, 1 + 0.02f * weave + 0.08f * n);
        height = weave * 0.2f;
        break;
    case ceBoots:
        colour = ArtLand::Scaled(look.Boots, 1 + 0.15f * n);
        gloss = 50;
        break;
    case ceMail: {
        const float ring = std::fabs(std::sin(u * 6.2831853f * 6) * std::sin(v * 6.2831853f * 8));
        colour = ArtLand::Scaled({150, 152, 158}, 0.7f + 0.4f * ring);
        height = ring;
        gloss = 170;
        break;
    }
    case cePlate:
        colour = ArtLand::Mix({200, 204, 212}, {120, 124, 134}, std::clamp(v + 0.2f * n, 0.0f, 1.0f));
        gloss = 240;
        height = v < 0.08f || v > 0.92f ? 1.0f : 0.0f;
        break;
    case ceLeather:
        // Gentle grain: a cell covers a whole part, and a rough normal map
        // shows as dark blotches on a small figure.
        colour = ArtLand::Scaled({120, 84, 52}, 1 + 0.1f * n);
        height = 0.2f * n;
        gloss = 60;
        break;
    case ceCloak:
        colour = ArtLand::Scaled(look.Cloak.R + look.Cloak.G + look.Cloak.B > 0 ? look.Cloak : look.Tunic,
                                 0.9f + 0.15f * std::sin(u * 6.2831853f * 3) + 0.05f * n);
        height = std::sin(u * 6.2831853f * 3);
        break;
    case ceAccent:
        colour = look.Accent;
        gloss = 160;
        break;
    case ceFace: {
        // Brows, eyes with their whites, the nose's shadow and the mouth,
        // drawn large enough to be read on a small figure; the cheeks
        // shaded toward the sides.
        const float m = std::fabs(u - 0.5f);
        auto inside = [&](float cu, float cv, float ru, float rv) {
            const float a = (m - cu) / ru, b = (v - cv) / rv;
            return a * a + b * b < 1;
        };
        colour = ArtLand::Scaled(look.Skin, 1.0f - 1.2f * m * m);
        height = 0;
        if (inside(0.17f, 0.40f, 0.04f, 0.045f)) {
            colour = {50, 40, 34};
            height = -0.5f;
        } else if (inside(0.17f, 0.40f, 0.09f, 0.05f)) {
            colour = {236, 232, 222};
        } else if (m > 0.07f && m < 0.27f && v > 0.285f && v < 0.325f) {
            colour = ArtLand::Scaled(look.Hair, 0.7f);
        } else if (m < 0.04f && v > 0.46f && v < 0.6f) {
            colour = ArtLand::Scaled(look.Skin, 0.86f);
        } else if (m < 0.13f && v > 0.71f && v < 0.765f) {
            colour = ArtLand::Mix(ArtLand::Scaled(look.Skin, 0.6f), {150, 50, 46}, 0.45f);
            height = -0.5f;
        }
        break;
    }
    case ceDark:
        colour = {30, 30, 34};
        gloss = 100;
        break;
    case ceFur:
        colour = ArtLand::Scaled(look.Skin, 0.85f + 0.3f * n + 0.1f * std::sin(v * 60));
        height = std::sin(v * 60) * 0.5f + n;
        break;
    case ceGold:
        // One gold for every figure: a beast's eyes, the hero's standard
        // (light enough to read in a building's shade).
        colour = {255, 214, 72};
        gloss = 200;
        break;
    case ceBelt:
        colour = ArtLand::Mix(ArtLand::Scaled({90, 60, 35}, 1 + 0.2f * n), {210, 180, 80},
                              u > 0.72f && u < 0.78f ? 1.0f : 0.0f);
        gloss = 80;
        break;
    default:
        colour = {200, 200, 200};
        break;
    }
}

struct TFigureTextures {
    TPicture Diffuse, Specular;
    TFigureTextures(uint32_t size) : Diffuse(size, size), Specular(size, size, false) {}
};

inline TFigureTextures PaintFigure(const TFigureLook& look, uint32_t size)
{
    TFigureTextures t(size);
    const uint32_t cell = size / 4;
    for (uint32_t y = 0; y < size; y++)
        for (uint32_t x = 0; x < size; x++) {
            const TCell c = static_cast<TCell>((y / cell) * 4 + x / cell);
            const float u = (static_cast<float>(x % cell) + 0.5f) / static_cast<float>(cell);
            const float v = (static_cast<float>(y % cell) + 0.5f) / static_cast<float>(cell);
            TColour colour;
            float height = 0, gloss = 0;
            CellTexel(look, c, u, v, cell, colour, height, gloss);
            t.Diffuse.Put(x, y, colour, height);
            t.Specular.Put(x, y, {gloss, gloss, gloss});
        }
    return t;
}

} // namespace ArtPers
