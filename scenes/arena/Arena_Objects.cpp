/*
 * Turns the records in SceneInfo.Objects into the state of their instances in the arena scene.
 * SetupArenaObjectMaterial dispatches by mode to material, animation, attachments or main shader,
 * and each step reads the object and writes its instance. The material step comes before the
 * others that touch the look: it assigns the groups from scratch, places the object and then lets
 * special cases override the general settings. SetArenaObjectTags works beside these steps,
 * writing Visible into both the object and its instance. The exported Set functions act on any
 * instance handed to them and know nothing of the object list.
 */
#include "scenes/arena/Arena_Objects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/Support.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/QX9_Render_SceneMeshes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Shadows.h"
#include "render/QX9_Render_StateKey.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"

namespace {

constexpr float ArenaDegrees = 3.14159265358979f / 180.0f;

// SetArenaAlphaMode gives one of the first four; ArenaSetupMaterial may afterwards replace it with
// one of the last two.
constexpr int32_t ArenaSortOpaque = 2;
constexpr int32_t ArenaSortAlphaTest = 1;
constexpr int32_t ArenaSortBlended = 12;
constexpr int32_t ArenaSortAdded = 13;
constexpr int32_t ArenaSortBattlefield = 5;
constexpr int32_t ArenaSortFollower = 0;

// The bones the six "AnimationAddObj" slots attach to.
const char* const ArenaAttachBones[6] = {"HP_right", "HP_left", "HP_back", "HP_shield", "RightHand", "LeftHand"};

// A negative Instance means the object is not in the scene. The result may be null, and callers
// check it.
T3D_SceneMesh* ArenaObjectInstance(const TObjectInfo& o)
{
    T3D_Scene* scene = ArenaScene();
    return scene == nullptr || o.Instance < 0 ? nullptr : scene->GetMesh(o.Instance);
}

// The pointer leads into the vector, so it holds only until Objects grows, shrinks or is cleared.
TObjectInfo* ArenaObject(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(SceneInfo.Objects.size()))
        return nullptr;
    return &SceneInfo.Objects[static_cast<size_t>(index)];
}

void ArenaSetDepth(T3D_SceneMesh& instance, int32_t test, int32_t write)
{
    instance.SetRenderState(RSK_DEPTHTEST, test);
    instance.SetRenderState(RSK_DEPTHWRITE, write);
}

// The order matters: general settings first, then the alpha mode, then the billboard and
// battlefield cases, which overwrite parts of what was set before.
void ArenaSetupMaterial(int32_t index, TObjectInfo& o, T3D_SceneMesh& instance)
{
    instance.Visible = o.Visible;
    instance.SetRenderState(RSK_CULL, ArenaCullOfSides(o.Sides));
    PlaceArenaObject(index);

    // Kept in the object as well, so that the record shows the colour the shader receives.
    o.ColorizationValue = ArenaNormalisedColor(o.Colorization_Color);
    TArenaMaterial m;
    m.Ambient = o.Ambient;
    m.Gamma = o.Gamma;
    m.Occlusion = 100; // scene objects take their occlusion from the scene
    m.Normal = o.Normal;
    m.Specular = o.Specular;
    m.SpecularSRE = o.Specular_SRE;
    m.Colorization = o.ColorizationValue;
    m.ColorizationStrength = o.Colorization_Strength;
    SetArenaMaterialConstants(instance, m);

    // Billboards and water cast no shadow, whatever their Shadow flag says.
    const bool shadow = o.Shadow != 0 && o.MeshType != ARENA_MESH_BILLBOARD && o.MeshType != ARENA_MESH_WATER;
    // Assigned whole and before the alpha mode, which only adds the blended bit. In the other
    // order that bit would be lost; without the assignment an old one would remain after a change
    // to opaque.
    instance.GroupBits = (shadow ? ARENA_GROUP_SHADOW : ARENA_GROUP_NO_SHADOW) | ARENA_GROUP_SCENE_OBJECT;
    // Of the alpha modes only the additive one returns true, and so raises the redraw flags here.
    if (SetArenaAlphaMode(instance, o.Alpha, SceneInfo.UseAlfaTestATOC != 0)) {
        ArenaRedrawMain = 1;
        ArenaRedrawShadows = 1;
        ArenaLoaded = 1;
    }
    // A billboard that follows the camera neither tests nor writes depth, so its distance hides
    // nothing and is hidden by nothing.
    if (o.MeshType == ARENA_MESH_BILLBOARD && o.OffsetIgnoration != 0) {
        instance.SortPriority = ArenaSortFollower;
        instance.GroupBits |= ARENA_GROUP_BILLBOARD;
        ArenaSetDepth(instance, 0, 0);
    }
    // The battlefield replaces the groups, culling and blending chosen above, and has to come last
    // for that. Its depth states still come from the alpha mode.
    if (index == SceneInfo.BattlefieldObject) {
        instance.SortPriority = ArenaSortBattlefield;
        instance.GroupBits = ARENA_GROUPS_BATTLEFIELD;
        instance.SetRenderState(RSK_CULL, ARENA_CULL_CLOCKWISE);
        SetArenaBlending(instance, ARENA_BLEND_ONE);
        // Overwrites the value that SetArenaMaterialConstants put in the same register a few steps
        // earlier.
        instance.Constants.SetFloat(CONSTANT_PIXEL, 10, "k_SREnergy", 0.1f, ARENA_SHADER_GROUPS);
        // Mode 4 leaves the battlefield object out, so this program is not replaced by a regular
        // main shader.
        instance.SetShader(ArenaShadersFolder + "Selection_PS.bin", "MAIN", 0);
    }
}

// The object's clip: loaded into its render mesh once, and known to every
// object that shares that mesh.
void ArenaSetupAnimation(TObjectInfo& o)
{
    // Other mesh types, and skinned ones without a file, end with an empty clip name.
    if (o.MeshType != ARENA_MESH_SKINNED || o.Animation.empty()) {
        o.AnimationClip.clear();
        return;
    }
    const std::string clip = ExtractBaseName(o.Animation);
    // The list is compared by file, so repeated setup adds no second entry.
    const bool listed = std::any_of(o.Animations.begin(), o.Animations.end(),
                                    [&](const TArenaAnimation& a) { return a.File == o.Animation; });
    if (!listed)
        o.Animations.push_back({o.Animation, clip});
    T3D_Mesh* mesh = MainRender == nullptr ? nullptr : MainRender->Mesh_Get(o.RenderMesh);
    if (mesh != nullptr) {
        const std::vector<T3D_Clip>& clips = mesh->Skin.Clips;
        // Here the clip's name decides, as that is what the mesh stores; a clip already present is
        // not loaded again.
        const bool loaded = std::any_of(clips.begin(), clips.end(), [&](const T3D_Clip& c) { return c.Name == clip; });
        if (!loaded) {
            mesh->LoadAnimation(o.Animation, clip);
            // Other objects drawn with this mesh can now play the clip too, so it joins their
            // lists. The object itself got its entry above.
            for (TObjectInfo& other : SceneInfo.Objects) {
                if (&other == &o || other.RenderMesh != o.RenderMesh)
                    continue;
                const bool has = std::any_of(other.Animations.begin(), other.Animations.end(),
                                             [&](const TArenaAnimation& a) { return a.File == o.Animation; });
                if (!has)
                    other.Animations.push_back({o.Animation, clip});
            }
        }
    }
    o.AnimationClip = clip;
}

void ArenaSetupAttachments(TObjectInfo& o, T3D_SceneMesh& instance)
{
    // ObjectName is what the slot should hold and AttachedName what it holds now; the loop brings
    // the second in line with the first.
    for (int32_t slot = 0; slot < 6; slot++) {
        TArenaAddObj& add = o.AddObj[slot];
        // An empty wish clears the slot: what hangs there is detached, and the UID is forgotten so
        // that it cannot bring the object back.
        if (add.ObjectName.empty()) {
            if (!add.AttachedName.empty()) {
                instance.DetachByName(add.AttachedName);
                add.AttachedName.clear();
                add.UID = 0;
            }
            continue;
        }
        // Already attached under this name, so repeated calls do not detach and attach again.
        if (add.ObjectName == add.AttachedName)
            continue;
        // The old object goes before the search, so a slot whose new target is not found stays
        // empty.
        if (!add.AttachedName.empty()) {
            instance.DetachByName(add.AttachedName);
            add.AttachedName.clear();
        }
        // A UID other than 0 is tried first, and the name is then refreshed from the object found,
        // so the link survives a renaming. Emitters are passed over in both searches.
        const TObjectInfo* target = nullptr;
        for (const TObjectInfo& other : SceneInfo.Objects)
            if (add.UID != 0 && other.UID == add.UID && other.MeshType != ARENA_MESH_EMITTER) {
                target = &other;
                add.ObjectName = other.AttachName;
                break;
            }
        // Without a hit by UID the first object with that name is taken, and its UID is stored for
        // the next time.
        if (target == nullptr)
            for (const TObjectInfo& other : SceneInfo.Objects)
                if (other.MeshType != ARENA_MESH_EMITTER && other.AttachName == add.ObjectName) {
                    target = &other;
                    add.UID = other.UID;
                    break;
                }
        // ObjectName stays while AttachedName is empty, so a later run tries this slot again.
        if (target == nullptr)
            continue;
        instance.AttachChildByName(add.ObjectName, ArenaAttachBones[slot]);
        add.AttachedName = add.ObjectName;
    }
}

// Splits at spaces alone. Runs of spaces give no empty words, which lets the callers read w[0]
// without a test.
std::vector<std::string> ArenaWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            i++;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ')
            i++;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// A word counts wherever it occurs in the text, even inside a longer tag: "win" is found in
// "winter". An empty word would be found in any text.
bool ArenaAnyWordIn(const std::vector<std::string>& words, const std::string& text)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return text.find(w) != std::string::npos; });
}

// Whether an object with these tags shows under the request.
bool ArenaTagsShow(const std::string& tags, const std::vector<std::string>& include,
                   const std::vector<std::string>& exclude)
{
    // With only exclusions in the request, an object shows unless something below hides it; with
    // inclusions it has to earn its place.
    bool visible = include.empty();
    std::string positive, negative;
    // Tags with a leading minus are gathered apart: "forest -winter" gives " forest" and "
    // winter". The leading spaces keep neighbouring tags from running together.
    for (const std::string& w : ArenaWords(LowerCaseStr(tags))) {
        if (w[0] == '-')
            negative += " " + w.substr(1);
        else
            positive += " " + w;
    }
    bool decided = false;
    if (!positive.empty()) {
        if (ArenaAnyWordIn(include, positive)) {
            visible = true;
            decided = true;
        }
        // Tested after the inclusions, so an exclusion wins: tags "winter snow" under the request
        // "winter -snow" end hidden.
        if (ArenaAnyWordIn(exclude, positive)) {
            visible = false;
            decided = true;
        }
    }
    if (!negative.empty()) {
        // A negative tag hides the object when its word is asked for, even after a positive match:
        // "forest -winter" is hidden under "forest winter".
        if (ArenaAnyWordIn(include, negative)) {
            visible = false;
            decided = true;
        }
        // An object that nothing has decided shows because of its negative tags: "-winter" under
        // the request "summer" starts hidden and becomes visible here.
        if (!decided)
            visible = true;
    }
    return visible;
}

} // namespace

// Values outside the known sides cull like ordinary one-sided objects.
int32_t ArenaCullOfSides(int32_t sides)
{
    switch (sides) {
    case ARENA_SIDES_TWO_SIDED:
        return ARENA_CULL_NONE;
    case ARENA_SIDES_CONCAVE:
        return ARENA_CULL_COUNTER;
    default:
        return ARENA_CULL_CLOCKWISE;
    }
}

// Leaves depth testing and writing alone; callers that need other depth states set them
// separately.
void SetArenaBlending(T3D_SceneMesh& instance, int32_t destination)
{
    instance.SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_BLEND));
    instance.SetRenderState(RSK_SRCBLEND, ARENA_BLEND_SOURCE_ALPHA);
    instance.SetRenderState(RSK_DESTBLEND, destination);
}

// The channels come out in reverse order: 0x804020 has red as its largest channel and gives (0.25,
// 0.5, 1, 1).
TVec4 ArenaNormalisedColor(uint32_t rgb)
{
    const T3D_Color c = NormalizeColor(ColorFromRGB(rgb));
    return TVec4{c.b, c.g, c.r, 1};
}

// Percentages become factors: Ambient 80, Gamma 120 and Occlusion 100 give k_AGSO (0.8, 1.2, 1,
// 1). Every constant is written on each call, so nothing from an earlier material remains.
void SetArenaMaterialConstants(T3D_SceneMesh& instance, const TArenaMaterial& m)
{
    T3D_ShaderConstant& k = instance.Constants;
    const uint32_t g = ARENA_SHADER_GROUPS;
    k.SetVec4(CONSTANT_PIXEL, 0, "k_AGSO", static_cast<float>(m.Ambient) / 100, static_cast<float>(m.Gamma) / 100, 1,
              static_cast<float>(m.Occlusion) / 100, g);
    k.SetVec4(CONSTANT_PIXEL, 8, "k_NormalGloss", static_cast<float>(m.Normal) / 100,
              static_cast<float>(m.Specular) / 100, 0, 0, g);
    k.SetFloat(CONSTANT_PIXEL, 10, "k_SREnergy", static_cast<float>(m.SpecularSRE) / 100, g);
    k.SetVec4(CONSTANT_PIXEL, 21, "clr_str", m.Colorization.x, m.Colorization.y, m.Colorization.z,
              static_cast<float>(m.ColorizationStrength) / 100, g);
    k.SetFloat(CONSTANT_PIXEL, 22, "k_Alpha", 1, g);
    k.SetVec4(CONSTANT_PIXEL, 23, "k_TexAnimation", 0, 1, 1, 0, g);
    k.SetVec4(CONSTANT_PIXEL, 24, "k_TextureFX", 0, 0, 0, 0, g);
}

// Only adds to GroupBits and never clears them, so the caller must assign the groups first.
bool SetArenaAlphaMode(T3D_SceneMesh& instance, int32_t alpha, bool alphaToCoverage)
{
    const std::string& folder = ArenaShadersFolder;
    // The programs for textures with alpha are the starting choice; just the opaque case replaces
    // them.
    std::string depth = "Depth_Alpha_PS.bin", picking = "Picking_Index_Alpha_PS.bin";
    switch (alpha) {
    case ARENA_ALPHA_TEST:
        instance.SortPriority = ArenaSortAlphaTest;
        instance.SetRenderState(RSK_ALPHAMODE,
                                static_cast<int32_t>(alphaToCoverage ? RSK_ALPHA_COVERAGE : RSK_ALPHA_TEST128));
        ArenaSetDepth(instance, 1, 1);
        break;
    case ARENA_ALPHA_BLEND:
        instance.SortPriority = ArenaSortBlended;
        instance.GroupBits |= ARENA_GROUP_BLENDED;
        SetArenaBlending(instance, ARENA_BLEND_INVERSE_SOURCE_ALPHA);
        ArenaSetDepth(instance, 1, 1);
        break;
    case ARENA_ALPHA_ADD:
        instance.SortPriority = ArenaSortAdded;
        instance.GroupBits |= ARENA_GROUP_BLENDED;
        SetArenaBlending(instance, ARENA_BLEND_ONE);
        // Additive surfaces are hidden by nearer ones but write no depth, so they do not hide what
        // is drawn after them.
        ArenaSetDepth(instance, 1, 0);
        break;
    default: // "none", and values no file gives
        instance.SortPriority = ArenaSortOpaque;
        instance.SetRenderState(RSK_ALPHAMODE, static_cast<int32_t>(RSK_ALPHA_OPAQUE));
        ArenaSetDepth(instance, 1, 1);
        depth = "Depth_PS.bin";
        picking = "Picking_Index_PS.bin";
        break;
    }
    // Runs for each mode, and so replaces a depth program the caller set before.
    SetArenaDepthPixelShader(instance, folder + depth);
    instance.SetShader(folder + picking, "CP_INDEX", 0);
    return alpha == ARENA_ALPHA_ADD;
}

// Sets vertex programs only (last argument 1); the pixel programs (0) come from the alpha mode or
// the caller.
void SetArenaSkinnedShaders(T3D_SceneMesh& instance)
{
    const std::string& folder = ArenaShadersFolder;
    instance.SetShader(folder + "Picking_Skinned_VS.bin", "CP_INDEX", 1);
    for (const char* pass : {"1DEPTH", "2DEPTH", "3DEPTH"})
        instance.SetShader(folder + "Depth_Skinned_VS.bin", pass, 1);
    instance.SetShader(folder + "Skinned_VS.bin", "MAIN", 1);
}

void SetArenaDepthPixelShader(T3D_SceneMesh& instance, const std::string& file)
{
    for (const char* pass : {"1DEPTH", "2DEPTH", "3DEPTH"})
        instance.SetShader(file, pass, 0);
}

void SetArenaPickIndex(T3D_SceneMesh& instance, uint32_t pick)
{
    // Only the low 16 bits fit the colour, so 0x12345 and 0x2345 would give the same pick, and -1
    // passed as unsigned becomes 0xFFFF.
    T3D_Color c{0, 0, 0, 1};
    ColorFromRGB565(pick & 0xFFFF, c);
    instance.Constants.SetVec4(CONSTANT_PIXEL, 1, "_CpIndex", c.r, c.g, c.b, 1, ARENA_SHADER_GROUPS);
}

// Builds the matrix anew from the record: scale, own turns, tilt to the orientation, then the
// move. Moving before turning would swing the object around the scene's origin.
void PlaceArenaObject(int32_t index)
{
    const TObjectInfo* o = ArenaObject(index);
    T3D_SceneMesh* instance = o == nullptr ? nullptr : ArenaObjectInstance(*o);
    if (instance == nullptr)
        return;
    // Without the reset a second call would add its turns and moves to those of the first.
    instance->ResetMatrix();
    // 150 scales by 1.5; zero and negative values leave the mesh at its own size.
    if (o->Scale > 0)
        instance->Scale(static_cast<float>(o->Scale) / 100);
    if (o->RotateG != 0)
        instance->Rotate(0, static_cast<float>(o->RotateG) * ArenaDegrees);
    if (o->RotateV != 0)
        instance->Rotate(1, static_cast<float>(o->RotateV) * ArenaDegrees);
    TVec3 up;
    Vec3Normalize(o->Orientation, up);
    // A direction almost along the vertical axis is skipped, as x and z are then too small to give
    // a heading. Otherwise the object tips by the angle from the vertical and turns to the
    // heading: (1, 0, 0) gives 90 degrees for both.
    if (std::fabs(up.y) < 0.999f) {
        instance->Rotate(0, std::acos(std::clamp(up.y, -1.0f, 1.0f)));
        instance->Rotate(1, std::atan2(up.x, up.z));
    }
    instance->Translate(o->X, o->Y, o->Z);
    // The place becomes relative to the camera, so it has to be computed again when CameraPos
    // changes.
    if (o->OffsetIgnoration != 0) {
        const TVec3& eye = SceneInfo.CameraPos;
        instance->Translate(-eye.x, -eye.y, -eye.z);
    }
}

std::string ArenaObjectMainShader(const TObjectInfo& o)
{
    std::string name;
    switch (o.MeshType) {
    case ARENA_MESH_TEXTURED:
        name = "Textured";
        break;
    case ARENA_MESH_GRASS:
        name = "Grass";
        break;
    case ARENA_MESH_TREECOMA:
        name = "TreeComa";
        break;
    case ARENA_MESH_WATER:
        name = "Water";
        break;
    case ARENA_MESH_BILLBOARD:
        name = "Flat";
        break;
    default: // "NormalMapped", "Skinned", and words the loader does not know (drawn as normal-mapped)
        name = "Normaled";
        break;
    }
    // Skinned meshes share the "Normaled" programs and so take the same suffixes as normal-mapped
    // ones.
    const bool lit = o.MeshType == ARENA_MESH_NORMALMAPPED || o.MeshType == ARENA_MESH_SKINNED;
    if ((lit || o.MeshType == ARENA_MESH_TEXTURED) && o.Sides == ARENA_SIDES_TWO_SIDED)
        name += "_DS";
    // Test mode leaves the specular suffix out: a two-sided Cook object is "Normaled_DS_Cook"
    // normally and "Normaled_DS_Test" in test mode.
    if (lit && o.UseSpecular != 0 && SceneInfo.UseTestMode == 0) {
        if (o.SpecularType == ARENA_SPECULAR_COOK)
            name += "_Cook";
        else if (o.SpecularType == ARENA_SPECULAR_PHONG)
            name += "_Phong";
    }
    if (SceneInfo.UseTestMode != 0)
        name += "_Test";
    return name;
}

// Mode 0 sets the material, 1 the animation, 2 the attachments and 4 the main pixel shader; other
// values do nothing. Emitters and bad indices are ignored.
void SetupArenaObjectMaterial(int32_t index, int32_t mode)
{
    TObjectInfo* o = ArenaObject(index);
    if (o == nullptr || o->MeshType == ARENA_MESH_EMITTER)
        return;
    // Handled before the instance is looked up, because the clip belongs to the render mesh and
    // needs no instance.
    if (mode == 1) {
        ArenaSetupAnimation(*o);
        return;
    }
    T3D_SceneMesh* instance = ArenaObjectInstance(*o);
    if (instance == nullptr)
        return;
    switch (mode) {
    case 0:
        ArenaSetupMaterial(index, *o, *instance);
        break;
    case 2:
        ArenaSetupAttachments(*o, *instance);
        break;
    case 4:
        if (index != SceneInfo.BattlefieldObject)
            instance->SetShader(ArenaShadersFolder + ArenaObjectMainShader(*o) + "_PS.bin", "MAIN", 0);
        break;
    default:
        break;
    }
}

// The program names depend on SceneInfo.UseTestMode, so a change of that setting takes effect on
// the objects through this pass.
void ApplyArenaObjectShaders()
{
    for (int32_t i = 0; i < static_cast<int32_t>(SceneInfo.Objects.size()); i++)
        SetupArenaObjectMaterial(i, 4);
}

void SetArenaObjectTags(const std::string& tags)
{
    // Lower-cased like the tags in ArenaTagsShow, so case does not matter in the comparison.
    const std::string request = LowerCaseStr(TrimStr(tags));
    std::vector<std::string> include, exclude;
    for (const std::string& w : ArenaWords(request)) {
        // A lone minus would leave an empty exclusion, which is found in any text and would hide
        // each object with a positive tag.
        if (w == "-")
            continue;
        if (w[0] == '-')
            exclude.push_back(w.substr(1));
        else
            include.push_back(w);
    }
    for (TObjectInfo& o : SceneInfo.Objects) {
        if (request.empty())
            o.Visible = 1;
        else if (!o.Tags.empty())
            o.Visible = ArenaTagsShow(o.Tags, include, exclude) ? 1 : 0;
        // An object without an instance still keeps its new flag, and ArenaSetupMaterial applies
        // it later.
        if (T3D_SceneMesh* instance = ArenaObjectInstance(o))
            instance->Visible = o.Visible;
    }
    ArenaRedrawMain = 1;
    ArenaRedrawShadows = 1;
    ArenaLoaded = 1;
    ArenaModelsChanged = 1;
}
