/*
 * Adds figures, their equipment, effect parts and pick meshes to the arena scene, and takes
 * everything down again. The Add functions and LoadPersonageModel share ArenaNewInstance for the
 * base constants, then layer material, shaders and states on top. Body meshes are shared: a unit
 * type remembers the index of its mesh, and FreePersonageModel gives it back when no other model
 * record and not the map uses it. ClearArenaScene ends the scene by removing objects, models,
 * marks and the arena's texture group.
 */
#include "scenes/arena/Arena_Personages.h"

#include <cstdio>

#include "model/Support.h"
#include "model/personage/Personage.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_StateKey.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/arena/Arena_Objects.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"

std::vector<TBattleEffect> BattleEffectTable;
// Both model lists are searched before a body mesh is given back, so a record that is still drawn
// has to stay in one of them.
std::vector<TPersRenderAnimationData> ArenaPersonageModels;
std::vector<TPersRenderAnimationData> ArenaPersonageModels2;
// The marks own their bar sprites; clearing these lists without ArenaFreeMarkSprites would leave
// the sprites allocated.
std::vector<TPersFieldView> ArenaPersonageMarks1;
std::vector<TPersFieldView> ArenaPersonageMarks2;

// For its lifetime, textures load into the arena's group, which is how ClearArenaScene can free
// them together.
TArenaTextureLoads::TArenaTextureLoads()
{
    if (MainRender == nullptr)
        return;
    // Saved before the options change, so the destructor can put back what was set outside.
    Flags = MainRender->TextureLoadFlags;
    Group = MainRender->TextureLoadGroup;
    MainRender->Texture_SetLoadOptions(1, ARENA_TEXTURE_GROUP);
}

// Objects of this type must end in the reverse order of their creation, as local variables do;
// otherwise an older state would be restored too early.
TArenaTextureLoads::~TArenaTextureLoads()
{
    if (MainRender != nullptr)
        MainRender->Texture_SetLoadOptions(Flags, Group);
}

namespace {

const char* const ArenaModelsScene = "ARENA";

constexpr int32_t ArenaSortPersonage = 2;
constexpr int32_t ArenaSortGhost = 5;

// A new "ARENA" instance of the mesh with the constants every arena
// instance draws with; nullptr without the scene.
T3D_SceneMesh* ArenaNewInstance(int32_t mesh, const std::string& name, bool skinned, int32_t& index)
{
    // Set before the scene is tested, so a caller that keeps the index sees -1 on failure.
    index = -1;
    T3D_Scene* scene = ArenaScene();
    if (scene == nullptr)
        return nullptr;
    index = scene->AddMesh(mesh, name);
    T3D_SceneMesh* instance = scene->GetMesh(index);
    SetArenaInstanceMatrices(*instance);
    if (skinned)
        SetArenaJointConstants(*instance);
    return instance;
}

// The material of a model's settings (colorization kept as red, green,
// blue, already normalised).
TArenaMaterial ArenaModelMaterial(const TModelSettings& m)
{
    TArenaMaterial material;
    material.Ambient = m.Ambient;
    material.Gamma = m.Gamma;
    material.Occlusion = m.Occlusion;
    material.Normal = m.Normal;
    material.Specular = m.Specular;
    material.SpecularSRE = m.SpecularSRE;
    // The settings hold red, green, blue, while the shader constant takes blue first: (0.2, 0.5,
    // 1) becomes (1, 0.5, 0.2, 1).
    material.Colorization = TVec4{m.ColorizationColor[2], m.ColorizationColor[1], m.ColorizationColor[0], 1};
    material.ColorizationStrength = m.ColorizationStrength;
    return material;
}

std::string ArenaModelPixelShader(uint8_t specularType)
{
    switch (specularType) {
    case 1:
        return "Normaled_Phong_PS.bin";
    case 2:
        return "Normaled_Cook_PS.bin";
    default:
        return "Normaled_PS.bin";
    }
}

// Material, programs and states shared by bodies and equipment.
void ArenaSetupModel(T3D_SceneMesh& instance, const TModelSettings& m, uint32_t groups)
{
    // Alpha, depth and sort priority are left open here; the caller follows with ArenaSetSolid or
    // the ghost's blending.
    SetArenaMaterialConstants(instance, ArenaModelMaterial(m));
    // Assigns the groups whole, so bits added earlier would be lost.
    instance.GroupBits = (m.Shadow != 0 ? ARENA_GROUP_SHADOW : ARENA_GROUP_NO_SHADOW) | groups;
    instance.SetShader(ArenaShadersFolder + ArenaModelPixelShader(m.SpecularType), "MAIN", 0);
    SetArenaSkinnedShaders(instance);
    SetArenaDepthPixelShader(instance, ArenaShadersFolder + "Depth_Alpha_PS.bin");
    instance.SetRenderState(RSK_CULL, ARENA_CULL_CLOCKWISE);
}

// Takes the coverage choice from RenderSettings, while scene objects and effects take theirs from
// SceneInfo.
void ArenaSetSolid(T3D_SceneMesh& instance)
{
    instance.SortPriority = ArenaSortPersonage;
    instance.SetRenderState(RSK_ALPHAMODE,
                            static_cast<int32_t>(RenderSettings.ATOC != 0 ? RSK_ALPHA_COVERAGE : RSK_ALPHA_TEST128));
    instance.SetRenderState(RSK_DEPTHTEST, 1);
    instance.SetRenderState(RSK_DEPTHWRITE, 1);
}

// The settings of the unit type whose models this type's models follow.
const TModelSettings& ArenaUnitModelSettings(int32_t unitType)
{
    // Follows BaseType one step only; 0 or a number outside the table keeps the type's own
    // settings.
    const int32_t index = UnitTypes[unitType].BaseType;
    if (index != 0 && UnitTypes.InRange(index))
        return UnitTypes[index].ModelSettings;
    return UnitTypes[unitType].ModelSettings;
}

// The unit type whose figure a type wears: its own, or for a scenario type
// that names no file of its own, the figure of the type its UnitType names.
int32_t ArenaFigureType(int32_t unitType)
{
    const TPersonage& type = UnitTypes[unitType];
    // Positive numbers keep their own figure even without a file name; LoadPersonageModel then
    // finds no name and loads no body.
    if (!type.FileName.Str().empty() || unitType > 0)
        return unitType;
    const int32_t worn = type.UnitType;
    // The other type is taken only if it exists, differs from this one and names a file. The step
    // is not repeated for that type's own UnitType.
    if (worn == 0 || worn == unitType || !UnitTypes.InRange(worn) || UnitTypes[worn].FileName.Str().empty())
        return unitType;
    return worn;
}

int32_t ArenaLoadBodyMesh(TPersonage& type)
{
    // An arena mesh comes first, then one the map has already loaded. The map's mesh is not
    // entered in ArenaModelIndex, so the two indices keep telling who loaded it.
    if (type.ArenaModelIndex >= 0)
        return type.ArenaModelIndex;
    if (type.MapModelIndex >= 0)
        return type.MapModelIndex;
    const std::string base = ExtractBaseName(type.FileName.Str());
    const int32_t mesh = MainRender->Mesh_Add(MESH_SKINNED, base, 0);
    // Recorded at once, so the next figure of this type shares the mesh instead of loading the
    // file again.
    type.ArenaModelIndex = mesh;
    const std::string file = PersonagesFolder + base + ".D3D";
    TStringArray names;
    MainRender->Mesh_FindNames(file, names);
    MainRender->Mesh_Load(mesh, file, names.front(), 2);
    return mesh;
}

// Whether a model record other than data uses the mesh.
bool ArenaMeshHeldByOthers(const TPersRenderAnimationData& data)
{
    for (const std::vector<TPersRenderAnimationData>* list : {&ArenaPersonageModels, &ArenaPersonageModels2})
        for (const TPersRenderAnimationData& other : *list)
            if (&other != &data && other.RenderMesh == data.RenderMesh)
                return true;
    return false;
}

void ArenaFreeMarkSprites(std::vector<TPersFieldView>& marks)
{
    for (TPersFieldView& mark : marks)
        for (int32_t& sprite : mark.BarSprites) {
            if (sprite >= 0 && MainRender != nullptr)
                MainRender->Sprite_Free(sprite);
            // A negative number marks a slot without a sprite.
            sprite = -1;
        }
    marks.clear();
}

} // namespace

// Returns the scene index, or -1 without a scene. The instance gets no joints and no full
// material, just the pick colour and a neutral k_AGSO for the selection shader.
int32_t AddArenaPickMesh(int32_t mesh, const std::string& name, int32_t pick)
{
    int32_t index = -1;
    T3D_SceneMesh* instance = ArenaNewInstance(mesh, name, false, index);
    if (instance == nullptr)
        return -1;
    SetArenaPickIndex(*instance, static_cast<uint32_t>(pick));
    instance->Constants.SetVec4(CONSTANT_PIXEL, 0, "k_AGSO", 1, 1, 1, 1, ARENA_SHADER_GROUPS);
    const std::string& folder = ArenaShadersFolder;
    instance->SetShader(folder + "Picking_VS.bin", "CP_INDEX", 1);
    instance->SetShader(folder + "Normaled_VS.bin", "MAIN", 1);
    instance->SetShader(folder + "Selection_PS.bin", "MAIN", 0);
    instance->SetRenderState(RSK_CULL, ARENA_CULL_CLOCKWISE);
    instance->SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_OPAQUE));
    return index;
}

// Both the effect and the part number are checked, and -1 is the answer for either out of range as
// well as for a missing scene.
int32_t AddArenaEffectMesh(int32_t effect, int32_t n, const std::string& name)
{
    if (effect < 0 || effect >= static_cast<int32_t>(BattleEffectTable.size()))
        return -1;
    std::vector<TBattleEffectPart>& parts = BattleEffectTable[static_cast<size_t>(effect)].Parts;
    if (n < 0 || n >= static_cast<int32_t>(parts.size()))
        return -1;
    TBattleEffectPart& part = parts[static_cast<size_t>(n)];
    int32_t index = -1;
    T3D_SceneMesh* instance = ArenaNewInstance(part.Mesh, name, true, index);
    if (instance == nullptr)
        return -1;
    // Effect parts start hidden and have to be shown by whoever plays the effect.
    instance->Visible = 0;
    const std::string& folder = ArenaShadersFolder;
    SetArenaSkinnedShaders(*instance);
    SetArenaDepthPixelShader(*instance, folder + "Depth_Alpha_PS.bin");
    instance->SetShader(folder + "Normaled_PS.bin", "MAIN", 0);
    instance->SetRenderState(RSK_CULL, ArenaCullOfSides(part.Sides));
    // Has to precede SetArenaAlphaMode, which adds the blended bit to these groups.
    instance->GroupBits = (part.Shadow != 0 ? ARENA_GROUP_SHADOW : ARENA_GROUP_NO_SHADOW) | ARENA_GROUP_SCENE_OBJECT;
    // Also replaces the depth program set above, so an opaque part ends with "Depth_PS.bin".
    SetArenaAlphaMode(*instance, part.Alpha, SceneInfo.UseAlfaTestATOC != 0);
    // Comes after the ordinary main program, because the last one set for a pass is the one that
    // stays.
    if (part.Alpha == ARENA_ALPHA_ADD)
        instance->SetShader(folder + "Over_PS.bin", "MAIN", 0);
    part.ColorizationValue = ArenaNormalisedColor(part.Colorization_Color);
    TArenaMaterial m;
    m.Ambient = part.Ambient;
    m.Gamma = part.Gamma;
    m.Occlusion = 100;
    m.Normal = part.Normal;
    m.Specular = part.Specular;
    m.SpecularSRE = 100;
    m.Colorization = part.ColorizationValue;
    m.ColorizationStrength = part.Colorization_Strength;
    SetArenaMaterialConstants(*instance, m);
    return index;
}

int32_t AddArenaEquipmentMesh(int32_t item, int32_t mesh, int32_t pick, const std::string& name)
{
    int32_t index = -1;
    T3D_SceneMesh* instance = ArenaNewInstance(mesh, name, true, index);
    if (instance == nullptr)
        return -1;
    SetArenaPickIndex(*instance, static_cast<uint32_t>(pick));
    // Item numbers run from 1 to ItemMax; for others the mesh is still added, with the default
    // settings.
    const bool known = item >= 1 && item <= ItemMax;
    ArenaSetupModel(*instance, known ? ItemTable[item].Model : DefaultModelSettings(), 0);
    ArenaSetSolid(*instance);
    // The item's own mesh carries the map's small textures: the arena takes
    // the large ones of the same names where they exist.
    if (const T3D_Mesh* itemMesh = MainRender->Mesh_Get(mesh))
        for (const T3D_MeshStageTexture& stage : itemMesh->StageTextures) {
            const T3D_Texture* texture = stage.TextureSlot > 0 ? TextureAt(*MainRender, stage.TextureSlot) : nullptr;
            if (texture == nullptr)
                continue;
            const std::string file = WeaponsFolder + "Textures\\" + ExtractBaseName(texture->FileName) + ".DDS";
            // Without a large file of that name the stage keeps the texture the mesh brought
            // along.
            if (FileExistsMask(file))
                instance->SetTexture(file, stage.Stage, 0);
        }
    return index;
}

void LoadPersonageModel(const std::string& name, int32_t unitType, TPersRenderAnimationData& data, int32_t pick)
{
    // What the record held before is dropped, not freed, so a record in use has to go through
    // FreePersonageModel first.
    data = TPersRenderAnimationData{};
    data.UnitType = unitType;
    if (MainRender == nullptr || !UnitTypes.InRange(unitType))
        return;
    // The figure may come from another type, while data.UnitType keeps the one asked for; freeing
    // repeats the same lookup to reach this record again.
    TPersonage& type = UnitTypes[ArenaFigureType(unitType)];
    const std::string base = ExtractBaseName(type.FileName.Str());
    // A unit type without a figure has no body to show.
    if (base.empty())
        return;
    // Stored before the instance is made, so FreePersonageModel can give the mesh back even if no
    // instance follows.
    data.RenderMesh = ArenaLoadBodyMesh(type);
    T3D_SceneMesh* instance = ArenaNewInstance(data.RenderMesh, name, true, data.Instance);
    if (instance == nullptr)
        return;
    SetArenaPickIndex(*instance, static_cast<uint32_t>(pick));
    // Uses the unit's own type and its BaseType, not the type whose figure it wears.
    ArenaSetupModel(*instance, ArenaUnitModelSettings(unitType), ARENA_GROUP_PERSONAGE);
    if (UnitTypes[unitType].Nature == static_cast<uint8_t>(TPersNature::Ghost)) {
        // Ghosts add their colour to the picture and write no depth, so what lies behind them can
        // still be drawn.
        instance->SortPriority = ArenaSortGhost;
        SetArenaBlending(*instance, ARENA_BLEND_ONE);
        instance->SetRenderState(RSK_DEPTHTEST, 1);
        instance->SetRenderState(RSK_DEPTHWRITE, 0);
    } else {
        ArenaSetSolid(*instance);
    }
    const std::string textures = PersonagesFolder + "Textures\\" + base;
    const char* const suffixes[3] = {"_d", "_s", "_n"};
    // Stages 0, 1 and 2 take the suffixes in this order. A missing file leaves that stage as the
    // mesh has it.
    for (int32_t stage = 0; stage < 3; stage++) {
        const std::string file = textures + suffixes[stage] + ".DDS";
        if (FileExistsMask(file))
            instance->SetTexture(file, stage, 0);
    }
}

void FreePersonageModel(TPersRenderAnimationData& data)
{
    // Attached equipment goes first, while the record still names its body.
    DetachAllHardPoints(ArenaModelsScene, data, true);
    if (data.Instance >= 0)
        if (T3D_Scene* scene = ArenaScene())
            scene->RemoveMesh(data.Instance);
    // The last model of a mesh gives it back, unless the map still draws it.
    if (data.RenderMesh >= 0 && !ArenaMeshHeldByOthers(data) && UnitTypes.InRange(data.UnitType)) {
        TPersonage& type = UnitTypes[ArenaFigureType(data.UnitType)];
        // Forgets the arena's index even if the map keeps the mesh, so a later load does not use a
        // freed number.
        if (type.ArenaModelIndex == data.RenderMesh)
            type.ArenaModelIndex = -1;
        // If two records share mesh 7, freeing the first leaves it because the second still holds
        // it; the second then frees it here, unless MapModelIndex is 7 too.
        if (type.MapModelIndex != data.RenderMesh && MainRender != nullptr)
            MainRender->Mesh_Free(data.RenderMesh);
    }
    // Comes last, since the steps above need the instance, the mesh and the unit type.
    ResetPersonageRender(data);
}

void ClearArenaScene()
{
    // The objects are removed by index, so the list may be cleared only afterwards.
    for (int32_t i = 0; i < static_cast<int32_t>(SceneInfo.Objects.size()); i++)
        RemoveArenaObject(i);
    SceneInfo.Objects.clear();
    SceneInfo.BattlefieldObject = -1;
    ArenaObjectCount = 0;
    for (std::vector<TPersRenderAnimationData>* list : {&ArenaPersonageModels, &ArenaPersonageModels2}) {
        // Each record is freed while it still stands in its list, where the check for shared
        // meshes looks for it.
        for (TPersRenderAnimationData& model : *list)
            FreePersonageModel(model);
        list->clear();
    }
    ArenaFreeMarkSprites(ArenaPersonageMarks1);
    ArenaFreeMarkSprites(ArenaPersonageMarks2);
    // Takes out what the steps above did not own, such as pick and effect meshes.
    if (T3D_Scene* scene = ArenaScene())
        scene->ClearMeshes(0);
    // The textures go after the instances that draw with them.
    if (MainRender != nullptr)
        MainRender->Texture_FreeGroup(ARENA_TEXTURE_GROUP, 1);
    TentSceneLoaded = 0;
}
