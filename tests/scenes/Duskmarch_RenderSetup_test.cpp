/*
 * Checks how the scene setup code turns files and global settings into sprites, GUI quads, shader
 * choices and fonts in a renderer. The fixture fills a program folder with stub shaders and a
 * placeholder image, then points the global MainRender at its own renderer. The tests call free
 * functions that take no renderer, and read the outcome back through Render by the index each call
 * returned or stored in a global. Those globals outlive a test, so TearDown puts them back before
 * the next one starts.
 */
#include <gtest/gtest.h>

#include "model/Hooks.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_StateKey.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/TextureFiles.h"

class RenderSetupTest : public TRecordingRenderTest {
protected:
    void SetUp() override
    {
        TRecordingRenderTest::SetUp();
        SetGameFolders(Folder.ProgramPath());
        Folder.WriteProgramFile("Interface\\Shaders\\Sprite_VS.bin", "//GLSL-VS\nvoid vs_main() {}\n");
        Folder.WriteProgramFile("Interface\\Shaders\\Sprite_PS.bin", "//GLSL-PS\nvoid ps_main() {}\n");
        Folder.WriteProgramFile("Interface\\Shaders\\Scale_PS.bin", "//GLSL-PS\nvoid ps_main() {}\n");
        // The placeholder image that LoadSprite ends up with when no candidate file exists.
        WriteImage("Interface\\Unknown.tga");
        // MainRender only borrows the pointer; Render keeps ownership, so the global must be
        // cleared in TearDown.
        MainRender = Render.get();
        // The overlay test depends on this 1500 x 1050 size: its first case matches it exactly and
        // the others fall below it.
        GUIVirtualSize = {1, "GUI", 1500, 1050};
    }

    void TearDown() override
    {
        // Runs after every test, including those that installed no hooks or already removed them,
        // so removal has to be repeatable.
        RemoveGameRenderHooks();
        MainRender = nullptr;
        GUIVirtualSize = {};
        // -1 stands for "no quad". The GUI quad test expects ArenaGUIQuad to still be -1 after a
        // call that adds nothing.
        GUIQuadMesh = MapGUIQuad = ArenaGUIQuad = -1;
        TRecordingRenderTest::TearDown();
    }

    std::string WriteImage(const std::string& relative)
    {
        // 2 x 2 pixels of 4 bytes make the 16 bytes of data. The content is TGA whatever extension
        // the name carries.
        return Write(relative, TextureFiles::MakeTGA32(2, 2, std::vector<uint8_t>(16, 0xFF)));
    }

    // The file name of a sprite's stage-0 texture.
    std::string SpriteImage(int32_t sprite)
    {
        // A missing texture gives an empty string, so the comparison fails instead of crashing.
        // The sprite index itself must be valid.
        const T3D_Texture* texture = TextureAt(*Render, Render->Sprite_Get(sprite)->Texture);
        return texture == nullptr ? std::string() : texture->Folder + texture->FileName;
    }

    std::string Lower(const std::string& relative) { return LowerCaseStr(Folder.ProgramPath() + relative); }
};

TEST_F(RenderSetupTest, LoadSpriteFallsBackToTheOtherExtensionAndThePlaceholder)
{
    WriteImage("Icons\\Sword.TGA");
    WriteImage("Icons\\Shield.DDS.tga"); // not a candidate of anything
    WriteImage("My.Mod\\Back.TGA");
    WriteImage("My.Mod\\Flag.TGA");
    const std::string root = Folder.ProgramPath();
    // In the "My.Mod\\Flag" case, taking the last point of the whole path would give "Mod\\Flag"
    // as the extension, and ".TGA" would not be appended.
    struct Case {
        std::string file, loaded;
    } cases[] = {
        {root + "Icons\\Sword", "icons\\sword.tga"},     // ".TGA" appended
        {root + "Icons\\Axe", "interface\\unknown.tga"}, // neither .TGA nor .DDS
        {root + "My.Mod\\Back.dds", "my.mod\\back.tga"}, // a missing .dds tries .TGA
        {root + "My.Mod\\Flag", "my.mod\\flag.tga"},     // the folder's point does not count
        {root + "Icons\\Sword.tga", "icons\\sword.tga"},
    };
    for (const Case& c : cases) {
        const int32_t sprite = LoadSprite(c.file, 1);
        EXPECT_EQ(SpriteImage(sprite), Lower(c.loaded)) << c.file;
        EXPECT_EQ(Render->Sprite_Get(sprite)->StageTextures[0].Clamp, 1);
        // Both the real images and the placeholder are 2 pixels wide, so this holds for every
        // case.
        EXPECT_EQ(Render->Sprite_Get(sprite)->Width, 2);
    }
    // A missing .TGA tries .DDS: written here as a DDS the loader reads.
    Write("Icons\\Bow.DDS", TextureFiles::MakeDDS(0x31545844, 4, 4, 1, std::vector<uint8_t>(8, 0)));
    // The name has no extension, so this passes through both steps: ".TGA" is appended, is not
    // found, and ".DDS" is tried next.
    EXPECT_EQ(SpriteImage(LoadSprite(root + "Icons\\Bow", 0)), Lower("icons\\bow.dds"));
}

TEST_F(RenderSetupTest, InterfaceSpritesShareShadersAndStates)
{
    const int32_t sprite = NewInterfaceSprite();
    const T3D_Sprite* s = Render->Sprite_Get(sprite);
    // Stops the test here if the count is wrong, since the lines below index both entries.
    ASSERT_EQ(s->Shaders.size(), 2u);
    EXPECT_EQ(s->Shaders[0].PassName, "GUI");
    EXPECT_EQ(s->Shaders[0].Kind, 1);
    EXPECT_EQ(s->Shaders[1].Kind, 0);
    // Exact equality on Mask and Value means that an additional state bit fails the test as much
    // as a missing one.
    EXPECT_EQ(s->StateKey.Mask, RSK_FILTER(0) | RSK_ALPHAMODE | RSK_SRCBLEND | RSK_DESTBLEND | RSK_CULL);
    EXPECT_EQ(s->StateKey.Value, RSK_ALPHA_BLEND | 0x20000000u | 0x80000000u | 0x4u);
}

TEST_F(RenderSetupTest, CloneCopiesQuadsTexturesAndShadersButNotConstants)
{
    const int32_t source = LoadSprite(Folder.ProgramPath() + "Interface\\Unknown.tga", 0);
    T3D_Sprite* s = Render->Sprite_Get(source);
    s->AddQuad(-1, 4, 4, 10, 0, 0, 0, 1, 1);
    s->AddQuad(-1, 4, 4, 20, 0, 0, 0, 1, 1);
    s->Constants.SetFloat(CONSTANT_PIXEL, 0, "Alpha", 0.5f, 1);
    const int32_t clone = CloneSprite(source);
    const T3D_Sprite* c = Render->Sprite_Get(clone);
    // LoadSprite already gave the sprite one quad, and the two AddQuad calls bring it to 3.
    EXPECT_EQ(c->QuadCount(), 3);
    EXPECT_EQ(c->Vertices.size(), s->Vertices.size());
    // Each quad has four vertices, so index 8 is the first vertex of the third quad, the one added
    // with X 20.
    EXPECT_FLOAT_EQ(c->Vertices[8].X, 20);
    EXPECT_EQ(c->Texture, s->Texture);
    EXPECT_EQ(c->Shaders.size(), 2u);
    EXPECT_EQ(c->StateKey.Value, s->StateKey.Value);
    EXPECT_TRUE(c->Constants.Constants.empty());
    // An unknown source index yields -1 rather than a new sprite.
    EXPECT_EQ(CloneSprite(9999), -1);
}

TEST_F(RenderSetupTest, FileVariants)
{
    const std::string root = Folder.ProgramPath();
    std::string name;
    // The name is filled in even when the result is false: "_d" is stripped and, as there is no
    // "_s" file, the bare "Stone.dds" comes back, although that file does not exist either.
    EXPECT_FALSE(FindFileVariant(root + "Stone_d.dds", "_s", "dds", name));
    EXPECT_EQ(name, root + "Stone.dds");
    WriteImage("Stone_s.dds");
    EXPECT_TRUE(FindFileVariant(root + "Stone_d.dds", "_s", "dds", name));
    EXPECT_EQ(name, root + "Stone_s.dds");
    WriteImage("Wood.tga");
    // The extension may be given with or without its point, and an empty suffix changes only the
    // extension.
    EXPECT_TRUE(FindFileVariant(root + "Wood.dds", "", ".tga", name));
    EXPECT_EQ(name, root + "Wood.tga");
}

TEST_F(RenderSetupTest, GUIQuadsOverTheScenes)
{
    Render->ScreenWidth = 1920;
    Render->ScreenHeight = 1080;
    T3D_Scene* map = Render->Scene_Get(Render->Scene_Add("MAP"));
    map->AddPass("MAIN", 0, 0, 0, 0);
    T3D_RenderPass* gui =
        map->Passes[static_cast<size_t>(map->AddPass("GUI", D3DFMT_A8R8G8B8, D3DFMT_D24S8, 1920, 1080))];
    CreateGUIQuadMesh(1920, 1080);
    const T3D_Mesh* mesh = Render->Mesh_Get(GUIQuadMesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->VertexFormat, MESH_SPRITE);
    EXPECT_EQ(mesh->IndexCount, 6);

    CreateMapGUIQuad(0x4000);
    const T3D_SceneMesh* quad = map->GetMesh(MapGUIQuad);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->Name, "GUI_Quad_Mesh");
    EXPECT_EQ(quad->NoCull, 1);
    EXPECT_EQ(quad->SortPriority, 15);
    EXPECT_EQ(quad->GroupBits, 0x4000u);
    ASSERT_EQ(quad->StageTextures.size(), 1u);
    // The quad shows what the GUI pass rendered, so that pass must exist before CreateMapGUIQuad
    // is called.
    EXPECT_EQ(quad->StageTextures[0].TextureIndex, gui->TargetTexture);
    EXPECT_EQ(quad->StageTextures[0].Clamp, 1);
    EXPECT_EQ(quad->PassShaders.size(), 2u);
    EXPECT_EQ(quad->PassShaders[0].PassName, "MAIN");

    // Without a scene "ARENA" or with the flag off nothing is added.
    CreateArenaGUIQuad(73);
    EXPECT_EQ(ArenaGUIQuad, -1);
    GUIVirtualSize.Flag = 0;
    // Counted after the first quad was added, so a second instance would show up as a difference.
    const size_t instances = map->_s_Meshes.size();
    CreateMapGUIQuad(0x4000);
    EXPECT_EQ(map->_s_Meshes.size(), instances);
}

// The interface is laid over the screen by the program that keeps its
// one-texel strokes only where it is scaled down; at its own size by the
// plain copy the caller names.
TEST_F(RenderSetupTest, TheOverlaysProgramFollowsTheScale)
{
    // The fixture does not reset RenderSettings, so the test restores it itself. The EXPECT checks
    // do not leave the function, so the last line is reached even after a failure.
    const TRenderSettings saved = RenderSettings;
    const struct {
        int32_t Width, Height;
        const char* Program;
    } cases[] = {{1500, 1050, "Sprite_PS.bin"}, {1280, 1024, "Scale_PS.bin"}, {1500, 1000, "Scale_PS.bin"}};
    for (const auto& c : cases) {
        RenderSettings.ScreenWidth = c.Width;
        RenderSettings.ScreenHeight = c.Height;
        // At 1500 x 1050 the named program is kept. 1500 x 1000 keeps the full width but is lower
        // than 1050, which shows that shrinking in one direction is enough to switch.
        EXPECT_EQ(InterfaceOverlayProgram("Sprite_PS.bin"), InterfaceShadersFolder + c.Program)
            << c.Width << " x " << c.Height;
    }
    RenderSettings = saved;
}

TEST_F(RenderSetupTest, HooksReachTheRenderer)
{
    WriteImage("Icons\\Sword.TGA");
    InstallGameRenderHooks();
    const int32_t sprite = RenderHooks().LoadSprite(Folder.ProgramPath() + "Icons\\Sword", 0);
    EXPECT_EQ(SpriteImage(sprite), Lower("icons\\sword.tga"));
    const int32_t clone = RenderHooks().CloneSprite(sprite);
    EXPECT_NE(Render->Sprite_Get(clone), nullptr);
    const int32_t mesh = RenderHooks().Mesh_Add(MESH_TEXTURED, "m");
    RenderHooks().Mesh_SetTexture(mesh, 1, 7);
    // The texture set with stage argument 1 is found in the entry at index 0.
    EXPECT_EQ(Render->Mesh_Get(mesh)->StageTextures[0].TextureSlot, 7);
    TRenderTargetLock lock;
    // An unknown target index must be reported as false.
    EXPECT_FALSE(RenderHooks().RenderTarget_LockRead(12345, lock));
    RemoveGameRenderHooks();
    // The hooks stay callable after removal; LoadSprite then returns 0 instead of reaching the
    // renderer.
    EXPECT_EQ(RenderHooks().LoadSprite("x", 0), 0);
}

// The baked fonts of the sample installation through the game's hooks.
TEST_F(RenderSetupTest, LoadFontsFillsEveryFontSlot)
{
    InstallGameRenderHooks();
    // Clearing every slot first keeps an index left from earlier from passing as a loaded font.
    for (int32_t& slot : FontSlots)
        slot = -1;
    LoadFonts(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\Interface\\Common\\Fonts\\");
    // Slots count from 1, so FontSlots needs at least FontSlotCount + 1 elements; element 0 is not
    // checked.
    for (int i = 1; i <= FontSlotCount; i++)
        EXPECT_NE(Render->Font_Get(FontSlots[i]), nullptr) << "slot " << i;
}
