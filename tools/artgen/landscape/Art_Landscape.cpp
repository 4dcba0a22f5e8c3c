// The map's art: the terrain textures of "Landscape\", and the building,
// tree and object models of its three model folders with their textures.
// One world unit is one map cell; a building stands on its origin, its gate
// towards -z, its ground at y = 0 (walls reach below it for slopes).
#include <cmath>
#include <string>
#include <vector>

#include "model/scenario/ScenarioMap_Records.h"
#include "tools/NullRender.h"
#include "tools/artgen/canvas/ArtOutput.h"
#include "tools/artgen/landscape/ArtLandBuildings.h"
#include "tools/artgen/landscape/ArtLandPaint.h"
#include "tools/artgen/landscape/ArtLandPlants.h"
#include "tools/artgen/landscape/ArtLandShapes.h"
#include "tools/artgen/landscape/ArtLandTextures.h"

using namespace ArtLand;

namespace {

// ---------------------------------------------------------------------------
// Map objects

TShape MapObject(TStoneKind kind, int32_t variant)
{
    // Builds one object for the given kind. The writer passes variants 0 and 1, so most branches
    // test for one and treat the other as the rest. A piece is placed by x, z, turn and then
    // height, and a negative height sinks it a little, so that no gap shows where the ground is
    // uneven.
    TShape s;
    // Every kind gets its own run of 40 seeds: kind 2, variant 1 gives 81. The offsets added
    // below, such as 9 or the loop index, must stay small enough not to run into the next kind's
    // seeds.
    const uint32_t seed = static_cast<uint32_t>(kind) * 40u + static_cast<uint32_t>(variant);
    const TRegion wood = Reg(bcPlanks), marble = Reg(bcMarble), turf = Reg(bcTurf), logs = Reg(bcLogs);
    switch (kind) {
    case TStoneKind::Rock:
        s.Append(Boulder(variant == 0 ? 1.2f : 0.9f, variant == 0 ? 1.0f : 1.5f, seed), 0, 0, 0, -0.3f);
        if (variant == 1)
            s.Append(Boulder(0.5f, 0.8f, seed + 9), 0.9f, 0.5f, 0, -0.2f);
        break;
    case TStoneKind::Stone:
        // Variant 0 lays three stones and variant 1 four, on a circle of radius 0.5. A step of 2.1
        // radians is about a third of a turn, and variant 1 starts 0.4 further round.
        for (int32_t i = 0; i < 3 + variant; i++) {
            const float a = 2.1f * static_cast<float>(i) + 0.4f * static_cast<float>(variant);
            s.Append(Boulder(0.3f + 0.1f * static_cast<float>(i % 2), 0.7f, seed + static_cast<uint32_t>(i)),
                     0.5f * std::cos(a), 0.5f * std::sin(a), 0, -0.12f);
        }
        break;
    case TStoneKind::Debris:
        // Planks alternate between sound and charred wood. Each is turned 0.9 radians further than
        // the last, and variant 1 turns the whole heap by one more radian, so the two piles differ
        // though they share one loop.
        for (int32_t i = 0; i < 4; i++) {
            TShape plank;
            plank.Box(-0.8f, -0.12f, 0.8f, 0.12f, -0.1f, 0.08f, i % 2 == 0 ? wood : Reg(bcCharred), &wood);
            s.Append(plank, 0.3f * static_cast<float>(i) - 0.4f, 0.25f * static_cast<float>(i % 3) - 0.2f,
                     0.9f * static_cast<float>(i) + static_cast<float>(variant));
        }
        s.Append(Boulder(0.35f, 0.8f, seed), -0.6f, 0.6f, 0, -0.1f);
        if (variant == 1)
            s.Prism(0.6f, -0.5f, 0.45f, 0.0f, 0.12f, 8, wood, &wood); // a cart wheel
        break;
    case TStoneKind::Grave:
        // The mound starts at -0.15, under the ground, and ends at z = 0.6. The marker below
        // starts at z = 0.55, so the two overlap and leave no slit between them.
        s.Pyramid(-0.45f, -0.9f, 0.45f, 0.6f, -0.15f, 0.3f, turf);
        if (variant == 0) {
            s.Box(-0.35f, 0.55f, 0.35f, 0.72f, -0.3f, 0.8f, marble, &marble);
        } else {
            // The other marker is a cross: a post up to 1.1 and a bar from 0.7 to 0.82, both with
            // the same depth in z.
            s.Box(-0.06f, 0.55f, 0.06f, 0.68f, -0.3f, 1.1f, wood, &wood);
            s.Box(-0.35f, 0.55f, 0.35f, 0.68f, 0.7f, 0.82f, wood, &wood);
        }
        break;
    case TStoneKind::Yard:
        // Four fence runs share their corner points and so close a square of three by three cells
        // around the contents.
        Fence(s, -1.5f, -1.5f, 1.5f, -1.5f);
        Fence(s, -1.5f, 1.5f, 1.5f, 1.5f);
        Fence(s, -1.5f, -1.5f, -1.5f, 1.5f);
        Fence(s, 1.5f, -1.5f, 1.5f, 1.5f);
        if (variant == 0) {
            s.Prism(0, 0, 0.8f, -0.2f, 0.7f, 8, Reg(bcThatch));
            // The cone begins at 0.7, where the prism ends, and is 0.05 wider, which gives the
            // stack a small overhang.
            s.Cone(0, 0, 0.85f, 0.7f, 1.8f, 8, Reg(bcThatch));
        } else {
            // The logs form steps that fall towards +z. Each row is 0.26 deep with a gap of 0.02,
            // and the tops are at 0.7, 0.45 and 0.2 for i = 0, 1 and 2.
            for (int32_t i = 0; i < 3; i++)
                s.Box(-0.9f, -0.4f + 0.28f * static_cast<float>(i), 0.9f, -0.14f + 0.28f * static_cast<float>(i), -0.1f,
                      0.2f + 0.25f * static_cast<float>(2 - i), logs, &logs);
        }
        break;
    default: // Object: a signpost or a well
        if (variant == 0) {
            s.Box(-0.07f, -0.07f, 0.07f, 0.07f, -0.4f, 1.9f, wood, &wood);
            // The two boards point opposite ways at different heights. Each runs 0.1 past the
            // post's centre, so it passes right through the post.
            s.Box(-0.1f, -0.04f, 0.8f, 0.04f, 1.4f, 1.65f, wood, &wood);
            s.Box(-0.8f, -0.04f, 0.1f, 0.04f, 1.05f, 1.3f, wood, &wood);
        } else {
            Well(s, 0, 0);
        }
        break;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Writing the set

const std::string Landscape = "Landscape\\";

std::string TwoDigits(int32_t n)
{
    // Works for 0 to 99 only: 7 gives "07", but 100 would give a character that is no digit. The
    // first digit has to be a string already, because adding two chars would add their codes as
    // integers.
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

void WriteTexture(TArtOutput& out, const std::string& name, const TPicture& picture, bool dxt5)
{
    out.WriteDDS(name + ".DDS", MakeMippedDDS(picture, dxt5));
}

void WriteTerrainTextures(TArtOutput& out)
{
    WriteTexture(out, Landscape + "WaterRipple1_n", Ripples(11, 0.3f), false);
    WriteTexture(out, Landscape + "WaterRipple2_n", Ripples(23, 1.9f), false);
    WriteTexture(out, Landscape + "WaterSky", Sky(), false);
    // Both atlases hold 4 by 4 tiles and are filled by the one call below, so it has to come
    // before their normal maps are derived from them.
    TPicture land(4 * TileSize, 4 * TileSize), hill(4 * TileSize, 4 * TileSize);
    MakeGroundAtlases(land, hill);
    WriteTexture(out, Landscape + "LandTextures", land, false);
    WriteTexture(out, Landscape + "LandTextures_n", NormalMap(land, 1.5f, TileSize), false);
    WriteTexture(out, Landscape + "HillTextures", hill, false);
    WriteTexture(out, Landscape + "HillTextures_n", NormalMap(hill, 2.0f, TileSize), false);
    const TPicture forest = ForestTexture();
    // The only picture written with the DXT5 flag, the format that keeps a full alpha channel
    // beside the colour.
    WriteTexture(out, Landscape + "ForestTexture_d", forest, true);
    WriteTexture(out, Landscape + "ForestTexture_n", NormalMap(forest, 2.0f, AtlasCellSize), false);
    WriteTexture(out, Landscape + "Error", ErrorChecker(), false);
    // Buildings and objects use the same picture under two names, so it and its normal map are
    // made once, outside the loop. A change to the building atlas therefore changes the map
    // objects too.
    const TPicture building = BuildingTexture();
    const TPicture buildingNormals = NormalMap(building, 2.5f, AtlasCellSize);
    for (const char* folder : {"Buildings", "Objects"}) {
        WriteTexture(out, Landscape + folder + "\\Textures\\" + folder + "_d", building, false);
        WriteTexture(out, Landscape + folder + "\\Textures\\" + folder + "_n", buildingNormals, false);
    }
}

std::vector<TMeshFileTexture> TexturesOf(const std::string& base)
{
    // The base is a bare name without a folder: "Buildings" gives "Buildings_d.dds" and
    // "Buildings_n.dds". It has to agree with the names used in WriteTerrainTextures.
    return {{base + "_d.dds", 0, 0}, {base + "_n.dds", 0, 2}};
}

TBuildingArt BuildingOf(TBuildingModel model, int32_t variant)
{
    // Only Town looks at the variant. A model without a case of its own ends in the default and
    // becomes a windmill, so a new enum value needs a case here.
    switch (model) {
    case TBuildingModel::Town:
        return Town(variant == 1);
    case TBuildingModel::CastleBig:
        return Castle(7, 3.0f, 1.4f, bcSlate, true);
    case TBuildingModel::CastleMiddle:
        return Castle(5.5f, 2.6f, 1.2f, bcRedTiles, false);
    case TBuildingModel::CastleSmall:
        return Castle(4, 2.2f, 1.0f, bcSlate, false);
    case TBuildingModel::Fort:
        return Fort();
    case TBuildingModel::Monastery:
        return Monastery();
    case TBuildingModel::Cathedral:
        return Cathedral();
    case TBuildingModel::Church: {
        TBuildingArt b;
        // Church only adds geometry to the shape it is given, so the half width and depth that
        // WriteBuildings needs for the footprint are set by hand. They have to follow the model if
        // its size changes.
        b.Half = 1.6f;
        b.Depth = 3.8f;
        Church(b.Visible, 0, 0.8f, 1, bcStone, bcSlate, bcSlate);
        return b;
    }
    case TBuildingModel::Chapel:
        return Chapel();
    case TBuildingModel::VillageBig:
        return Village(8, 5.0f, 51, true);
    case TBuildingModel::VillageMiddle:
        return Village(5, 3.8f, 52, true);
    case TBuildingModel::VillageSmall:
        return Village(3, 2.8f, 53, false);
    case TBuildingModel::Tavern:
        return Tavern();
    case TBuildingModel::House: {
        TBuildingArt b;
        b.Half = 1.2f;
        b.Depth = 1.1f;
        b.Visible = House(2.2f, 1.8f, 1.6f, 1.1f, bcTimber, bcRedTiles, true);
        return b;
    }
    case TBuildingModel::Market:
        return Market();
    case TBuildingModel::Port:
        return Port();
    case TBuildingModel::RuinCastleBig:
        return RuinedCastle(7, 3.0f, 61);
    case TBuildingModel::RuinCastleMiddle:
        return RuinedCastle(5.5f, 2.6f, 62);
    case TBuildingModel::RuinTower:
        return RuinTower();
    case TBuildingModel::RuinChurch:
        return RuinChurch();
    case TBuildingModel::RuinVillageAbandonedBig:
        // Abandoned and ruined villages come from the same builder; the last argument is false for
        // the abandoned ones and true for the ruined.
        return DeadVillage(7, 4.6f, 71, false);
    case TBuildingModel::RuinVillageAbandonedMiddle:
        return DeadVillage(5, 3.8f, 72, false);
    case TBuildingModel::RuinVillageAbandonedSmall:
        return DeadVillage(3, 2.8f, 73, false);
    case TBuildingModel::RuinHouseAbandoned: {
        TBuildingArt b = DeadVillage(1, 0, 74, false);
        // Replaces the extents from DeadVillage with a footprint of 2.8 by 2.8 for the single
        // house.
        b.Half = b.Depth = 1.4f;
        return b;
    }
    case TBuildingModel::RuinVillageRuinedBig:
        return DeadVillage(7, 4.6f, 81, true);
    case TBuildingModel::RuinVillageRuinedMiddle:
        return DeadVillage(5, 3.8f, 82, true);
    case TBuildingModel::RuinVillageRuinedSmall:
        return DeadVillage(3, 2.8f, 83, true);
    case TBuildingModel::Cementry:
        return Cemetery();
    case TBuildingModel::Altar:
        return Altar();
    case TBuildingModel::Military:
        return Military();
    case TBuildingModel::Bridge:
        return Bridge();
    default:
        return Windmill();
    }
}

void WriteBuildings(TArtOutput& out, T3D_Render& render)
{
    const TRegion none;
    // Counting starts at 1, and the same number is both the enum value and the index into the name
    // table, so the two must stay in the same order.
    for (int32_t m = 1; m <= BuildingModelCount; m++) {
        const TBuildingModel model = static_cast<TBuildingModel>(m);
        const std::string kind = BuildingModelNames[m];
        const int32_t variants = model == TBuildingModel::Town ? 2 : 1;
        for (int32_t v = 0; v < variants; v++) {
            const TBuildingArt b = BuildingOf(model, v);
            std::vector<TMeshFileRecord> records;
            records.push_back(MakeRecord(render, kind, MESH_NORMALMAPPED, b.Visible, TexturesOf("Buildings")));
            // Object is the windmill. Its sails go into a second, skinned record, apart from the
            // still body, and the skin must live until MakeRecord returns.
            if (model == TBuildingModel::Object) {
                const T3D_Skin skin = MillSkin();
                records.push_back(
                    MakeRecord(render, "Sails_skinned", MESH_SKINNED, MillSails(), TexturesOf("Buildings"), &skin));
            }
            TShape footprint, entrance;
            // A bridge must not be blocked along its whole length, so its footprint is two strips.
            // Each is two deep and centred 0.2 past an end of the deck: with a half length of 3
            // they would cover 2.2 to 4.2 on either side.
            if (model == TBuildingModel::Bridge) {
                // The abutments hold the banks beyond the deck's ends; the
                // deck covers their middles.
                for (float z : {-BridgeHalfLength - 0.2f, BridgeHalfLength + 0.2f})
                    footprint.Flat(-b.Half, z - 1, b.Half, z + 1, 0.05f, none);
                entrance = BridgeDeckPart();
            } else {
                footprint.Flat(-b.Half, -b.Depth, b.Half, b.Depth, 0.05f, none);
                // The entrance lies on the gate side, from 1.5 in front of the footprint to 0.6
                // behind the origin. With a depth of 1.1 it runs from z = -2.6 to 0.6, and at 0.1
                // it lies just above the footprint.
                entrance.Flat(-b.EnterWidth / 2, -b.Depth - 1.5f, b.EnterWidth / 2, 0.6f, 0.1f, none);
            }
            // The footprint and entrance carry no textures and are told apart by the suffix of
            // their record names.
            records.push_back(MakeRecord(render, kind + " Collision", MESH_NORMALMAPPED, footprint, {}));
            if (b.Enterable)
                records.push_back(MakeRecord(render, kind + " Enter", MESH_NORMALMAPPED, entrance, {}));
            out.WriteMeshFile(Landscape + "Buildings\\" + kind + "_" + TwoDigits(v + 1) + ".d3d", records);
        }
    }
}

void WriteTrees(TArtOutput& out, T3D_Render& render)
{
    for (int32_t k = 1; k <= TreeKindCount; k++) {
        const TTreeKind kind = static_cast<TTreeKind>(k);
        const std::string name = TreeKindNames[k];
        const TTreeShape tall = TallShape(kind);
        // A trunk height above zero marks a tall tree with three variants; otherwise the kind is a
        // small plant with two. The same test picks the builder below, so both must change
        // together.
        const int32_t variants = tall.TrunkHigh > 0 ? 3 : 2;
        for (int32_t v = 0; v < variants; v++) {
            const TTreeArt tree = tall.TrunkHigh > 0 ? TallTree(tall, v) : SmallPlant(kind, v);
            std::vector<TMeshFileRecord> records;
            const std::vector<TMeshFileTexture> textures = TexturesOf("ForestTexture");
            // Parts without vertices get no record, so each plant's file lists just the parts it
            // has. Flowers are a separate record but use the same mesh type as grass.
            if (!tree.Trunk.Vertices.empty())
                records.push_back(MakeRecord(render, name + " trunk", MESH_NORMALMAPPED, tree.Trunk, textures));
            if (!tree.Coma.Vertices.empty())
                records.push_back(MakeRecord(render, name + " coma", MESH_TREECOMA, tree.Coma, textures));
            if (!tree.Grass.Vertices.empty())
                records.push_back(MakeRecord(render, name + " grass", MESH_GRASS, tree.Grass, textures));
            if (!tree.Flowers.Vertices.empty())
                records.push_back(MakeRecord(render, name + " flowers", MESH_GRASS, tree.Flowers, textures));
            out.WriteMeshFile(Landscape + "Trees\\" + name + "_" + TwoDigits(v + 1) + ".d3d", records);
        }
    }
}

void WriteObjects(TArtOutput& out, T3D_Render& render)
{
    for (int32_t k = 1; k <= StoneKindCount; k++) {
        const std::string name = StoneKindNames[k];
        // The two variants are the 0 and 1 that MapObject tells apart; file numbers start at 01.
        for (int32_t v = 0; v < 2; v++)
            out.WriteMeshFile(Landscape + "Objects\\" + name + "_" + TwoDigits(v + 1) + ".d3d",
                              {MakeRecord(render, name, MESH_NORMALMAPPED, MapObject(static_cast<TStoneKind>(k), v),
                                          TexturesOf("Objects"))});
    }
}

} // namespace

void GenerateLandscapeArt(TArtOutput& out)
{
    WriteTerrainTextures(out);
    // MakeRecord asks for a renderer, which the textures above do without. This one is owned here
    // and lent by reference to the three writers, so it has to outlive them all.
    const std::unique_ptr<T3D_Render> render = MakeNullRender();
    WriteBuildings(out, *render);
    WriteTrees(out, *render);
    WriteObjects(out, *render);
}
