/*
 * Gives one instance of a scene what it needs to be drawn and picked on the strategic map.
 * SetupMapMeshMaterial finds the instance and its mesh, adds the matrix constants that are the
 * same for each kind, then lets the kind choose group bits, states, pick colour and shaders
 * through the small helpers above it. The group bits tie it to Landscape_Pipeline.cpp, where each
 * pass's exclude mask decides which groups it skips. Shaders are bound by pass name, so the names
 * used here must match those of the passes.
 */
#include "scenes/terrain/Landscape_Materials.h"

#include "model/Support.h"
#include "model/scenario/MapPickIds.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Shadows.h"
#include "render/QX9_Render_StateKey.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "scenes/terrain/Landscape_Camera.h"
#include "scenes/terrain/Landscape_Models.h"
#include "scenes/terrain/Landscape_Pipeline.h"

namespace {

constexpr int32_t BridgeBuildingModel = static_cast<int32_t>(TBuildingModel::Bridge);
// Each joint takes three registers from here on: joint 0 starts at 32, joint 1 at 35, joint 2 at
// 38.
constexpr int32_t MapJointRegister = 32;

// Callers pass kind 1 with a vertex program and 0 with a pixel program.
void Shader(T3D_SceneMesh& instance, const char* file, const std::string& pass, uint8_t kind)
{
    instance.SetShader(LandscapeShadersFolder + file, pass, kind);
}

// The id travels as a 5-6-5 colour because CP_INDEX and MAP_INDEX draw into R5G6B5 targets. Id 33
// is 0x0021, which is green 1 and blue 1. Only the low 16 bits survive, so 65537 would read back
// as 1.
void SetPick(T3D_SceneMesh& instance, int32_t id)
{
    T3D_Color colour{};
    ColorFromRGB565(static_cast<uint32_t>(id) & 0xFFFFu, colour);
    instance.Constants.SetVec4(CONSTANT_PIXEL, 1, "_CpIndex", colour.r, colour.g, colour.b, 0, MAP_SHADER_GROUPS);
}

// The shaders and bone constants of a skinned instance.
void SetSkinned(T3D_SceneMesh& instance, const std::string& mainPass)
{
    // Its clips play by themselves.
    instance.Animated = 1;
    Shader(instance, "Army_VS.bin", mainPass, 1);
    Shader(instance, "Army_PS.bin", mainPass, 0);
    // The depth and pick passes need skinned vertex programs too, or the shadow and the pick shape
    // would not follow the pose. CP_XYZ gets none: its mask leaves out models, objects and armies.
    Shader(instance, "Shadow_Army_VS.bin", "1DEPTH", 1);
    Shader(instance, "Picking_Army_VS.bin", "CP_INDEX", 1);
    for (size_t i = 0; i < instance.SkinMatrices.size(); i++)
        instance.Constants.Add(CONSTANT_VERTEX, MapJointRegister + 3 * static_cast<int32_t>(i),
                               "Joint" + std::to_string(i), instance.SkinMatrices[i].e, MAP_SHADER_GROUPS);
}

// The time, for the programs that move with it: the plants' sway reads
// "v_Time", the water's ripples "k_Time" (the sun depth draws the plants at
// rest). Only these instances
// carry it, each the one its programs read, so that a new time changes only
// their part of the picture.
void SetOwnTime(T3D_SceneMesh& instance, bool water)
{
    // Water shares MAP_GROUP_TERRAIN with the still land, and MAIN lists that group as static, so
    // the group bits alone cannot mark it as moving.
    instance.Animated = 1;
    if (water)
        instance.Constants.Add(CONSTANT_PIXEL, 2, "k_Time", &MapCamera.TimeSky.x, MAP_SHADER_GROUPS);
    else
        instance.Constants.Add(CONSTANT_VERTEX, 29, "v_Time", &MapCamera.TimeSky.x, MAP_SHADER_GROUPS);
}

} // namespace

// Bones and skin matrices are read during this call, so the mesh must be loaded and the instance's
// SkinMatrices sized beforehand.
void SetupMapMeshMaterial(const std::string& sceneName, int32_t instanceSlot, int32_t kind, const std::string& mainPass,
                          int32_t pickId)
{
    if (MainRender == nullptr)
        return;
    T3D_Scene* scene = MainRender->Scene_Find(sceneName);
    T3D_SceneMesh* found = scene != nullptr && instanceSlot >= 0 ? scene->GetMesh(instanceSlot) : nullptr;
    if (found == nullptr)
        return;
    T3D_SceneMesh& instance = *found;
    const std::string pass = mainPass.empty() ? "MAIN" : mainPass;
    const T3D_Mesh* mesh = MainRender->Mesh_Get(instance.MeshIndex);
    const bool skinned = mesh != nullptr && !mesh->Skin.Bones.empty();

    T3D_ShaderConstant& constants = instance.Constants;
    constants.AddMatrixProduct(CONSTANT_VERTEX, 4, "WORLD", MAP_SHADER_GROUPS);
    constants.AddMatrixProduct(CONSTANT_VERTEX, 0, "Proj", MAP_SHADER_GROUPS);
    // Factors go from the instance outwards: its own WORLD, the scene's world, then the
    // projection. A matrix product depends on its order, so keep this sequence.
    constants.AddFactorName("Proj", "WORLD");
    if (scene->WorldMatrix != nullptr)
        constants.AddFactorPtr("Proj", *scene->WorldMatrix);
    if (scene->ProjMatrix != nullptr)
        constants.AddFactorPtr("Proj", *scene->ProjMatrix);
    // PixelMatrix turns clip coordinates into texture coordinates with y flipped and half a texel
    // added: for a PixelMatrixSize of 1000, clip x -1 becomes 0.0005 and clip x 1 becomes 1.0005.
    constants.AddMatrixProduct(CONSTANT_PIXEL, 15, "Proj_pixel", MAP_SHADER_GROUPS);
    constants.AddFactorName("Proj_pixel", "Proj");
    constants.AddFactorPtr("Proj_pixel", MapCamera.PixelMatrix);

    switch (kind) {
    case MAP_MATERIAL_BUILDING: {
        // The range test must come first, as it keeps a pickId outside 1..Count from indexing
        // MapBuildings.
        const bool bridge =
            pickId >= 1 && pickId <= MapBuildings.Count && MapBuildings[pickId].Model == BridgeBuildingModel;
        const std::string name = mesh != nullptr ? mesh->Name : std::string();
        instance.SetRenderState(RSK_CULL, 0x4);
        // The markers come from the mesh name LoadMapModel built. A name holding both words counts
        // as a collision part, because this test runs first.
        if (NameContains("Collision", name)) {
            instance.GroupBits = MAP_GROUP_COLLISION;
            // MAP_INDEX draws without a depth test, so where parts overlap the draw order decides
            // which id stays. Bridges therefore get their own priorities, 1 and 3, beside 2 and 4
            // for other buildings.
            instance.SortPriority = bridge ? 1 : 2;
            // LoadMapModel gives collision and entrance parts no texture, so there is no alpha to
            // test.
            instance.SetRenderState(RSK_ALPHAMODE, RSK_ALPHA_OPAQUE);
            SetPick(instance, pickId);
        } else if (NameContains("Enter", name)) {
            instance.GroupBits = MAP_GROUP_ENTER;
            instance.SortPriority = bridge ? 3 : 4;
            instance.SetRenderState(RSK_ALPHAMODE, RSK_ALPHA_OPAQUE);
            SetPick(instance, BuildingEnterPickId(pickId));
        } else {
            instance.GroupBits = MAP_GROUP_MODELS;
            instance.SetRenderState(RSK_ALPHAMODE, RSK_ALPHA_TEST128);
            SetPick(instance, pickId);
        }
        if (skinned)
            SetSkinned(instance, pass);
        break;
    }
    case MAP_MATERIAL_OBJECT:
        instance.GroupBits = MAP_GROUP_OBJECTS;
        instance.SetRenderState(RSK_CULL, 0x4);
        instance.SetRenderState(RSK_ALPHAMODE, RSK_ALPHA_TEST128);
        // This id shows in MAP_INDEX only, since the mask of CP_INDEX leaves objects out.
        SetPick(instance, MapObjectPickId(pickId));
        if (skinned)
            SetSkinned(instance, pass);
        break;
    case MAP_MATERIAL_FOLIAGE:
    case MAP_MATERIAL_TRUNK:
        // Trees, grass, terrain and the route get no pick id: both index passes mask their groups
        // out.
        instance.GroupBits = MAP_GROUP_TREES;
        instance.SetRenderState(RSK_CULL, 0);
        instance.SetRenderState(RSK_ALPHAMODE, RenderSettings.ATOC != 0 ? RSK_ALPHA_COVERAGE : RSK_ALPHA_TEST128);
        // A trunk gets no time constant and no shaders here, so it stays still while the foliage
        // sways.
        if (kind == MAP_MATERIAL_FOLIAGE) {
            Shader(instance, "Tree_VS.bin", pass, 1);
            Shader(instance, "Tree_PS.bin", pass, 0);
            Shader(instance, "Shadow_Tree_VS.bin", "1DEPTH", 1);
            SetOwnTime(instance, false);
        }
        break;
    case MAP_MATERIAL_GRASS:
        instance.GroupBits = MAP_GROUP_GRASS;
        instance.SortPriority = 5;
        instance.SetRenderState(RSK_CULL, 0);
        // Blended blades must not write depth, or their see-through parts would hide what is drawn
        // behind them later.
        instance.SetRenderState(RSK_DEPTHWRITE, 0);
        instance.SetRenderState(RSK_ALPHAMODE, RSK_ALPHA_BLEND);
        instance.SetRenderState(RSK_SRCBLEND, 2);
        instance.SetRenderState(RSK_DESTBLEND, 2);
        Shader(instance, "Grass_VS.bin", pass, 1);
        Shader(instance, "Grass_PS.bin", pass, 0);
        Shader(instance, "Shadow_Grass_VS.bin", "1DEPTH", 1);
        SetOwnTime(instance, false);
        break;
    case MAP_MATERIAL_LAND:
    case MAP_MATERIAL_HILL:
    case MAP_MATERIAL_WATER:
        instance.GroupBits = MAP_GROUP_TERRAIN;
        instance.SetRenderState(RSK_CULL, 0x4);
        instance.SetRenderState(RSK_ALPHAMODE, RSK_ALPHA_OPAQUE);
        Shader(instance, kind == MAP_MATERIAL_WATER ? "Water_VS.bin" : "Land_VS.bin", pass, 1);
        Shader(instance, kind == MAP_MATERIAL_WATER ? "Water_PS.bin" : "Land_PS.bin", pass, 0);
        Shader(instance, "Shadow_Land_PS.bin", "1DEPTH", 0);
        if (kind == MAP_MATERIAL_WATER)
            SetOwnTime(instance, true);
        break;
    case MAP_MATERIAL_ARMY:
        instance.GroupBits = MAP_GROUP_ARMIES;
        instance.SetRenderState(RSK_CULL, 0x4);
        instance.SetRenderState(RSK_ALPHAMODE, RSK_ALPHA_TEST128);
        SetPick(instance, ArmyPickId(pickId));
        // Unlike buildings and objects, armies take the skinned shaders without a test for bones;
        // with no skin matrices, no joint constants are added.
        SetSkinned(instance, pass);
        break;
    case MAP_MATERIAL_ROUTE:
        instance.GroupBits = MAP_GROUP_ROUTE;
        // Of the masks in Landscape_Pipeline.cpp, MainMask alone lets the route through, so it
        // needs shaders for the main pass only and casts no shadow.
        instance.SortPriority = 6;
        instance.SetRenderState(RSK_CULL, 0x4);
        instance.SetRenderState(RSK_DEPTHWRITE, 0);
        instance.SetRenderState(RSK_ALPHAMODE, RSK_ALPHA_BLEND);
        instance.SetRenderState(RSK_SRCBLEND, 2);
        instance.SetRenderState(RSK_DESTBLEND, 0);
        Shader(instance, "PathArrow_VS.bin", pass, 1);
        Shader(instance, "PathArrow_PS.bin", pass, 0);
        break;
    // An unknown kind, such as 2, keeps the matrix constants added above but gets no group, states
    // or shaders here.
    default:
        break;
    }
}
