// render_check: draws one named test scene through the renderer's scenes and
// passes, headless, prints probe lines and writes the frame as a TGA.
//   render_check SCENE [--out FILE.tga] [--size WxH]
// Scenes: sprites, winding, mesh, skinned, pick N, gui-quad, gui, list,
// particles FILE --seconds S [--seed N],
// window FILE [--var NAME=VALUE ...] [--click NAME], models, personage,
// map [--minute M ...] [--out FILE.tga ...] [--close-up FILE.tga] (the i-th
// --out the picture of the i-th minute), minimap, minimap-cull, map-cover, daylight. Probe lines:
//   probe NAME X Y RRGGBB      a pixel of the frame
//   value NAME N               a number the scene measured
//   element NAME X Y W H V     a window element's place, size and visibility
// The installation is the one beside the game built with the tool.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/QX9_System.h"
#include "model/Support.h"
#include "platform/os/OS.h"
#include "platform/window/Window.h"
#include "render/QX9_Particles.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Shadows.h"
#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_StateKey.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Console.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/resources/QX9_Render_Meshes.h"
#include "render/resources/QX9_Render_Png.h"
#include "render/resources/QX9_Render_Textures.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "tools/TextureFiles.h"
#include "tools/render_check/RenderCheck.h"
#include "tools/render_check/RenderCheck_Arena.h"
#include "tools/render_check/RenderCheck_Map.h"

namespace RenderCheck {

// The frame's size in pixels, used for the window, the passes, the read-back and the TGA. main
// settles both before the window is made: --size accepts 64 to 4096 on each side, and the map and
// mini-map scenes take 1280 x 1024 when no size was given.
int Width = 160;
int Height = 120;

// Doesn't return, so callers go on to use what they have just checked without an else branch. The
// exit code is 1, where a call without a scene name gives 2; std::exit still flushes the probe
// lines already printed.
void Fail(const std::string& text)
{
    std::fprintf(stderr, "render_check: %s\n", text.c_str());
    std::exit(1);
}

// Gives the top left Width x Height pixels of the back buffer, which may be larger than the frame
// but not smaller. The rows come tightly packed, so pixel (x, y) is at y * Width + x.
std::vector<uint32_t> ReadBackBuffer()
{
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!ReadBackBufferPixels(*MainRender, pixels, width, height) || width < Width || height < Height)
        Fail("cannot read the back buffer");
    // With equal widths the row stride is already right, and surplus rows can only follow the
    // wanted ones.
    if (width == Width)
        return pixels;
    std::vector<uint32_t> cut(static_cast<size_t>(Width) * Height);
    // Copied row by row because the strides differ: for a frame 160 wide in a buffer 200 wide, row
    // 2 moves from pixel 400 to pixel 320.
    for (int y = 0; y < Height; y++)
        std::memcpy(&cut[static_cast<size_t>(y) * Width], &pixels[static_cast<size_t>(y) * width],
                    static_cast<size_t>(Width) * 4);
    return cut;
}

// The cast matches %lld on platforms where int64_t is long and not long long.
void Value(const char* name, int64_t value)
{
    std::printf("value %s %lld\n", name, static_cast<long long>(value));
}

} // namespace RenderCheck

namespace {

using namespace RenderCheck;

// A 2 x 2 opaque white texture: sprites take their colour from the vertices.
int32_t WhiteTexture()
{
    const int32_t slot = MainRender->Texture_Create(TEXTURE_DEFAULT, 2, 2, 1, D3DFMT_A8R8G8B8, 0);
    IDirect3DTexture9* texture = TextureAt(*MainRender, slot)->Texture;
    D3DLOCKED_RECT locked;
    // The texture has one level, so locking level 0 reaches all its texels. A slot without a
    // device texture ends the run here, before the pointer is used.
    if (texture == nullptr || texture->LockRect(0, &locked, nullptr, 0) != D3D_OK)
        Fail("cannot fill a texture");
    // A row is 2 texels of 4 bytes, hence 8. Rows start Pitch bytes apart, and the driver may make
    // that more than 8, so the row's address comes from Pitch.
    for (int y = 0; y < 2; y++)
        std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0xFF, 8);
    texture->UnlockRect(0);
    return slot;
}

// Makes a new sprite of one quad on each call and returns its index, which is what Sprite_Draw and
// the controls' sprite fields take. One white texture can serve any number of these, since the
// colour belongs to the sprite.
int32_t ColouredSprite(int32_t white, float width, float height, uint32_t rgb)
{
    const int32_t index = NewInterfaceSprite();
    T3D_Sprite* sprite = MainRender->Sprite_Get(index);
    sprite->AddQuad(-1, width, height, 0, 0, 0, 0, 1, 1);
    sprite->SetStageTexture(white, 0, 1);
    sprite->SetColor(rgb, -1);
    return index;
}

// The scene's own AddPass returns an index into Passes; this turns it into the pass. The scenes
// here give format 0 to the passes whose drawing they read from the back buffer, and a real format
// to those with a target of their own.
T3D_RenderPass* AddPass(T3D_Scene* scene, const std::string& name, int32_t format, int32_t depth, int32_t width,
                        int32_t height)
{
    return scene->Passes[static_cast<size_t>(scene->AddPass(name, format, depth, width, height))];
}

// ---------------------------------------------------------------------------
// Scenes

TFrame Sprites(bool winding)
{
    // Serves two scene names. "winding" draws the red sprite alone under another cull state;
    // "sprites" keeps the default state and adds a clipped sprite and a line of text.
    T3D_Scene* scene = MainRender->Scene_Get(MainRender->Scene_Add("2D"));
    T3D_RenderPass* gui = AddPass(scene, "GUI", 0, 0, 0, 0);
    gui->SetDraw2D(1);
    gui->SetRenderState(RSK_DEPTHTEST, 0);
    const int32_t white = WhiteTexture();
    const int32_t red = ColouredSprite(white, 4, 4, 0xFF0000);
    // Nothing but this sprite's cull state changes, so red_pixels tells whether a sprite's quad
    // survives it, and with that which way round the quad is wound.
    if (winding)
        MainRender->Sprite_Get(red)->SetRenderState(RSK_CULL, 0x8);
    MainRender->Sprite_Draw(scene->Index, red, 10, 10, -1);

    int32_t labelWidth = 0, labelHeight = 0;
    if (!winding) {
        const int32_t green = ColouredSprite(white, 8, 8, 0x00FF00);
        // The drawing happens later, in Render, so the clip has to be in force while Sprite_Draw
        // queues the sprite. The sprite spans x 30 to 38 and the rectangle ends at 34: the probe
        // at 31 falls inside and the one at 35 is cut. The pop comes before the label, which lies
        // outside the rectangle.
        MainRender->ClipRect_Push(scene->Index, 30, 10, 34, 30, false);
        MainRender->Sprite_Draw(scene->Index, green, 30, 10, -1);
        MainRender->ClipRect_Pop(scene->Index);

        T3D_Font* font =
            MainRender->Font_Get(MainRender->Font_Load(InterfaceFolder + "Common\\Fonts\\Candara_15px_white.ini"));
        if (font == nullptr)
            Fail("no baked font");
        const int32_t label = NewInterfaceSprite();
        font->PrintText("Hello", label, -1000, 0);
        // Measured with the same -1000 that PrintText got, so the box belongs to the text as it
        // was laid out.
        font->MeasureText(u"Hello", labelWidth, labelHeight, -1000, true);
        MainRender->Sprite_Draw(scene->Index, label, 20, 50, -1);
    }
    scene->Render(false);
    TFrame frame{ReadBackBuffer()};
    frame.Probe("red", 11, 11);
    frame.Probe("outside", 5, 5);
    // A whole sprite is 4 x 4 = 16 pixels from (10, 10); the counted box leaves a margin around it
    // so that a shifted or enlarged one shows too. The value is -1 when anything is lit in the top
    // left corner, where nothing is drawn.
    Value("red_pixels", frame.Lit(0, 0, 8, 8) == 0 ? frame.Lit(9, 9, 15, 15) : -1);
    if (!winding) {
        frame.Probe("clipped_in", 31, 12);
        frame.Probe("clipped_out", 35, 12);
        Value("label_width", labelWidth);
        Value("label_height", labelHeight);
        const int inside = frame.Lit(20, 50, 20 + labelWidth, 50 + labelHeight);
        // The same box grown by 6 pixels on each side, less the inside: what remains is the ring
        // around the label, lit only where glyphs leave their measured size.
        const int around = frame.Lit(14, 44, 26 + labelWidth, 56 + labelHeight) - inside;
        Value("label_inside", inside);
        Value("label_outside", around);
    }
    Value("draw_calls", scene->Stats.DrawCalls);
    return frame;
}

// A mesh instance whose "Proj" = projection x world x instance world.
T3D_SceneMesh* AddMeshInstance(T3D_Scene* scene, int32_t mesh, const std::string& name, float r, float g, float b)
{
    // "Proj" and "Color" must be the names the pass declares with SetConstantName, as LookAtMesh
    // and Skinned do, for the instance's values to reach the shaders. "WORLD" is a factor given by
    // name, while the other two factors are the scene's own matrices.
    T3D_SceneMesh* instance = scene->GetMesh(scene->AddMesh(mesh, name));
    instance->Constants.AddMatrixProduct(CONSTANT_VERTEX, 0, "Proj", 0xFFFFFFFFu);
    instance->Constants.AddFactorName("Proj", "WORLD");
    instance->Constants.AddFactorPtr("Proj", *scene->WorldMatrix);
    instance->Constants.AddFactorPtr("Proj", *scene->ProjMatrix);
    instance->Constants.SetVec4(CONSTANT_PIXEL, 0, "Color", r, g, b, 1, 0xFFFFFFFFu);
    return instance;
}

// Declares the two constants AddMeshInstance fills: a 4 x 4 matrix takes four vertex registers and
// a colour one pixel register. The view belongs to this pass alone, and the aspect is height over
// width, so the mesh keeps its proportions at any --size.
void LookAtMesh(T3D_RenderPass* pass, float distance)
{
    pass->SetConstantName(CONSTANT_VERTEX, 0, "Proj", 4);
    pass->SetConstantName(CONSTANT_PIXEL, 0, "Color", 1);
    pass->InitOwnView();
    pass->ViewRotate(1, 0.6f);
    pass->ViewRotate(0, 0.4f);
    pass->ViewTranslate(0, 0, distance);
    pass->SetPerspective(0.9f, static_cast<float>(Height) / static_cast<float>(Width), 0.5f, 20);
}

// Draws in two steps: the cube goes into the target of "OFF", then "MAIN" puts that target on the
// back buffer as a texture. The probes therefore see the cube only if both passes worked.
TFrame Mesh()
{
    T3D_Scene* scene = MainRender->Scene_Get(MainRender->Scene_Add("3D"));
    T3D_RenderPass* off = AddPass(scene, "OFF", D3DFMT_A8R8G8B8, D3DFMT_D24S8, Width, Height);
    off->SetShader(InterfaceShadersFolder + "Test_Mesh_VS.bin", 1, 0xFFFFFFFFu);
    off->SetShader(InterfaceShadersFolder + "Test_Mesh_PS.bin", 0, 0xFFFFFFFFu);
    off->SetClear(3, 0xFF101010u, 1);
    off->SetViewport(0, 0, Width, Height, "Proj");
    LookAtMesh(off, 3);
    T3D_RenderPass* main = AddPass(scene, "MAIN", 0, 0, 0, 0);
    main->SetScreenProjection(1);
    main->SetShader(InterfaceShadersFolder + "Screen_VS.bin", 1, 0xFFFFFFFFu);
    main->SetShader(InterfaceShadersFolder + "Screen_PS.bin", 0, 0xFFFFFFFFu);
    // The texture is named by its pass, so "OFF" has to be filled before "MAIN" draws; the passes
    // are added in that order.
    main->SetTexture("OFF", 0, 1, 0xFFFFFFFFu);
    // The quad turns counter-clockwise on the screen, which the device culls
    // by default.
    main->SetRenderState(RSK_CULL, 0);
    main->SetRenderState(RSK_FILTER(0), 0);

    const int32_t cube = LoadMesh(MESH_TEXTURED, GameFolder + "Meshes\\Samples.D3D", "Cube", "Cube");
    AddMeshInstance(scene, cube, "Cube", 1, 0.5f, 0);
    AddMeshInstance(scene, cube, "Behind", 0, 0, 1)->Translate(0, 0, -40); // behind the camera: culled
    scene->SortPass("OFF");
    scene->Render(false);
    TFrame frame{ReadBackBuffer()};
    frame.Probe("centre", Width / 2, Height / 2);
    frame.Probe("corner", 2, 2);
    // Two instances of one mesh are in the scene and one lies behind the camera, so these counts
    // show whether culling took it out.
    Value("off_draw_calls", off->DrawCalls);
    Value("entries", off->EntryCount);
    Value("main_draw_calls", main->DrawCalls);
    return frame;
}

// Poses a skinned bar at one fixed moment of its animation and hands each joint's matrix to the
// vertex shader as named constants. The lit counts left and right of the middle then show which
// way it bent.
TFrame Skinned()
{
    T3D_Scene* scene = MainRender->Scene_Get(MainRender->Scene_Add("3D"));
    T3D_RenderPass* main = AddPass(scene, "MAIN", 0, 0, 0, 0);
    main->SetShader(InterfaceShadersFolder + "Test_Skinned_VS.bin", 1, 0xFFFFFFFFu);
    main->SetShader(InterfaceShadersFolder + "Test_Skinned_PS.bin", 0, 0xFFFFFFFFu);
    main->SetConstantName(CONSTANT_VERTEX, 0, "Proj", 4);
    main->SetConstantName(CONSTANT_PIXEL, 0, "Color", 1);
    main->InitOwnView();
    main->ViewTranslate(0, -1, 4);
    main->SetPerspective(0.9f, static_cast<float>(Height) / static_cast<float>(Width), 0.5f, 20);

    const std::string file = GameFolder + "Meshes\\Samples.DAE";
    const int32_t bar = LoadMesh(MESH_SKINNED, file, "Bar", "Bar");
    MainRender->Mesh_Get(bar)->LoadAnimation(file, "Bend");
    T3D_SceneMesh* instance = AddMeshInstance(scene, bar, "Bar", 1, 1, 1);
    // Without culling the bar is drawn in any pose, so the counts below depend on the skinning
    // alone.
    instance->NoCull = 1;
    instance->Calc_AnimationByName("Bend", 500, 1);
    // Each joint takes three registers from 32 on: joint 0 has 32 to 34, joint 1 has 35 to 37. The
    // shader must use the same layout. Both the pass and the instance need the name, the pass for
    // the register and the instance for the values.
    for (size_t i = 0; i < instance->SkinMatrices.size(); i++) {
        const std::string name = "Joint" + std::to_string(i);
        const int32_t reg = 32 + 3 * static_cast<int32_t>(i);
        main->SetConstantName(CONSTANT_VERTEX, reg, name, 3);
        instance->Constants.Add(CONSTANT_VERTEX, reg, name, instance->SkinMatrices[i].e, 0xFFFFFFFFu);
    }
    scene->SortPass("MAIN");
    scene->Render(false);
    TFrame frame{ReadBackBuffer()};
    frame.Probe("base", Width / 2, Height / 2 + 4);
    // The tip turns toward -x (left on the screen) as the bar bends.
    Value("upper_left", frame.Lit(0, 0, Width / 2 - 6, Height / 2 - 12));
    // The mirror image of the region before it: at 160 x 120 they are columns 0 to 74 and 86 to
    // 160 of the top 48 rows. Equal areas make the two counts directly comparable.
    Value("upper_right", frame.Lit(Width / 2 + 6, 0, Width, Height / 2 - 12));
    Value("bones", static_cast<int64_t>(instance->SkinMatrices.size()));
    return frame;
}

// Sends a pick number through the way picking uses it: written as a colour into a 16-bit target,
// copied to a readable texture and read back as a number. "inside" should give the number back,
// and "outside" the clear value 0.
TFrame Pick(uint32_t number)
{
    T3D_Scene* scene = MainRender->Scene_Get(MainRender->Scene_Add("PICKING"));
    T3D_RenderPass* pass = AddPass(scene, "PICK", D3DFMT_R5G6B5, D3DFMT_D24S8, Width, Height);
    pass->SetShader(InterfaceShadersFolder + "Sprite_VS.bin", 1, 0xFFFFFFFFu);
    pass->SetShader(InterfaceShadersFolder + "Test_Mesh_PS.bin", 0, 0xFFFFFFFFu);
    pass->SetConstantName(CONSTANT_PIXEL, 0, "Color", 1);
    pass->SetClear(3, 0, 1);
    pass->SetRenderState(RSK_CULL, 0);

    const int32_t quad = MainRender->Mesh_Add(MESH_SPRITE, "PickQuad", 1);
    // The quad covers the middle half of the frame: at 160 x 120 it runs from (40, 30) to (120,
    // 90), so the frame's centre lies on it and (2, 2) does not.
    const float l = static_cast<float>(Width) / 4, t = static_cast<float>(Height) / 4;
    const float r = l * 3, b = t * 3;
    T3D_VertexArray vertices(4);
    // Direct3D 9 has pixel centres at whole coordinates, so half a pixel is taken off to put the
    // quad's edges between pixels.
    const float corners[4][2] = {
        {l - 0.5f, t - 0.5f}, {r - 0.5f, t - 0.5f}, {r - 0.5f, b - 0.5f}, {l - 0.5f, b - 0.5f}};
    for (size_t i = 0; i < 4; i++) {
        vertices[i].Position = {corners[i][0], corners[i][1], 0.5f};
        vertices[i].Color = 0xFFFFFFFFu;
    }
    MainRender->Mesh_Get(quad)->ImportGeometry(vertices, {0, 2, 1, 0, 3, 2});
    T3D_SceneMesh* instance = scene->GetMesh(scene->AddMesh(quad, "PickQuad"));
    instance->NoCull = 1;
    T3D_Color colour{0, 0, 0, 1};
    // Splits the number into the channels of an R5G6B5 pixel, so that the target stores the same
    // 16 bits again. For example 6000 is red 2, green 59 and blue 16: 2 * 2048 + 59 * 32 + 16.
    ColorFromRGB565(number, colour);
    instance->Constants.SetVec4(CONSTANT_PIXEL, 0, "Color", colour.r, colour.g, colour.b, 1, 0xFFFFFFFFu);
    scene->SortPass("PICK");
    scene->Render(false);

    const T3D_Texture* target = TextureAt(*MainRender, pass->TargetTexture);
    // A render target can't be read by the processor directly, so it is copied to an offscreen
    // texture first. Direct3D wants both of the same size and format, hence the device sizes of
    // the target and not Width and Height.
    const int32_t copy =
        MainRender->Texture_Create(TEXTURE_OFFSCREEN, target->DeviceWidth, target->DeviceHeight, 1, D3DFMT_R5G6B5, 0);
    MainRender->Texture_CopyRenderTarget(pass->TargetTexture, copy);
    // Starting from 0xFFFF keeps a read that stores nothing from looking like the clear value 0.
    uint16_t inside = 0xFFFF, outside = 0xFFFF;
    MainRender->Texture_ReadPixel(copy, Width / 2, Height / 2, &inside);
    MainRender->Texture_ReadPixel(copy, 2, 2, &outside);
    Value("inside", inside);
    Value("outside", outside);
    // The frame shows the pick target through the back buffer's clear.
    return TFrame{ReadBackBuffer()};
}

// The interface is drawn into the "GUI" target and laid over "MAIN" by a quad, as on the map
// screen. "MAIN" is cleared to blue and "GUI" to transparent black, so the centre probe should
// show blue where no sprite is and the other probe the red sprite.
TFrame GUIQuad()
{
    T3D_Scene* scene = MainRender->Scene_Get(MainRender->Scene_Add("MAP"));
    T3D_RenderPass* gui = AddPass(scene, "GUI", D3DFMT_A8R8G8B8, D3DFMT_D24S8, Width, Height);
    gui->SetDraw2D(1);
    gui->SetClear(3, 0, 1);
    // The same bit is given to CreateMapGUIQuad below: it keeps that quad out of this pass, which
    // would otherwise draw its own target into itself. Change the two together.
    gui->SetExcludeMask(0x4000);
    T3D_RenderPass* main = AddPass(scene, "MAIN", 0, 0, 0, 0);
    main->SetClear(3, 0xFF0000FFu, 1);

    CreateGUIQuadMesh(Width, Height);
    CreateMapGUIQuad(0x4000);
    const int32_t white = WhiteTexture();
    MainRender->Sprite_Draw(scene->Index, ColouredSprite(white, 4, 4, 0xFF0000), 10, 10, -1);
    scene->SortPass("MAIN");
    scene->Render(false);
    TFrame frame{ReadBackBuffer()};
    frame.Probe("sprite", 11, 11);
    frame.Probe("backdrop", Width / 2, Height / 2);
    Value("main_draw_calls", main->DrawCalls);
    return frame;
}

// The scene "2D" with one "GUI" pass (of that size, which only the layout
// of window files reads) that draws the 2D list over black.
T3D_Scene* InterfaceScene(int32_t width = 0, int32_t height = 0)
{
    T3D_Scene* scene = MainRender->Scene_Get(MainRender->Scene_Add("2D"));
    T3D_RenderPass* pass = AddPass(scene, "GUI", 0, 0, width, height);
    pass->SetDraw2D(1);
    // Without a depth test the order of the draw list decides what covers what, so backgrounds
    // have to be queued first.
    pass->SetRenderState(RSK_DEPTHTEST, 0);
    pass->SetClear(3, 0xFF000000u, 1);
    return scene;
}

// Loading hands back an index even where no font can be got from it, so the font itself is looked
// up here and callers may use the index unchecked.
int32_t BakedFont()
{
    const int32_t font = MainRender->Font_Load(InterfaceFolder + "Common\\Fonts\\Candara_15px_white.ini");
    if (MainRender->Font_Get(font) == nullptr)
        Fail("no baked font");
    return font;
}

// The interface toolkit: one window with a button caught halfway through
// its cross-fade to the hover look, a centred label, a check box, an edit
// with its caret, two scroll bars and a console block, driven by synthetic
// messages and frame steps at set times. Meant for 320 x 240.
int32_t GuiNow = 1000;
// The clock given to the interface processor. It returns what GuiFrame last set, so fades and the
// caret's blinking depend on the script's times and not on how fast the machine is.
int32_t GuiTime(bool)
{
    return GuiNow;
}

// One step of the interface at the given time. The list is emptied first because the step queues
// the windows again; otherwise the sprites of earlier steps would be drawn along with the new
// ones. Messages must be sent before the step that is to see them.
void GuiFrame(T3D_Scene* scene, int32_t now)
{
    GuiNow = now;
    scene->ClearDrawList();
    GUI_ProcessFrame();
}

// The button flag is set only for the press, as Windows reports it: a move or a release here
// arrives with no button held.
void GuiMouse(UINT message, int32_t x, int32_t y)
{
    GUI_WindowProc(nullptr, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MakeLParam(x, y));
}

TFrame Gui()
{
    T3D_Scene* scene = InterfaceScene();
    const int32_t white = WhiteTexture();
    const int32_t font = BakedFont();

    // Static because the global GUIProcessor keeps pointing at it after the function returns.
    static TGUI_Processor processor("render_check");
    processor.Render = MainRender;
    processor.TimeSource = GuiTime;
    GUI_ResetInput(&processor);
    GUIProcessor = &processor;

    auto* window = new TGUI_Window(MainRender, "gui");
    window->DrawScene = scene->Index;
    window->Background = ColouredSprite(white, static_cast<float>(Width), static_cast<float>(Height), 0x101010);

    auto* button = new TGUI_Button(MainRender);
    button->X = 10;
    button->Y = 10;
    button->Normal = ColouredSprite(white, 60, 20, 0xFF0000);
    button->Hover = ColouredSprite(white, 60, 20, 0x00FF00);
    button->Pressed = ColouredSprite(white, 60, 20, 0x0000FF);
    // Entered at 2000 and drawn at 2050, the button is 50 of 100 through its fade, so button_mix
    // should be about half red and half green.
    button->FadeEnter = 100;

    auto* label = new TGUI_Label(MainRender);
    label->SetFont(font);
    label->SetText(u"Duskmarch");
    label->X = Width / 2;
    label->Y = 40;

    auto* box = new TGUI_CheckBox(MainRender);
    box->X = 10;
    box->Y = 70;
    // Pressed and released looks share a sprite, so the probe depends only on whether the box is
    // checked.
    box->Unchecked = box->UncheckedPressed = ColouredSprite(white, 16, 16, 0x808080);
    box->CheckedNormal = box->CheckedPressed = ColouredSprite(white, 16, 16, 0xFFFF00);
    box->Checked = 1;

    auto* edit = new TGUI_Edit(MainRender);
    edit->X = 10;
    edit->Y = 100;
    edit->Margin = 2;
    edit->Sprite = ColouredSprite(white, 120, 20, 0x0C0C14);
    edit->SetFont(font);
    edit->Text = u"Ab";

    auto* vertical = new TGUI_ScrollBar(MainRender);
    auto* horizontal = new TGUI_ScrollBar(MainRender);
    for (TGUI_ScrollBar* bar : {vertical, horizontal}) {
        bar->ArrowSize = 14;
        bar->ArrowANormal = ColouredSprite(white, 14, 14, 0x808080);
        bar->ArrowBNormal = ColouredSprite(white, 14, 14, 0x808080);
        const bool upright = bar == vertical;
        bar->SliderWidth = upright ? 14 : 20;
        bar->SliderHeight = upright ? 20 : 14;
        bar->SliderNormal = ColouredSprite(white, static_cast<float>(bar->SliderWidth),
                                           static_cast<float>(bar->SliderHeight), 0x00FFFF);
    }
    vertical->X = Width - 24;
    vertical->Y = 10;
    vertical->Width = 14;
    vertical->Height = 120; // travel 72
    // The travel is the bar's length less two arrows and the slider: 120 - 28 - 20 = 72, and a
    // quarter of it puts the slider 18 below the upper arrow. The horizontal bar has 140 - 28 - 20
    // = 92, and half of it is 46. The slider probes below are built from these numbers.
    vertical->SetPosition(0.25f);
    horizontal->Orientation = 1;
    horizontal->X = 10;
    horizontal->Y = Height - 24;
    horizontal->Width = 140; // travel 92
    horizontal->Height = 14;
    horizontal->SetPosition(0.5f);
    window->Objects = {button, label, box, edit, vertical, horizontal};

    TGUI_ConsoleHelper console(MainRender, font, font);
    console.X = 150;
    console.Y = 90;
    console.Width = 140;
    console.Height = 3 * console.LineHeight;
    const uint32_t colours[5] = {0xFFFFFF, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x4080FF};
    for (int32_t i = 0; i < 5; i++) {
        // The break comes before each line but the first, so no empty line ends the block and
        // takes one of its three places.
        if (i > 0)
            console.NewLine();
        console.WriteText("Line " + std::to_string(i), colours[i]);
    }

    // Shown as the first window; the edit clicked at 1950, the button
    // entered at 2000 and the frame drawn at 2050.
    GUI_OpenWindows.clear();
    window->Show();
    // Set by hand so that the scripted input doesn't depend on how the window opens.
    window->State = GUI_STATE_ACTIVE;
    // At the intended size this point is clear of all the controls, so the first step leaves the
    // button in its normal look and the later move counts as entering it.
    GuiMouse(WM_MOUSEMOVE, 300, 200);
    GuiFrame(scene, 1000);
    GuiMouse(WM_MOUSEMOVE, 50, 110);
    GuiMouse(WM_LBUTTONDOWN, 50, 110);
    GuiFrame(scene, 1940);
    GuiMouse(WM_LBUTTONUP, 50, 110);
    GuiFrame(scene, 1950);
    GuiMouse(WM_MOUSEMOVE, 40, 20);
    GuiFrame(scene, 2000);
    GuiFrame(scene, 2050);
    // The console isn't one of the window's objects, so no step draws it. It has to be queued
    // after the last GuiFrame, which empties the list, and before Render.
    console.Draw(scene->Index);
    scene->Render(false);
    TFrame frame{ReadBackBuffer()};

    frame.Probe("button_mix", 40, 20);
    frame.Probe("check_box", 18, 78);
    // Bar top, arrow, offset and half the slider: 10 + 14 + 18 + 10 = 52, the slider's middle. The
    // horizontal probe does the same with 46 and lands on x = 80.
    frame.Probe("slider_vertical", Width - 17, 10 + 14 + 18 + 10);
    frame.Probe("slider_horizontal", 10 + 14 + 46 + 10, Height - 17);
    frame.Probe("background", 200, 40);
    Value("focused", edit->HasFocus() ? 1 : 0);
    Value("label_x", label->DrawX);
    Value("label_width", label->Width);
    Value("label_lit", frame.Lit(label->DrawX, label->Y, label->DrawX + label->Width, label->Y + label->Height));
    // Two strips of 5 pixels just left and right of the label; they stay dark while the text keeps
    // to its measured width.
    Value("label_around", frame.Lit(label->DrawX - 6, label->Y, label->DrawX - 1, label->Y + label->Height) +
                              frame.Lit(label->DrawX + label->Width + 2, label->Y, label->DrawX + label->Width + 7,
                                        label->Y + label->Height));
    // The caret: what lies right of the text inside the edit.
    const T3D_Font* editFont = MainRender->Font_Get(font);
    // The caret's columns are found by measuring: it stands where "Ab|" is wider than "Ab",
    // counted from the edit's left edge plus its margin.
    int32_t textWidth = 0, caretWidth = 0, lineHeight = 0;
    editFont->MeasureText(u"Ab", textWidth, lineHeight, -1000, true);
    editFont->MeasureText(u"Ab|", caretWidth, lineHeight, -1000, true);
    const int32_t caretLeft = edit->X + edit->Margin + textWidth, caretRight = edit->X + edit->Margin + caretWidth + 1;
    Value("caret_lit", frame.Lit(caretLeft, edit->Y, caretRight, edit->Y + edit->Height));
    // Console lines by colour: 3 lines fit, the 4th from the end is cut.
    auto count = [&](auto test) {
        // Counts the console's pixels whose red, green and blue pass the given test. Of the five
        // lines written the last three fit, and those are the coloured ones.
        int32_t n = 0;
        for (int y = console.Y; y < console.Y + console.Height; y++)
            for (int x = console.X; x < console.X + console.Width; x++) {
                const uint32_t c = frame.At(x, y);
                n += test((c >> 16) & 255, (c >> 8) & 255, c & 255) ? 1 : 0;
            }
        return n;
    };
    Value("console_red", count([](uint32_t r, uint32_t g, uint32_t b) { return r > 100 && g < 60 && b < 60; }));
    Value("console_green", count([](uint32_t r, uint32_t g, uint32_t b) { return g > 100 && r < 60 && b < 60; }));
    Value("console_blue", count([](uint32_t r, uint32_t g, uint32_t b) { return b > 100 && r < 60 && g > 40; }));
    Value("console_outside", frame.Lit(console.X, console.Y - 20, console.X + console.Width, console.Y - 1));

    // Half a second later the caret is in its hidden phase.
    GuiFrame(scene, 2500);
    // Queued again because the step just before emptied the list.
    console.Draw(scene->Index);
    scene->Render(false);
    // This second frame is only measured; the one returned for the picture is still the first,
    // with the caret showing.
    const TFrame later{ReadBackBuffer()};
    Value("caret_lit_later", later.Lit(caretLeft, edit->Y, caretRight, edit->Y + edit->Height));
    return frame;
}

// A string list scrolled part-way, with its highlighted item behind the text
// and the lines cut by its clip rectangle. Meant for 320 x 240.
TFrame List()
{
    T3D_Scene* scene = InterfaceScene();
    const int32_t white = WhiteTexture();
    const int32_t font = BakedFont();
    TGUI_StringList list(MainRender, 40);
    list.X = 40;
    list.Y = 60;
    list.Width = 200;
    list.SetHeight(100);
    list.MarginX = 4;
    list.Sprite = ColouredSprite(white, 200, 100, 0x101018);
    list.HighlightSprite = ColouredSprite(white, 4, 4, 0x0000C0);
    list.HighlightOn = 1;
    // The baked fonts' clear texels are white: blended by their alpha, not added.
    list.Blending = 2;
    list.AddText(u"First line<br>Second line#\\A third line that is long enough to wrap onto the next one\r\n"
                 u"Fourth<br>Fifth<br>Sixth<br>Seventh<br>Eighth",
                 font, -1, 1, 0, -1000);
    list.SetHighlightedItem(2);
    // Half a line of scroll leaves a line cut by the list's edge, which is what the counts above
    // and below the list are there to test.
    const int32_t scroll = list.Lines[1].Height / 2;
    list.SetScroll(scroll);
    list.Draw(scene->Index);
    scene->Render(false);
    TFrame frame{ReadBackBuffer()};

    // Item 2's span on the screen.
    int32_t top = 1 << 30, bottom = -(1 << 30);
    // A line's bottom is the Top of the entry after it. For the last line that is Lines[Count], so
    // Lines must hold one entry more than Count.
    for (int32_t i = 0; i < list.Count; i++)
        if (list.Lines[static_cast<size_t>(i)].ItemId == 2) {
            top = std::min(top, static_cast<int32_t>(std::nearbyint(list.Lines[static_cast<size_t>(i)].Top)));
            bottom = std::max(bottom, static_cast<int32_t>(std::nearbyint(list.Lines[static_cast<size_t>(i) + 1].Top)));
        }
    Value("lines", list.Count);
    int32_t item2Lines = 0;
    for (int32_t i = 0; i < list.Count; i++)
        item2Lines += list.Lines[static_cast<size_t>(i)].ItemId == 2 ? 1 : 0;
    Value("item2_lines", item2Lines);
    Value("line_height", list.Lines[0].Height);
    Value("scroll", list.ScrollY);
    Value("max_scroll", list.MaxScroll);
    // Line positions are those of the unscrolled text, so the scroll is taken off to get a place
    // on the screen. The probe sits at the right end of the item's first line, at x = 40 + 200 - 4
    // - 3 = 233.
    frame.Probe("highlight", list.X + list.Width - list.MarginX - 3, list.Y + top - scroll + 2);
    frame.Probe("background", list.X + list.Width - 3, list.Y + list.Height - 3);
    Value("text_lit", frame.Lit(list.X, list.Y, list.X + list.Width, list.Y + list.Height));
    Value("above_lit", frame.Lit(list.X, list.Y - 20, list.X + list.Width, list.Y));
    Value("below_lit", frame.Lit(list.X, list.Y + list.Height, list.X + list.Width, list.Y + list.Height + 40));
    Value("highlight_height", bottom - top);
    return frame;
}

// A particle effect of the installation started at the frame's centre and
// updated every 40 ms for the given time; each system's pool and live
// particles are printed.
TFrame Particles(const std::string& file, double seconds, uint32_t seed)
{
    T3D_Scene* scene = InterfaceScene();
    std::string path = file;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (!FileExistsMask(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\" + path))
        Fail("no effect file " + file);
    SetParticleRender(MainRender);
    // Seeded before the effect is loaded and started, so equal seeds and times can be compared
    // from run to run.
    SetParticleSeed(seed);
    TParticleEffect effect;
    LoadParticleEffect(OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\" + path, InterfaceShadersFolder + "Sprite_VS.bin",
                       InterfaceShadersFolder + "Sprite_PS.bin", "GUI", effect);
    const float x = static_cast<float>(Width) / 2, y = static_cast<float>(Height) / 2;
    StartParticleEffect(effect, 0, x, y);
    const int32_t end = static_cast<int32_t>(seconds * 1000);
    // Steps up to but not including the end, which gets an update of its own below: one second
    // makes 24 steps from 40 to 960 and then one at 1000. Times of 40 ms or less go straight to
    // that last update.
    for (int32_t now = 40; now < end; now += 40) {
        UpdateParticleEffect(effect, scene->Index, now, x, y, 1, true);
        // The particles of this step are dropped undrawn; only the last update's remain in the
        // list for Render.
        scene->ClearDrawList();
    }
    const bool running = UpdateParticleEffect(effect, scene->Index, end, x, y, 1, true);
    scene->Render(false);
    TFrame frame{ReadBackBuffer()};
    for (size_t i = 0; i < effect.Systems.size(); i++) {
        int32_t live = 0;
        for (const TParticle& particle : effect.Systems[i].Pool)
            live += particle.Life != 0 ? 1 : 0;
        const std::string name = "system" + std::to_string(i + 1);
        Value((name + "_pool").c_str(), effect.Systems[i].PoolSize);
        Value((name + "_live").c_str(), live);
    }
    Value("running", running ? 1 : 0);
    Value("lit", frame.Lit(0, 0, Width, Height));
    FreeParticleEffect(effect);
    return frame;
}

// A window description file of the installation in the scene "2D", whose
// "GUI" pass has the frame's size: arranged with the given variables, every
// element printed, drawn; with a click name, a press and a release at that
// control's centre go through the frame step.
const TGUI_GraphicWindow* ClickWindow = nullptr;

// The callback receives only the control, so the window comes from ClickWindow, which must be set
// before a click can arrive. The name is found by the control's position in Objects.
void PrintClick(TGUI_Object* object)
{
    for (size_t i = 0; i < ClickWindow->Objects.size(); i++)
        if (ClickWindow->Objects[i] == object)
            std::printf("%s OnClick\n", ClickWindow->GetObjectName(static_cast<int32_t>(i)).c_str());
}

TFrame Window(const std::string& file, const std::vector<std::pair<std::string, std::string>>& variables,
              const std::string& click)
{
    T3D_Scene* scene = InterfaceScene(Width, Height);
    std::string path = file;
    std::replace(path.begin(), path.end(), '/', '\\');
    const std::string install = OS_ToProgramPath(DUSKMARCH_INSTALL) + "\\";
    if (!FileExistsMask(install + path))
        Fail("no window file " + file);

    static TGUI_Processor processor("render_check");
    processor.Render = MainRender;
    // The window runs on the scripted clock too, which stands at 1000 until a click's steps move
    // it.
    processor.TimeSource = GuiTime;
    GUI_ResetInput(&processor);
    GUIProcessor = &processor;
    auto* window = new TGUI_GraphicWindow(MainRender, "window");
    window->DrawScene = scene->Index;
    // Added before the file is loaded, so that the macro is known while its text is read.
    window->AddMacro("%%", "_Eng");
    window->LoadFromFile(install + path, "GUI", install + "Interface\\Unknown.tga");
    for (const auto& [name, value] : variables)
        window->SetVariable(name, value, false);
    // Run once, after all the variables are set: the places printed below are the ones it works
    // out from them.
    window->Arrange();
    // Objects may have empty slots. They are passed over without closing up, because ObjectInfos
    // is matched by the same index.
    for (size_t i = 0; i < window->Objects.size(); i++) {
        const TGUI_Object* object = window->Objects[i];
        if (object != nullptr)
            std::printf("element %s %d %d %d %d %d\n", window->ObjectInfos[i].Name.c_str(), object->X, object->Y,
                        object->Width, object->Height, object->Visible);
    }
    // These elements keep no place of their own here: it is read from the sprite's first vertex,
    // and the size from the sprite. A missing sprite prints zeros, and one without vertices prints
    // its size at 0 0. nearbyint rounds halves to the even number, so 9.5 and 10.5 both print as
    // 10.
    for (const TGUI_SpriteElement& element : window->SpriteElements) {
        const T3D_Sprite* sprite = MainRender->Sprite_Get(element.Sprite);
        const bool placed = sprite != nullptr && !sprite->Vertices.empty();
        std::printf("element %s %d %d %d %d %d\n", element.Name.c_str(),
                    placed ? static_cast<int>(std::nearbyint(sprite->Vertices[0].X)) : 0,
                    placed ? static_cast<int>(std::nearbyint(sprite->Vertices[0].Y)) : 0,
                    sprite != nullptr ? static_cast<int>(std::nearbyint(sprite->Width)) : 0,
                    sprite != nullptr ? static_cast<int>(std::nearbyint(sprite->Height)) : 0, element.Visible);
    }
    if (!click.empty()) {
        TGUI_Object* target = window->FindObject(click);
        if (target == nullptr)
            Fail("no control " + click);
        ClickWindow = window;
        // Replaces the handler the control had, so a click that gets through prints its name and
        // does nothing else.
        target->OnClick = PrintClick;
        GUI_OpenWindows.clear();
        window->Show();
        window->State = GUI_STATE_ACTIVE;
        const int32_t x = target->X + target->Width / 2, y = target->Y + target->Height / 2;
        // Move, press and release each get a step of their own, so the control is first under the
        // pointer, then held, then let go. Sent together, the step would see only their end state.
        GuiMouse(WM_MOUSEMOVE, x, y);
        GuiFrame(scene, 1000);
        GuiMouse(WM_LBUTTONDOWN, x, y);
        GuiFrame(scene, 1100);
        GuiMouse(WM_LBUTTONUP, x, y);
        GuiFrame(scene, 1200);
    }
    // Without a click no step has run and the list is still to be filled; with one, the last step
    // has already queued the window. Emptying and drawing once gives the same list either way.
    scene->ClearDrawList();
    window->Draw();
    scene->Render(false);
    return TFrame{ReadBackBuffer()};
}

bool WriteFrame(const std::string& file, const TFrame& frame)
{
    std::vector<uint8_t> bgra(frame.Pixels.size() * 4);
    for (size_t i = 0; i < frame.Pixels.size(); i++) {
        // The top byte is made 255 so that the picture is opaque. On a little-endian machine
        // 0xFF112233 is stored as 33 22 11 FF, the blue, green, red, alpha order the TGA needs.
        const uint32_t c = frame.Pixels[i] | 0xFF000000u;
        std::memcpy(&bgra[i * 4], &c, 4);
    }
    const std::vector<uint8_t> tga =
        TextureFiles::MakeTGA32(static_cast<uint16_t>(Width), static_cast<uint16_t>(Height), bgra);
    return OS_WriteFileAtomic(file, tga.data(), tga.size());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Arena runs are handled before any option here is read: a code of 0 or more ends the program,
    // a negative one means the arguments are for the scenes below.
    if (const int code = RenderCheckArena(args); code >= 0)
        return code;
    std::string scene, out, effectFile, click, closeUp;
    std::vector<std::string> moreOuts;
    std::vector<std::pair<std::string, std::string>> variables;
    uint32_t pickNumber = 0, seed = 1;
    double seconds = 1;
    std::vector<int32_t> minutes;
    bool sized = false;
    // The first word not taken by a branch above the scene's becomes the scene name. So --out,
    // --size, --close-up and --minute may stand before it, while --var, --click, --seconds and
    // --seed are known only after it. An option that ends the line without its value matches no
    // branch of its own.
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--out" && i + 1 < args.size()) {
            // The map's further minutes have pictures of their own, in order.
            if (out.empty())
                out = args[++i];
            else
                moreOuts.push_back(args[++i]);
        } else if (args[i] == "--size" && i + 1 < args.size()) {
            if (std::sscanf(args[++i].c_str(), "%dx%d", &Width, &Height) != 2 || Width < 64 || Height < 64 ||
                Width > 4096 || Height > 4096)
                Fail("bad size " + args[i]);
            sized = true;
        } else if (args[i] == "--close-up" && i + 1 < args.size()) {
            closeUp = args[++i];
        } else if (args[i] == "--minute" && i + 1 < args.size()) {
            char* end = nullptr;
            // Refuses a word without digits, anything left after the number, and values outside a
            // day's 1440 minutes, 0 to 1439.
            const long value = std::strtol(args[++i].c_str(), &end, 10);
            if (end == args[i].c_str() || *end != 0 || value < 0 || value > 1439)
                Fail("bad minute " + args[i]);
            minutes.push_back(static_cast<int32_t>(value));
        } else if (scene.empty()) {
            scene = args[i];
            if (scene == "pick") {
                if (i + 1 >= args.size())
                    Fail("pick needs a number");
                // Cut to the 16 bits a pick pixel can hold: 65541 becomes 5. A word that is no
                // number gives 0.
                pickNumber = static_cast<uint32_t>(std::strtoul(args[++i].c_str(), nullptr, 10)) & 0xFFFF;
            } else if (scene == "particles" || scene == "window") {
                if (i + 1 >= args.size())
                    Fail(scene + " needs a file");
                effectFile = args[++i];
            }
        } else if (args[i] == "--var" && i + 1 < args.size()) {
            const std::string& assignment = args[++i];
            // Split at the first sign, so the value may contain more of them: A=B=C sets A to
            // "B=C". An empty value is allowed, an empty name is not.
            const size_t equals = assignment.find('=');
            if (equals == std::string::npos || equals == 0)
                Fail("bad variable " + assignment);
            variables.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
        } else if (args[i] == "--click" && i + 1 < args.size()) {
            click = args[++i];
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            seconds = std::strtod(args[++i].c_str(), nullptr);
            // Written as a negation so that "nan", which strtod accepts, is refused too: no
            // comparison with it is true.
            if (!(seconds > 0 && seconds <= 600))
                Fail("bad time " + args[i]);
        } else if (args[i] == "--seed" && i + 1 < args.size()) {
            seed = static_cast<uint32_t>(std::strtoul(args[++i].c_str(), nullptr, 10));
        } else {
            Fail("unexpected argument " + args[i]);
        }
    }
    if (scene.empty()) {
        std::fprintf(stderr, "usage: render_check sprites|winding|mesh|skinned|pick N|gui-quad|gui|list|particles "
                             "FILE|window FILE|models|personage|map|minimap|minimap-cull|map-cover|daylight "
                             "[--out FILE.tga] [--size WxH] [--minute M ...] [--close-up FILE.tga]\n");
        return 2;
    }
    // The first --out belongs to the first minute, so further ones must be fewer than the minutes:
    // two minutes allow one more. No --minute counts as one, since the default is added only
    // later.
    if (!moreOuts.empty() && (scene != "map" || moreOuts.size() >= std::max<size_t>(minutes.size(), 1)))
        Fail("more pictures than minutes");
    // The map is looked at as a player's screen shows it.
    if ((scene == "map" || scene == "minimap" || scene == "minimap-cull") && !sized) {
        Width = 1280;
        Height = 1024;
    }
    // Headless: no display needed, no message box waits.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The last 0 leaves a value already in the environment alone, so a caller can still choose
    // another. Both are set before the renderer and the window start up.
    setenv("DUSKMARCH_HEADLESS", "1", 0);
    QX9_Render_Initialization();
    SetGameFolders(OS_ToProgramPath(DUSKMARCH_INSTALL));

    TWindowCreateParams params;
    params.ClassName = "RenderCheck";
    params.Title = "render_check";
    params.Width = Width;
    params.Height = Height;
    HWND window = Window_Create(params);
    if (window == nullptr)
        Fail("no window");
    RenderSettings.Created = 0;
    // Frames aren't held back for the display's refresh. These settings come before CreateRender,
    // which builds the device.
    RenderSettings.PresentInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    CreateRender(window, Width, Height, 0);
    GUIVirtualSize = {1, "GUI", Width, Height};

    // 600 is ten in the morning. Added after the check on the number of pictures, which has to see
    // what was really asked for.
    if (minutes.empty())
        minutes.push_back(600);
    // True means the map code has drawn and written everything itself. Otherwise the name goes on
    // to the chain below, where one it doesn't know ends in Fail. The flush is needed because
    // _Exit drops what is still buffered.
    if (RenderCheckMap(scene, out, minutes, closeUp, moreOuts) && std::fflush(stdout) == 0)
        std::_Exit(0);
    TFrame frame;
    if (scene == "sprites" || scene == "winding")
        frame = Sprites(scene == "winding");
    else if (scene == "mesh")
        frame = Mesh();
    else if (scene == "skinned")
        frame = Skinned();
    else if (scene == "pick")
        frame = Pick(pickNumber);
    else if (scene == "gui-quad")
        frame = GUIQuad();
    else if (scene == "gui")
        frame = Gui();
    else if (scene == "list")
        frame = List();
    else if (scene == "particles")
        frame = Particles(effectFile, seconds, seed);
    else if (scene == "window")
        frame = Window(effectFile, variables, click);
    else if (scene == "models")
        frame = ModelsSheet();
    else if (scene == "personage")
        frame = PersonagePoses();
    else
        Fail("unknown scene " + scene);
    if (!out.empty() && !WriteFrame(out, frame))
        Fail("cannot write " + out);
    // _Exit runs no destructors and flushes no streams, so without this the probe lines would be
    // lost whenever the output goes to a pipe or a file.
    std::fflush(stdout);
    // The program ends here: the operating system takes the device with it.
    std::_Exit(0);
}
