/*
 * Checks how an arena object's settings become the state of its scene instance: groups, sort
 * priority, state key, pass programs, constants and world matrix. A fixture test adds objects,
 * edits their entries in SceneInfo.Objects, calls one setup or placement function and reads the
 * result back from the instance. The object list and the settings are globals that outlive a test,
 * so the fixture resets them in TearDown, and the plain tests, which run without a renderer, reset
 * SceneInfo themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/Support.h"
#include "platform/os/OS.h"
#include "render/QX9_Render_StateKey.h"
#include "scenes/arena/Arena_Objects.h"
#include "scenes/arena/Arena_Scene.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "tests/render/RenderTestSupport.h"

namespace arena_objects_test {

// The arena scene on the recording device with the installation's shaders.
class ArenaObjectsTest : public TRecordingRenderTest {
protected:
    // The base SetUp has to run first, because Render is null until it creates the renderer that
    // MainRender and the mesh need. The redraw and change flags are zeroed last, so that a flag
    // found set in a test was raised by the test's own calls and not by this setup.
    void SetUp() override
    {
        TRecordingRenderTest::SetUp();
        SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\");
        MainRender = Render.get();
        Render->ScreenWidth = 800;
        Render->ScreenHeight = 600;
        RenderSettings = TRenderSettings{};
        RenderSettings.ScreenWidth = 800;
        RenderSettings.ScreenHeight = 600;
        ArenaSettings = TArenaSettings{};
        ArenaSettings.PickingSize = 256;
        ArenaSettings.ShadowMapSize = 256;
        InitArenaDefaults();
        CreateArenaScene();
        Mesh = Render->Mesh_Add(MESH_NORMALMAPPED, "Box", 0);
        ArenaRedrawMain = ArenaRedrawShadows = ArenaLoaded = ArenaModelsChanged = 0;
    }
    void TearDown() override
    {
        // The globals go before the base frees the renderer: MainRender does not own it and would
        // be left dangling.
        SceneInfo = TSceneInfo{};
        ArenaSettings = TArenaSettings{};
        RenderSettings = TRenderSettings{};
        MainRender = nullptr;
        TRecordingRenderTest::TearDown();
    }

    // An object of the type with its own instance; returns its index.
    int32_t AddObject(uint8_t type = ARENA_MESH_NORMALMAPPED)
    {
        TObjectInfo o;
        o.MeshType = type;
        o.Visible = 1;
        o.Scale = 100;
        o.Ambient = o.Gamma = 100;
        o.Specular_SRE = 100;
        o.Colorization_Color = 0xFFFFFF;
        o.Orientation = TVec3{0, 1, 0};
        o.RenderMesh = Mesh;
        // All objects share the one mesh but each gets an instance of its own. The list's size
        // before the push gives the name, so the first object of an empty list is "Object0" and
        // names stay distinct while nothing is removed.
        o.Instance = ArenaScene()->AddMesh(Mesh, "Object" + std::to_string(SceneInfo.Objects.size()));
        SceneInfo.Objects.push_back(o);
        return static_cast<int32_t>(SceneInfo.Objects.size()) - 1;
    }
    // Looks up the instance by the index stored in the object and does not check it, so it is only
    // for objects made by AddObject.
    T3D_SceneMesh& Instance(int32_t i) { return *ArenaScene()->GetMesh(SceneInfo.Objects[i].Instance); }
    // The file (lower case, no folder) of the pixel or vertex program a pass
    // takes for the instance, "" when none.
    std::string Shader(int32_t i, const std::string& pass, uint8_t kind)
    {
        // The first entry for the pass and kind wins; its ShaderIndex is a slot in the renderer's
        // shader list. Kind 0 is the pixel program, the one these tests ask for.
        for (const T3D_PassShader& s : Instance(i).PassShaders)
            if (s.PassName == pass && s.Kind == kind)
                return Render->Shaders[static_cast<size_t>(s.ShaderIndex)]->FileName;
        return "";
    }
    // Masks the key without shifting it down, so results compare with values in place, such as
    // 0x20000000 for the source blend; a one-bit field is tested against zero.
    uint32_t State(int32_t i, uint32_t field) { return Instance(i).StateKey.Value & field; }

    int32_t Mesh = -1;
};

// The tag request: include words shown, minus words hidden, words matched as
// parts of the object's tags in any case; untagged objects keep their state.
TEST(ArenaObjectTags, IncludeAndMinusWords)
{
    // The last rows of tags carry a minus of their own. Such an object is hidden when the request
    // includes its word and shown otherwise: "SNOW" hides "-snow", "town" hides "-town -village",
    // while the request "-snow" hides "Winter Snow" but leaves "-snow" shown.
    const std::vector<std::string> tags = {"winter", "Winter Snow", "-snow", "", "summer", "-town -village"};
    const struct {
        const char* request;
        std::vector<int> visible; // per object; the untagged one starts hidden
    } cases[] = {
        {"winter -snow", {1, 0, 1, 0, 0, 1}},
        {"SNOW", {0, 1, 0, 0, 0, 1}},
        {"rain", {0, 0, 1, 0, 0, 1}},
        {"town", {0, 0, 1, 0, 0, 0}},
        {"-snow", {1, 0, 1, 0, 1, 1}},
        {"winter - ", {1, 1, 1, 0, 0, 1}}, // a lone minus is no word
        {"  ", {1, 1, 1, 1, 1, 1}},        // an empty request shows everything
        {"", {1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // The list is rebuilt for each request, since a request changes Visible and an untagged
        // object keeps what it had; results would otherwise depend on the order of the cases.
        SceneInfo = TSceneInfo{};
        for (const std::string& t : tags) {
            TObjectInfo o;
            o.Tags = t;
            o.Visible = t.empty() ? 0 : 1;
            SceneInfo.Objects.push_back(o);
        }
        // Cleared for each request, so the checks below show that even an empty request raises
        // both flags.
        ArenaLoaded = ArenaModelsChanged = 0;
        SetArenaObjectTags(c.request);
        for (size_t i = 0; i < tags.size(); i++)
            EXPECT_EQ(SceneInfo.Objects[i].Visible, c.visible[i]) << "object " << i << " \"" << tags[i] << "\"";
        EXPECT_EQ(ArenaLoaded, 1);
        EXPECT_EQ(ArenaModelsChanged, 1);
    }
    SceneInfo = TSceneInfo{};
}

TEST_F(ArenaObjectsTest, TagsMoveTheInstancesVisibility)
{
    // The plain test above sees only the objects' own Visible; here the request must also reach
    // the scene instances and ask for both redraws.
    const int32_t a = AddObject(), b = AddObject();
    SceneInfo.Objects[a].Tags = "island";
    SceneInfo.Objects[b].Tags = "collision";
    SetArenaObjectTags("island -collision");
    EXPECT_EQ(Instance(a).Visible, 1);
    EXPECT_EQ(Instance(b).Visible, 0);
    EXPECT_EQ(ArenaRedrawMain, 1);
    EXPECT_EQ(ArenaRedrawShadows, 1);
}

// Mode 0 by "Alpha": sort priority, groups, blending, depth write and the
// programs of the depth and index passes.
TEST_F(ArenaObjectsTest, AlphaModesOfMaterials)
{
    // Blended and additive objects get the extra group bit 0x20 (0x0A becomes 0x2A) and the high
    // sort priorities 12 and 13. Coverage changes only the alpha mode of a tested material, not
    // its sorting or programs. Every mode except ARENA_ALPHA_NONE takes the alpha variants of the
    // depth and index programs.
    const struct {
        int32_t alpha;
        bool atoc;
        int32_t sort;
        uint32_t groups;
        uint32_t alphaMode;
        int32_t depthWrite;
        uint32_t destBlend; // in place, meaningful when blending
        const char* depth;
        const char* picking;
        bool redraw;
    } cases[] = {
        {ARENA_ALPHA_NONE, false, 2, 0x0A, RSK_ALPHA_OPAQUE, 1, 0, "depth_ps.bin", "picking_index_ps.bin", false},
        {ARENA_ALPHA_TEST, false, 1, 0x0A, RSK_ALPHA_TEST128, 1, 0, "depth_alpha_ps.bin", "picking_index_alpha_ps.bin",
         false},
        {ARENA_ALPHA_TEST, true, 1, 0x0A, RSK_ALPHA_COVERAGE, 1, 0, "depth_alpha_ps.bin", "picking_index_alpha_ps.bin",
         false},
        {ARENA_ALPHA_BLEND, false, 12, 0x2A, RSK_ALPHA_BLEND, 1, 0x80000000u, "depth_alpha_ps.bin",
         "picking_index_alpha_ps.bin", false},
        {ARENA_ALPHA_ADD, false, 13, 0x2A, RSK_ALPHA_BLEND, 0, 0, "depth_alpha_ps.bin", "picking_index_alpha_ps.bin",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("alpha " + std::to_string(c.alpha) + (c.atoc ? " with coverage" : ""));
        const int32_t i = AddObject();
        SceneInfo.Objects[i].Alpha = c.alpha;
        SceneInfo.Objects[i].Shadow = 1;
        SceneInfo.UseAlfaTestATOC = c.atoc ? 1 : 0;
        // Reset for each case, or the redraw column would see flags left by an earlier one.
        ArenaRedrawMain = ArenaLoaded = 0;
        SetupArenaObjectMaterial(i, 0);
        EXPECT_EQ(Instance(i).SortPriority, c.sort);
        EXPECT_EQ(Instance(i).GroupBits, c.groups);
        EXPECT_EQ(State(i, RSK_ALPHAMODE), c.alphaMode);
        EXPECT_EQ(State(i, RSK_DEPTHWRITE) != 0, c.depthWrite != 0);
        EXPECT_NE(State(i, RSK_DEPTHTEST), 0u);
        // The blend factors mean something only while blending, so the other modes leave them
        // unchecked.
        if (c.alphaMode == RSK_ALPHA_BLEND) {
            EXPECT_EQ(State(i, RSK_SRCBLEND), 0x20000000u); // source alpha
            EXPECT_EQ(State(i, RSK_DESTBLEND), c.destBlend);
        }
        for (const char* pass : {"1DEPTH", "2DEPTH", "3DEPTH"})
            EXPECT_EQ(Shader(i, pass, 0), c.depth) << pass;
        EXPECT_EQ(Shader(i, "CP_INDEX", 0), c.picking);
        // A true row needs both flags raised; a false row only requires that they are not both
        // raised.
        EXPECT_EQ(ArenaRedrawMain == 1 && ArenaLoaded == 1, c.redraw);
    }
}

// Sides, the shadow of billboards and water, the battlefield and a
// billboard that follows the camera.
TEST_F(ArenaObjectsTest, CullingGroupsAndSpecialObjects)
{
    // All rows set Shadow, yet water and billboards end with group bit 0x01 where the other meshes
    // have 0x02: 0x09 against 0x0A.
    const struct {
        uint8_t type;
        int32_t sides;
        uint32_t cull;
        uint32_t groups;
    } cases[] = {
        {ARENA_MESH_NORMALMAPPED, ARENA_SIDES_CONVEX, ARENA_CULL_CLOCKWISE, 0x0A},
        {ARENA_MESH_NORMALMAPPED, ARENA_SIDES_TWO_SIDED, ARENA_CULL_NONE, 0x0A},
        {ARENA_MESH_NORMALMAPPED, ARENA_SIDES_CONCAVE, ARENA_CULL_COUNTER, 0x0A},
        {ARENA_MESH_WATER, ARENA_SIDES_CONVEX, ARENA_CULL_CLOCKWISE, 0x09}, // water casts no shadow
        {ARENA_MESH_BILLBOARD, ARENA_SIDES_CONVEX, ARENA_CULL_CLOCKWISE, 0x09},
    };
    for (const auto& c : cases) {
        const int32_t i = AddObject(c.type);
        SceneInfo.Objects[i].Sides = c.sides;
        SceneInfo.Objects[i].Shadow = 1;
        SetupArenaObjectMaterial(i, 0);
        EXPECT_EQ(State(i, RSK_CULL), c.cull) << i;
        EXPECT_EQ(Instance(i).GroupBits, c.groups) << i;
    }

    const int32_t field = AddObject();
    // The index held here makes an object the battlefield, not its mesh type. Additive blending
    // would give sort priority 13 and groups 0x2A to an ordinary object; the battlefield gets 5
    // and 0x49 instead.
    SceneInfo.BattlefieldObject = field;
    SceneInfo.Objects[field].Alpha = ARENA_ALPHA_ADD;
    SetupArenaObjectMaterial(field, 0);
    // Mode 0 alone does not cover the main pixel program, which belongs to mode 4, so both run
    // before the checks.
    SetupArenaObjectMaterial(field, 4);
    EXPECT_EQ(Instance(field).SortPriority, 5);
    EXPECT_EQ(Instance(field).GroupBits, 0x49u);
    EXPECT_EQ(State(field, RSK_DESTBLEND), 0u); // one: the grid adds its light
    EXPECT_EQ(Shader(field, "MAIN", 0), "selection_ps.bin");
    const T3D_Constant* energy = nullptr;
    for (const T3D_Constant& k : Instance(field).Constants.Constants)
        if (k.Name == "k_SREnergy")
            energy = &k;
    // Stops the test here when the constant is missing, as the next line dereferences the pointer.
    ASSERT_NE(energy, nullptr);
    EXPECT_FLOAT_EQ(energy->Data[0], 0.1f);

    const int32_t follower = AddObject(ARENA_MESH_BILLBOARD);
    // This flag makes the billboard follow the camera: it neither tests nor writes depth and has
    // sort priority 0, the lowest expected in these tests. Only group bit 0x80 is checked, so its
    // other groups may change freely.
    SceneInfo.Objects[follower].OffsetIgnoration = 1;
    SetupArenaObjectMaterial(follower, 0);
    EXPECT_EQ(Instance(follower).SortPriority, 0);
    EXPECT_EQ(Instance(follower).GroupBits & 0x80u, 0x80u);
    EXPECT_EQ(State(follower, RSK_DEPTHWRITE), 0u);
    EXPECT_EQ(State(follower, RSK_DEPTHTEST), 0u);
}

// The main pixel program of mode 4 by type, sides, specular and test mode.
TEST(ArenaObjectShaders, MainProgramNames)
{
    // The name starts with a base for the type, which skinned and normal-mapped meshes share. Only
    // the textured and "Normaled" bases add _DS for two sides, and only "Normaled" adds the
    // specular model, and then only with UseSpecular set. Test mode replaces the specular suffix:
    // a skinned Phong object gives "Normaled_Test", not "Normaled_Phong_Test".
    const struct {
        uint8_t type;
        int32_t sides;
        uint8_t useSpecular;
        int32_t specularType;
        uint8_t testMode;
        const char* name;
    } cases[] = {
        {ARENA_MESH_TEXTURED, ARENA_SIDES_CONVEX, 0, 0, 0, "Textured"},
        {ARENA_MESH_TEXTURED, ARENA_SIDES_TWO_SIDED, 1, ARENA_SPECULAR_COOK, 0, "Textured_DS"},
        {ARENA_MESH_NORMALMAPPED, ARENA_SIDES_CONVEX, 0, ARENA_SPECULAR_COOK, 0, "Normaled"},
        {ARENA_MESH_NORMALMAPPED, ARENA_SIDES_CONVEX, 1, ARENA_SPECULAR_COOK, 0, "Normaled_Cook"},
        {ARENA_MESH_NORMALMAPPED, ARENA_SIDES_TWO_SIDED, 1, ARENA_SPECULAR_PHONG, 0, "Normaled_DS_Phong"},
        {ARENA_MESH_NORMALMAPPED, ARENA_SIDES_TWO_SIDED, 1, ARENA_SPECULAR_NONE, 0, "Normaled_DS"},
        {ARENA_MESH_SKINNED, ARENA_SIDES_CONVEX, 1, ARENA_SPECULAR_PHONG, 0, "Normaled_Phong"},
        {ARENA_MESH_SKINNED, ARENA_SIDES_CONVEX, 1, ARENA_SPECULAR_PHONG, 1, "Normaled_Test"},
        {ARENA_MESH_GRASS, ARENA_SIDES_TWO_SIDED, 1, ARENA_SPECULAR_COOK, 0, "Grass"},
        {ARENA_MESH_TREECOMA, ARENA_SIDES_TWO_SIDED, 0, 0, 1, "TreeComa_Test"},
        {ARENA_MESH_WATER, ARENA_SIDES_CONVEX, 0, 0, 0, "Water"},
        {ARENA_MESH_BILLBOARD, ARENA_SIDES_TWO_SIDED, 1, ARENA_SPECULAR_COOK, 0, "Flat"},
        {ARENA_MESH_BILLBOARD, ARENA_SIDES_CONVEX, 0, 0, 1, "Flat_Test"},
    };
    for (const auto& c : cases) {
        TObjectInfo o;
        o.MeshType = c.type;
        o.Sides = c.sides;
        o.UseSpecular = c.useSpecular;
        o.SpecularType = c.specularType;
        // Test mode is a setting of the whole scene, not of the object, hence the reset after the
        // loop.
        SceneInfo.UseTestMode = c.testMode;
        EXPECT_EQ(ArenaObjectMainShader(o), c.name);
    }
    SceneInfo = TSceneInfo{};
}

TEST_F(ArenaObjectsTest, MainProgramSetForEveryObjectButTheBattlefield)
{
    const int32_t a = AddObject(), field = AddObject();
    SceneInfo.Objects[a].Sides = ARENA_SIDES_TWO_SIDED;
    SceneInfo.BattlefieldObject = field;
    // One call covers the whole list. The battlefield is skipped and, as mode 4 has not run for it
    // here, has no MAIN entry at all, which Shader reports as "".
    ApplyArenaObjectShaders();
    EXPECT_EQ(Shader(a, "MAIN", 0), "normaled_ds_ps.bin");
    EXPECT_EQ(Shader(field, "MAIN", 0), "");
}

// Placement: scale, the two turns, the turn that stands the object up along
// its orientation, the position and, for camera followers, the camera.
TEST_F(ArenaObjectsTest, PlacementRotations)
{
    // Transforms a point, so the object's position is part of the result; checks of a pure
    // direction subtract it first.
    auto apply = [&](int32_t i, const TVec3& p) {
        TVec3 out;
        Vec3TransformCoord(p, *Instance(i).World, out);
        return out;
    };
    // Sines and cosines of 90 degrees are not exact in floats, so the comparison allows a small
    // error.
    auto expectNear = [](const TVec3& a, const TVec3& b, const char* what) {
        EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
        EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
    };
    const int32_t plain = AddObject();
    // This reference is good only until the next AddObject, since growing the list may move its
    // elements.
    TObjectInfo& o = SceneInfo.Objects[plain];
    // Scale is a percentage: 200 takes (1, 0, 0) to (2, 0, 0), and adding the position (3, 1, -2)
    // gives (5, 1, -2).
    o.Scale = 200;
    o.X = 3;
    o.Y = 1;
    o.Z = -2;
    PlaceArenaObject(plain);
    expectNear(apply(plain, {0, 0, 0}), {3, 1, -2}, "origin to the position");
    expectNear(apply(plain, {1, 0, 0}), {5, 1, -2}, "scaled by 2");

    // Turned about Y by 90 degrees: +x goes where the Y turn takes it, and
    // the object still stands up.
    o.Scale = 100;
    o.RotateV = 90;
    PlaceArenaObject(plain);
    const TVec3 x = apply(plain, {1, 0, 0});
    // Takes the position (3, 1, -2) off again: the world point (3, 1, -3) leaves the direction (0,
    // 0, -1).
    expectNear({x.x - 3, x.y - 1, x.z + 2}, {0, 0, -1}, "x turned about y");
    const TVec3 up = apply(plain, {0, 1, 0});
    expectNear({up.x - 3, up.y - 1, up.z + 2}, {0, 1, 0}, "up stays up");

    // An orientation along +x lays the object's up along +x.
    const int32_t laid = AddObject();
    SceneInfo.Objects[laid].Orientation = TVec3{1, 0, 0};
    PlaceArenaObject(laid);
    expectNear(apply(laid, {0, 1, 0}), {1, 0, 0}, "up along the orientation");
    // An orientation along -z.
    SceneInfo.Objects[laid].Orientation = TVec3{0, 0, -1};
    PlaceArenaObject(laid);
    expectNear(apply(laid, {0, 1, 0}), {0, 0, -1}, "up along -z");
    // RotateG turns about X first.
    SceneInfo.Objects[laid].Orientation = TVec3{0, 1, 0};
    // The orientation is back to straight up, so the result shows this turn alone.
    SceneInfo.Objects[laid].RotateG = 90;
    PlaceArenaObject(laid);
    expectNear(apply(laid, {0, 1, 0}), {0, 0, 1}, "up turned about x");

    const int32_t follower = AddObject(ARENA_MESH_BILLBOARD);
    SceneInfo.Objects[follower].OffsetIgnoration = 1;
    SceneInfo.Objects[follower].X = 1;
    // The camera is subtracted from the object's position: (1, 0, 0) - (10, 20, 30) = (-9, -20,
    // -30). It must be set before the placement, which writes the result into the world matrix.
    SceneInfo.CameraPos = TVec3{10, 20, 30};
    PlaceArenaObject(follower);
    expectNear(apply(follower, {0, 0, 0}), {-9, -20, -30}, "moved by the camera");
}

// Mode 1: a clip named after its file, known to every object of the mesh;
// without a file the clip is cleared.
TEST_F(ArenaObjectsTest, AnimationClipNamesAndItsAbsence)
{
    const int32_t a = AddObject(ARENA_MESH_SKINNED);
    // No animation file is set, so mode 1 has to drop this leftover name.
    SceneInfo.Objects[a].AnimationClip = "old";
    SetupArenaObjectMaterial(a, 1);
    EXPECT_EQ(SceneInfo.Objects[a].AnimationClip, "");
    // A mesh that already has the clip loads nothing again.
    T3D_Mesh& mesh = *Render->Mesh_Get(Mesh);
    // Put straight into the shared mesh, so that mode 1 finds the clip by name and needs no file.
    mesh.Skin.Clips.push_back({"Sway", 1000});
    const int32_t b = AddObject(ARENA_MESH_SKINNED);
    // The clip's name is the file name without folder and extension: "Sway".
    SceneInfo.Objects[b].Animation = "C:\\Scene\\Sway.DAE";
    SetupArenaObjectMaterial(b, 1);
    EXPECT_EQ(SceneInfo.Objects[b].AnimationClip, "Sway");
    ASSERT_EQ(SceneInfo.Objects[b].Animations.size(), 1u);
    EXPECT_EQ(SceneInfo.Objects[b].Animations[0].Clip, "Sway");
    // Running the mode again must not add a second entry for the same clip.
    SetupArenaObjectMaterial(b, 1);
    EXPECT_EQ(SceneInfo.Objects[b].Animations.size(), 1u);
}

// Mode 2: an attachment found by UID or by name, attached once, detached
// when its slot is emptied.
TEST_F(ArenaObjectsTest, AttachmentsByUidAndName)
{
    // All three objects exist before the reference to the holder is taken below, since adding one
    // could move it.
    const int32_t holder = AddObject(ARENA_MESH_SKINNED), torch = AddObject(), flag = AddObject();
    SceneInfo.Objects[torch].UID = 7;
    SceneInfo.Objects[torch].AttachName = "Torch";
    SceneInfo.Objects[flag].AttachName = "Flag";
    // AddObject gave the instances numbered names; they are renamed to agree with the attach
    // names.
    Instance(torch).Name = "Torch";
    Instance(flag).Name = "Flag";
    TObjectInfo& h = SceneInfo.Objects[holder];
    // The UID outweighs the name: slot 0 finds the torch in spite of "Whatever", and its
    // ObjectName is then corrected to "Torch". Slots 3 and 4 go by name alone, and slot 4, which
    // matches no object, stays unattached.
    h.AddObj[0].UID = 7;
    h.AddObj[0].ObjectName = "Whatever";
    h.AddObj[3].ObjectName = "Flag";
    h.AddObj[4].ObjectName = "Nothing";
    SetupArenaObjectMaterial(holder, 2);
    EXPECT_EQ(h.AddObj[0].AttachedName, "Torch");
    EXPECT_EQ(h.AddObj[0].ObjectName, "Torch");
    EXPECT_EQ(h.AddObj[3].AttachedName, "Flag");
    EXPECT_EQ(h.AddObj[4].AttachedName, "");

    // Clearing the name is enough to detach, although the slot still holds UID 7; the UID is reset
    // along with it.
    h.AddObj[0].ObjectName.clear();
    SetupArenaObjectMaterial(holder, 2);
    EXPECT_EQ(h.AddObj[0].AttachedName, "");
    EXPECT_EQ(h.AddObj[0].UID, 0);
}

} // namespace arena_objects_test
