/*
 * Turns an arena script into the SceneInfo record and into mesh instances of the "ARENA" scene.
 * Section 0 holds the look and the camera; each later section describes one object, an emitter or
 * a mesh. A full load reads section 0 first, then fills the object records and gives the mesh
 * objects a render mesh, shared where records match, and an instance. Materials, shaders, colours
 * and sun power follow once the list is complete. Other functions remove single objects, reload
 * just the look, or pick the script file for a time of day.
 */
#include "scenes/arena/Arena_SceneFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/QX9_System.h"
#include "engine/QX9_System_Script.h"
#include "model/Support.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "platform/os/OS.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"

// The loaded scene. Object numbers passed to the functions here, and BattlefieldObject, are
// positions in its Objects list.
TSceneInfo SceneInfo;

namespace {

// Stands in for a colorize colour of 0, so a script cannot ask for black there.
constexpr uint32_t ArenaWhite = 0xFFFFFF;

// The second argument picks a value of the key, counted from 1: "Target_pos" is read with 1, 2 and
// 3 for x, y and z.
int32_t ArenaReadInt(const TScript& script, const char* key)
{
    return script.ReadInteger(key, 1, 0);
}

float ArenaReadFloat(const TScript& script, const char* key)
{
    return script.ReadFloat(key, 1, 0);
}

uint8_t ArenaReadFlag(const TScript& script, const char* key)
{
    return script.ReadBool(key, 1) ? 1 : 0;
}

std::string ArenaReadText(const TScript& script, const char* key)
{
    return script.ReadString(key, 0);
}

// The index of a word in a list, or -1.
int32_t ArenaWordIndex(const std::string& word, std::initializer_list<const char*> words)
{
    int32_t i = 0;
    for (const char* w : words) {
        // The comparison is exact, case included: "Convex" does not match "convex" and ends in -1.
        if (word == w)
            return i;
        i++;
    }
    return -1;
}

// The look of the arena: the "Scene" keys from "UseShadow" to
// "ColorizeFog_Strength" (the current section must be "Scene").
void ArenaReadSceneLook(const TScript& script)
{
    TSceneInfo& s = SceneInfo;
    s.UseShadow = ArenaReadFlag(script, "UseShadow");
    s.UseTestMode = ArenaReadFlag(script, "UseTestMode");
    s.UseAlfaTestATOC = ArenaReadFlag(script, "UseAlfaTestATOC");
    s.FixCamera = ArenaReadFlag(script, "FixCamera");
    s.SunPower = ArenaReadInt(script, "SunPower");
    s.Gamma = ArenaReadInt(script, "Gamma");
    s.Ambient = ArenaReadInt(script, "Ambient");
    s.LightRotate = ArenaReadInt(script, "LightRotate");
    s.LightHeight = ArenaReadInt(script, "LightHeight");
    s.ShadowBlur = ArenaReadInt(script, "ShadowBlur");
    s.SkyLight = ArenaReadInt(script, "SkyLight");
    s.Occlusion = ArenaReadInt(script, "Occlusion");
    s.Fog = ArenaReadFlag(script, "Fog");
    // Read through the integer reader and then widened, unlike FogStrength, which is read as a
    // float.
    s.FogDistance = static_cast<float>(ArenaReadInt(script, "FogDistance"));
    s.FogStrength = ArenaReadFloat(script, "FogStrength");
    s.DepthField = ArenaReadFlag(script, "DepthField");
    s.DOFDistance = ArenaReadInt(script, "DOFDistance");
    s.DOFWidth = ArenaReadInt(script, "DOFWidth");
    // The colours go through a signed integer; the cast keeps the bits, so -1 becomes 0xFFFFFFFF.
    s.LightColor = static_cast<uint32_t>(ArenaReadInt(script, "LightColor"));
    s.ShadowColor = static_cast<uint32_t>(ArenaReadInt(script, "ShadowColor"));
    s.FogColor = static_cast<uint32_t>(ArenaReadInt(script, "FogColor"));
    s.BkgColor = static_cast<uint32_t>(ArenaReadInt(script, "BkgColor"));
    s.Colorize_Color = static_cast<uint32_t>(ArenaReadInt(script, "Colorize_Color"));
    s.ColorizeFog_Color = static_cast<uint32_t>(ArenaReadInt(script, "ColorizeFog_Color"));
    s.Colorize_Strength = ArenaReadInt(script, "Colorize_Strength");
    s.ColorizeFog_Strength = ArenaReadInt(script, "ColorizeFog_Strength");
    // No script key switches this on: reading the look sets it to 0 each time.
    s.UseSSAO = 0;
    // The render setting can only switch the flag on; with ATOC at 0 the script's own value stays.
    if (RenderSettings.ATOC != 0)
        s.UseAlfaTestATOC = 1;
    if (s.Colorize_Color == 0)
        s.Colorize_Color = ArenaWhite;
    if (s.ColorizeFog_Color == 0)
        s.ColorizeFog_Color = ArenaWhite;
}

// Kept apart from the look so that LoadArenaSceneParams leaves the angles, the distance and the
// target as they are. FixCamera is read with the look and therefore does change there.
void ArenaReadSceneCamera(const TScript& script)
{
    TSceneInfo& s = SceneInfo;
    s.Angle_X = ArenaReadFloat(script, "Angle_X");
    s.Angle_Y = ArenaReadFloat(script, "Angle_Y");
    s.Distance = ArenaReadFloat(script, "Distance");
    s.Target_pos = TVec3{script.ReadFloat("Target_pos", 1, 0), script.ReadFloat("Target_pos", 2, 0),
                         script.ReadFloat("Target_pos", 3, 0)};
}

// Fills the record from three key tables, where entry i names the key of array element i, so the
// order of a table fixes the meaning of its array. An emitter gets no render mesh or instance
// here; later steps tell it apart by MeshType.
void ArenaReadEmitter(const TScript& script, TObjectInfo& o)
{
    o.MeshType = ARENA_MESH_EMITTER;
    o.MeshName = ArenaReadText(script, "MeshName");
    for (int32_t i = 0; i < ArenaEmitterValueCount; i++)
        o.EmitterValues[i] = ArenaReadFloat(script, ArenaEmitterValueKeys[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < ArenaEmitterWaveCount; i++)
        o.EmitterWaves[i] = ArenaReadFlag(script, ArenaEmitterWaveKeys[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < ArenaEmitterForceCount; i++)
        o.EmitterForces[i] = ArenaReadFloat(script, ArenaEmitterForceKeys[static_cast<size_t>(i)]);
}

// Fills the rest of a mesh object's record. The caller has already set UID, Name, Path, Texture
// and MeshType, and SceneInfo.Folder must be set because the animation fallback uses it.
void ArenaReadMeshObject(const TScript& script, TObjectInfo& o)
{
    const std::string& folder = SceneInfo.Folder;
    o.MeshName = ArenaReadText(script, "MeshName");
    o.Visible = ArenaReadFlag(script, "Visible");
    o.Ambient = ArenaReadInt(script, "Ambient");
    o.Occlusion = ArenaReadInt(script, "Occlusion");
    o.Gamma = ArenaReadInt(script, "Gamma");
    o.Colorization_Color = static_cast<uint32_t>(ArenaReadInt(script, "Colorization_Color"));
    if (o.Colorization_Color == 0)
        o.Colorization_Color = ArenaWhite;
    o.Colorization_Strength = ArenaReadInt(script, "Colorization_Strength");
    o.Specular_SRE = ArenaReadInt(script, "Specular_SRE");
    // A value of 0 counts as not given and becomes 100; Scale below follows the same rule, so an
    // object cannot be scaled to nothing through the script.
    if (o.Specular_SRE == 0)
        o.Specular_SRE = 100;
    o.Scale = ArenaReadInt(script, "Scale");
    if (o.Scale == 0)
        o.Scale = 100;
    o.OffsetIgnoration = ArenaReadFlag(script, "OffsetIgnoration");
    o.Shadow = ArenaReadFlag(script, "Shadow");
    o.WaterMirrored = ArenaReadFlag(script, "WaterMirrored");
    o.Tags = ArenaReadText(script, "Tags");
    o.UseSpecular = ArenaReadFlag(script, "UseSpecular");
    o.Specular = ArenaReadInt(script, "Specular");
    const std::string specularType = ArenaReadText(script, "SpecularType");
    // Exact match on the spelling used in the scripts, with a K: any other word, "Cook-Torrance"
    // included, gives ARENA_SPECULAR_NONE.
    o.SpecularType = specularType == "Phong"           ? ARENA_SPECULAR_PHONG
                     : specularType == "Kook-Torrance" ? ARENA_SPECULAR_COOK
                                                       : ARENA_SPECULAR_NONE;
    o.UseNormal = ArenaReadFlag(script, "UseNormal");
    o.Normal = ArenaReadInt(script, "Normal");
    // Words the reader does not know leave the field as it was.
    const int32_t sides = ArenaWordIndex(ArenaReadText(script, "Sides"), {"convex", "two sided", "concave"});
    if (sides >= 0)
        o.Sides = sides;
    // The position in the list is the stored value, as for Sides above: "alpha-blend" gives 2.
    // Reordering the words would change what existing scripts mean.
    const int32_t alpha =
        ArenaWordIndex(ArenaReadText(script, "Alpha"), {"none", "alpha-test", "alpha-blend", "linear-add"});
    if (alpha >= 0)
        o.Alpha = alpha;
    o.Animation = ArenaReadText(script, "Animation");
    // A path that exists as written is kept. Otherwise the same file name is taken from the
    // scene's folder, without testing whether it exists there.
    if (!o.Animation.empty() && !FileExistsMask(o.Animation))
        o.Animation = folder + ExtractNameStr(o.Animation);
    o.TransparencyShowFrom = ArenaReadInt(script, "TransparencyShowFrom");
    o.TransparencyShowTo = ArenaReadInt(script, "TransparencyShowTo");
    o.TransparencyHideFrom = ArenaReadInt(script, "TransparencyHideFrom");
    o.TransparencyHideTo = ArenaReadInt(script, "TransparencyHideTo");
    o.TextureModification = ArenaReadText(script, "TextureModification");
    o.TextureShowFrom = ArenaReadInt(script, "TextureShowFrom");
    o.TextureHideFrom = ArenaReadInt(script, "TextureHideFrom");
    o.TextureShowTo = ArenaReadInt(script, "TextureShowTo");
    o.TextureHideTo = ArenaReadInt(script, "TextureHideTo");
    o.BorderHardPercent = ArenaReadInt(script, "BorderHardPercent");
    o.GlowBorder = ArenaReadFlag(script, "GlowBorder");
    o.LightSource = ArenaReadFlag(script, "LightSource");
    o.LightDropShadow = ArenaReadFlag(script, "LightDropShadow");
    o.GlowBorderStrength = ArenaReadInt(script, "GlowBorderStrength");
    o.LightSourcePercent = ArenaReadInt(script, "LightSourcePercent");
    o.LightSourceColor = ArenaReadInt(script, "LightSourceColor");
    o.LightSourceStrength = ArenaReadInt(script, "LightSourceStrength");
    o.TextureAnimationGridCol = ArenaReadInt(script, "TextureAnimationGridCol");
    o.TextureAnimationGridRow = ArenaReadInt(script, "TextureAnimationGridRow");
    o.TextureAnimationFrequency = ArenaReadInt(script, "TextureAnimationFrequency");
    // Six keys, "AnimationAddObj0" to "AnimationAddObj5", each with an object name as value 1 and
    // its UID as value 2.
    for (int32_t slot = 0; slot < 6; slot++) {
        const std::string key = "AnimationAddObj" + std::to_string(slot);
        o.AddObj[slot].ObjectName = script.ReadString(key, 1);
        o.AddObj[slot].UID = script.ReadInteger(key, 2, 0);
    }
    o.RotateV = ArenaReadInt(script, "RotateV");
    o.RotateG = ArenaReadInt(script, "RotateG");
    o.X = ArenaReadFloat(script, "X");
    o.Y = ArenaReadFloat(script, "Y");
    o.Z = ArenaReadFloat(script, "Z");
    TVec3 up{script.ReadFloat("Orientation", 1, 0), script.ReadFloat("Orientation", 2, 0),
             script.ReadFloat("Orientation", 3, 0)};
    // A vector with all three parts near zero has no usable direction to normalise, so it is
    // turned upright: (0, 0, 0) becomes (0, 1, 0). One larger part is enough to keep the script's
    // direction: (0.02, 0, 0) normalises to (1, 0, 0).
    if (std::fabs(up.x) < 0.01f && std::fabs(up.y) < 0.01f && std::fabs(up.z) < 0.01f)
        up.y = 1;
    Vec3Normalize(up, o.Orientation);
}

// Whether two file names name the same file (names are case-insensitive).
bool ArenaSameFileName(const std::string& a, const std::string& b)
{
    return LowerCaseStr(a) == LowerCaseStr(b);
}

// How a mesh type is loaded: Format goes to Mesh_Add, Option to Mesh_Load.
struct TArenaMeshLoad {
    int32_t Format;
    uint8_t Option;
};

TArenaMeshLoad ArenaMeshLoadOf(uint8_t type, const std::string& file)
{
    switch (type) {
    case ARENA_MESH_GRASS:
        return {MESH_GRASS, 5};
    case ARENA_MESH_TREECOMA: {
        const std::string lower = LowerCaseStr(file);
        // The test runs over the whole lower-cased path, so a folder with "spruce" or "elka" in
        // its name selects option 5 as well.
        const bool conifer = lower.find("spruce") != std::string::npos || lower.find("elka") != std::string::npos;
        return {MESH_TREECOMA, static_cast<uint8_t>(conifer ? 5 : 4)};
    }
    case ARENA_MESH_WATER:
        return {MESH_WATER, 1};
    case ARENA_MESH_SKINNED:
        return {MESH_SKINNED, 1};
    default: // "BillBoard", "Textured", "NormalMapped" and unknown words
        return {MESH_NORMALMAPPED, 1};
    }
}

// The record whose render mesh object i may share, or -1.
int32_t ArenaSharedMeshOwner(int32_t i, const std::string& file)
{
    // In LoadArenaScene the records carry the scene's folder as Path while the battlefield's mesh
    // comes from the interface folder, so the folder test normally keeps the battlefield from
    // sharing a mesh.
    const std::vector<TObjectInfo>& objects = SceneInfo.Objects;
    const TObjectInfo& o = objects[static_cast<size_t>(i)];
    const std::string folder = ExtractPathStr(file);
    const std::string base = ExtractBaseName(file);
    for (size_t j = 0; j < objects.size(); j++) {
        const TObjectInfo& other = objects[j];
        // Skips the object itself and records without a render mesh, such as those whose mesh was
        // removed.
        if (static_cast<int32_t>(j) == i || other.RenderMesh < 0)
            continue;
        // The mesh type has to match too, because it decides the format the mesh was loaded in.
        // Mesh names are compared exactly, folders and file names without regard to case.
        if (other.MeshType == o.MeshType && other.MeshName == o.MeshName && ArenaSameFileName(other.Path, folder) &&
            ArenaSameFileName(ExtractBaseName(other.Name), base))
            return static_cast<int32_t>(j);
    }
    return -1;
}

// Picks the vertex shader by mesh type. A type outside the cases, such as the 0 of an unknown
// word, gets none here.
void ArenaSetVertexShaders(T3D_SceneMesh& instance, uint8_t type)
{
    const std::string& folder = ArenaShadersFolder;
    switch (type) {
    case ARENA_MESH_BILLBOARD:
    case ARENA_MESH_TEXTURED:
    case ARENA_MESH_NORMALMAPPED:
        instance.SetShader(folder + "Normaled_VS.bin", "MAIN", 1);
        break;
    case ARENA_MESH_GRASS:
        instance.SetShader(folder + "Grass_VS.bin", "MAIN", 1);
        break;
    case ARENA_MESH_TREECOMA:
        instance.SetShader(folder + "TreeComa_VS.bin", "MAIN", 1);
        break;
    case ARENA_MESH_WATER:
        instance.SetShader(folder + "Water_VS.bin", "MAIN", 1);
        break;
    case ARENA_MESH_SKINNED:
        // The arena has no position and normal picking passes: only the
        // index pass picks skinned objects.
        instance.SetShader(folder + "Picking_Skinned_VS.bin", "CP_INDEX", 1);
        // The depth passes need the skinned shader as well, or the shadows would not follow the
        // pose drawn in "MAIN".
        for (const char* pass : {"1DEPTH", "2DEPTH", "3DEPTH"})
            instance.SetShader(folder + "Depth_Skinned_VS.bin", pass, 1);
        instance.SetShader(folder + "Skinned_VS.bin", "MAIN", 1);
        break;
    default:
        break;
    }
}

// Looks for variants of the object's texture name: "_d" goes to slot 0, "_s" to slot 1 and "_n" to
// slot 2. Only slot 0 falls back to the texture itself; the other slots are left unset when no
// variant is found.
void ArenaSetTextures(T3D_SceneMesh& instance, const TObjectInfo& o)
{
    const std::string& extension = ArenaSettings.TextureExtension;
    std::string file;
    if (FindFileVariant(o.Texture, "_d", extension, file))
        instance.SetTexture(file, 0, 0);
    else if (FileExistsMask(o.Texture))
        instance.SetTexture(o.Texture, 0, 0); // the error picture stands in
    if (FindFileVariant(o.Texture, "_s", extension, file))
        instance.SetTexture(file, 1, 0);
    // A range test on the type's number, so it depends on the order of the mesh type constants.
    if (o.MeshType >= ARENA_MESH_NORMALMAPPED && o.MeshType <= ARENA_MESH_SKINNED &&
        FindFileVariant(o.Texture, "_n", extension, file))
        instance.SetTexture(file, 2, 0);
}

// Stops the program: the arena a screen needs cannot be shown.
[[noreturn]] void ArenaStopWithoutScene(const char* operation, const std::string& fileName)
{
    FatalError(operation, fileName, "FILE NOT FOUND!");
}

} // namespace

// Matches exactly, case included. The list position plus one is the type: "BillBoard" gives 1,
// "Skinned" gives 7, and an unknown word gives -1 + 1 = 0. "Emitter" is tested first because it
// has no place in that numbering.
uint8_t ArenaMeshTypeOf(const std::string& word)
{
    if (word == "Emitter")
        return ARENA_MESH_EMITTER;
    const int32_t i =
        ArenaWordIndex(word, {"BillBoard", "Textured", "NormalMapped", "Grass", "TreeComa", "Water", "Skinned"});
    return static_cast<uint8_t>(i + 1);
}

// Registers the instance's two matrix products: "Proj" from its own WORLD, the scene's world
// matrix and the scene's projection, and "Proj_pixel" from "Proj" and the pixel matrix. The
// factors are added in multiplication order, which must stay. The scene's matrix pointers are
// dereferenced, so they have to be set before an instance is made.
void SetArenaInstanceMatrices(T3D_SceneMesh& instance)
{
    T3D_Scene& scene = *instance.Scene;
    instance.Constants.AddMatrixProduct(CONSTANT_VERTEX, 0, "Proj", ARENA_SHADER_GROUPS);
    instance.Constants.AddFactorName("Proj", "WORLD");
    instance.Constants.AddFactorPtr("Proj", *scene.WorldMatrix);
    instance.Constants.AddFactorPtr("Proj", *scene.ProjMatrix);
    instance.Constants.AddMatrixProduct(CONSTANT_PIXEL, 15, "Proj_pixel", ARENA_SHADER_GROUPS);
    instance.Constants.AddFactorName("Proj_pixel", "Proj");
    instance.Constants.AddFactorPtr("Proj_pixel", SceneInfo.PixelMatrix);
}

void SetArenaJointConstants(T3D_SceneMesh& instance)
{
    // The pose vector is sized once, with the instance: the addresses hold.
    const size_t joints = std::min<size_t>(instance.SkinMatrices.size(), 70);
    // Each joint takes three slots from 32 on: joint 0 starts at 32, joint 1 at 35, and joint 69,
    // the last one allowed, fills 239 to 241. Joints past the 70th are not passed on.
    for (size_t i = 0; i < joints; i++)
        instance.Constants.Add(CONSTANT_VERTEX, 32 + 3 * static_cast<int32_t>(i), "Joint" + std::to_string(i),
                               instance.SkinMatrices[i].e, ARENA_SHADER_GROUPS);
}

// Gives an existing record its render mesh and its instance. MeshType, Name, Path and Texture must
// be filled in before the call, since the search for a shared mesh, the shaders and the textures
// read them. A bad index or an absent renderer leaves the record untouched.
void AddArenaObjectMesh(int32_t index, const std::string& meshFile, const std::string& meshName)
{
    if (index < 0 || index >= static_cast<int32_t>(SceneInfo.Objects.size()) || MainRender == nullptr)
        return;
    T3D_Scene* scene = ArenaScene();
    TObjectInfo& o = SceneInfo.Objects[static_cast<size_t>(index)];
    o.MeshName = meshName;
    o.AttachName = meshName;
    for (TArenaAddObj& slot : o.AddObj)
        slot.AttachedName.clear();

    const int32_t owner = ArenaSharedMeshOwner(index, meshFile);
    // Sharing copies the mesh index, so several records may hold the same one; RemoveArenaObject
    // relies on this when it decides whether to free the mesh.
    if (owner >= 0) {
        const TObjectInfo& other = SceneInfo.Objects[static_cast<size_t>(owner)];
        o.RenderMesh = other.RenderMesh;
        o.Animations = other.Animations;
    } else {
        o.Animations.clear();
        o.AnimationClip.clear();
        const TArenaMeshLoad load = ArenaMeshLoadOf(o.MeshType, meshFile);
        // The mesh is created before its name is looked up, so the record has a mesh index even
        // when the file lacks that name.
        o.RenderMesh = MainRender->Mesh_Add(load.Format, meshName, 0);
        TStringArray names;
        MainRender->Mesh_FindNames(meshFile, names);
        auto record = std::find(names.begin(), names.end(), meshName);
        // The battlefield is named in any case; its file names it in one.
        if (record == names.end() && index == SceneInfo.BattlefieldObject)
            record = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
                return LowerCaseStr(name) == LowerCaseStr(meshName);
            });
        if (record != names.end()) {
            // Loads under the file's own spelling of the name, which for the battlefield may
            // differ in case from meshName.
            MainRender->Mesh_Load(o.RenderMesh, meshFile, *record, load.Option);
        } else {
            // The object stays an empty mesh that draws nothing.
            std::fprintf(stderr, "LoadArenaScene: %s holds no mesh \"%s\"\n", OS_ShownPath(meshFile).c_str(),
                         meshName.c_str());
        }
    }
    if (const T3D_Mesh* mesh = MainRender->Mesh_Get(o.RenderMesh)) {
        o.PrimitiveCount = mesh->PrimitiveCount;
        o.VertexCount = mesh->VertexCount;
    }
    // Without the scene the record keeps its mesh and counts but gets no instance.
    if (scene == nullptr)
        return;
    o.Instance = scene->AddMesh(o.RenderMesh, o.MeshName);
    T3D_SceneMesh& instance = *scene->GetMesh(o.Instance);
    SetArenaInstanceMatrices(instance);
    if (o.MeshType == ARENA_MESH_SKINNED)
        SetArenaJointConstants(instance);
    ArenaSetVertexShaders(instance, o.MeshType);
    ArenaSetTextures(instance, o);
}

// Takes an object out of the scene but leaves its record in the list, so the numbers of the other
// objects do not shift. A second call finds both indexes at -1 and only raises ArenaModelsChanged
// again.
void RemoveArenaObject(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(SceneInfo.Objects.size()))
        return;
    TObjectInfo& o = SceneInfo.Objects[static_cast<size_t>(index)];
    if (o.Instance >= 0)
        if (T3D_Scene* scene = ArenaScene())
            scene->RemoveMesh(o.Instance);
    o.Instance = -1;
    if (o.RenderMesh >= 0) {
        // The record leaves itself out by address. If two records hold mesh 4, removing the first
        // only clears its index; removing the second finds no other user and frees mesh 4.
        const bool shared =
            std::any_of(SceneInfo.Objects.begin(), SceneInfo.Objects.end(),
                        [&](const TObjectInfo& other) { return &other != &o && other.RenderMesh == o.RenderMesh; });
        if (!shared && MainRender != nullptr)
            MainRender->Mesh_Free(o.RenderMesh);
    }
    o.RenderMesh = -1;
    ArenaModelsChanged = 1;
}

void LoadArenaScene(const std::string& fileName)
{
    // Stays 0 while the list is being built and gets the real count once the list has its final
    // size.
    ArenaObjectCount = 0;
    TScript script(fileName, true);
    // The battle's field comes from this file: without it there is nothing
    // to fight on.
    if (script.SectionCount < 1)
        ArenaStopWithoutScene("LoadArenaScene", fileName);
    TSceneInfo& s = SceneInfo;
    // Set before any object is read: textures, mesh files and animations are looked up from this
    // folder.
    s.Folder = script.FolderName;
    script.SelectSectionIndex(0);
    ArenaReadSceneLook(script);
    ArenaReadSceneCamera(script);
    // Cleared here so that the number from an earlier scene cannot survive in one without a
    // battlefield.
    s.BattlefieldObject = -1;
    UpdateArenaCamera(true, true);

    // Sized once for the largest possible count, five sections giving four records, so references
    // into the list hold while objects are added. The old records are dropped along with their
    // mesh and instance indexes, which are not released here; that has to happen before the call.
    s.Objects.assign(static_cast<size_t>(script.SectionCount - 1), TObjectInfo{});
    int32_t count = 0;
    // section and count drift apart when a section is skipped: if section 2 of 1 to 4 has no mesh
    // file, sections 1, 3 and 4 fill records 0, 1 and 2.
    for (int32_t section = 1; section < script.SectionCount; section++) {
        script.SelectSectionIndex(section);
        TObjectInfo& o = s.Objects[static_cast<size_t>(count)];
        // A record a skipped section left behind starts afresh.
        o = TObjectInfo{};
        o.UID = ArenaReadInt(script, "UID");
        o.Name = ArenaReadText(script, "Name");
        o.Path = ArenaReadText(script, "Path");
        // This fallback matters to emitters; mesh objects have their Path replaced by the scene's
        // folder below.
        if (o.Path.empty())
            o.Path = s.Folder;
        const std::string type = ArenaReadText(script, "Mesh_Type");
        if (ArenaMeshTypeOf(type) == ARENA_MESH_EMITTER) {
            ArenaReadEmitter(script, o);
            count++;
            continue;
        }
        o.MeshType = ArenaMeshTypeOf(type);
        // Only the base name from the script counts: the file is expected in the scene's folder
        // with the extension .DDS.
        o.Texture = s.Folder + ExtractBaseName(ArenaReadText(script, "Texture")) + ".DDS";
        if (!FileExistsMask(o.Texture))
            o.Texture = GameFolder + "Error.tga";
        // The folder the mesh is loaded from, which ArenaSharedMeshOwner compares with the path of
        // later files.
        o.Path = s.Folder;
        std::string meshFile = s.Folder + ExtractBaseName(o.Name) + ".D3D";
        const bool battlefield = LowerCaseStr(ArenaReadText(script, "MeshName")) == "hexbattlefield";
        // The battlefield uses a fixed texture and mesh file from the interface folder, whatever
        // the section names, and is not skipped when a file is absent.
        if (battlefield) {
            o.Texture = InterfaceFolder + "Common\\HEX_grid.DDS";
            meshFile = InterfaceFolder + "Common\\HexBattlefield6x7.d3d";
        } else if (!FileExistsMask(meshFile)) {
            // Leaves count as it is, so the next section reuses this record.
            continue;
        }
        ArenaReadMeshObject(script, o);
        // Must come before AddArenaObjectMesh, which allows a match in any case only for the
        // object with this number.
        if (battlefield)
            s.BattlefieldObject = count;
        AddArenaObjectMesh(count, meshFile, o.MeshName);
        count++;
    }
    s.Objects.resize(static_cast<size_t>(count));
    ArenaObjectCount = count;

    for (int32_t i = 0; i < count; i++) {
        if (s.Objects[static_cast<size_t>(i)].MeshType == ARENA_MESH_EMITTER)
            continue;
        // Each mesh object is set up in all three modes, once the list is complete and its numbers
        // are final.
        for (int32_t mode : {0, 1, 2})
            SetupArenaObjectMaterial(i, mode);
    }
    ApplyArenaObjectShaders();
    SetArenaColors();
    SetArenaSunPower();
    UpdateArenaCamera(true, true);
    ArenaLoaded = 1;
}

// Applies only the look of another script to the loaded scene, such as its light, fog and colours.
// The objects, the camera's angles and target, and SceneInfo.Folder stay as they are. The camera
// update is needed because the sun's angles belong to the look.
void LoadArenaSceneParams(const std::string& fileName)
{
    TScript script(fileName, true);
    if (script.SectionCount < 1)
        ArenaStopWithoutScene("LoadArenaSceneParams", fileName);
    script.SelectSectionIndex(0);
    ArenaReadSceneLook(script);
    UpdateArenaCamera(true, true);
    SetArenaColors();
    SetArenaSunPower();
}

// Gives the file name suffix for a time of day. 10000 clock units make a minute and 1440 minutes a
// day, so 16400000 is minute 1640, wraps to 200 and gives "_Twilight". Each limit belongs to the
// next period: minute 450 is already "_Day".
std::string ArenaTimeSuffix(int64_t clock)
{
    // A negative clock gives a negative minute (the remainder keeps the
    // sign), which names no time of day.
    const int64_t m = (clock / 10000) % 1440;
    if (m < 0)
        return std::string();
    // The night spans midnight and so appears twice: here up to minute 150, and at the end from
    // minute 1350.
    if (m < 150)
        return "_Night";
    if (m < 375)
        return "_Twilight";
    if (m < 450)
        return "_Dawn";
    if (m < 1080)
        return "_Day";
    if (m < 1230)
        return "_Sunset";
    if (m < 1350)
        return "_Nightfall";
    return "_Night";
}

// Names containing "Plain" share the folder "Plain"; any other arena has a folder of its own name,
// so "Forest" gives "Forest\Forest". The test respects case and finds the word anywhere in the
// name.
std::string GetArenaFileName(const std::string& name, int64_t clock)
{
    const std::string base = name.find("Plain") != std::string::npos ? ArenasFolder + "Plain\\" + name
                                                                     : ArenasFolder + name + "\\" + name;
    const std::string suffix = ArenaTimeSuffix(clock);
    // The variant for the time of day is used only if its file exists. Otherwise the name without
    // a suffix is returned untested, and a load that finds no section in it stops the program.
    if (!suffix.empty() && FileExistsMask(base + suffix + ".qxs"))
        return base + suffix + ".qxs";
    return base + ".qxs";
}
