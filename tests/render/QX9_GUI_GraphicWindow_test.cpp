// Windows from description files: the parser, the layout's order rules,
// control images, sprite elements, objects added and removed by code, and
// drawing, on the recording device with files made by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render_Passes.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_StateKey.h"
#include "tests/render/GUITestSupport.h"
#include "tools/TextureFiles.h"

namespace {

// Each test writes a small description into a test folder, loads it into a TGUI_GraphicWindow and
// checks the result. Loading fills the window's lists of objects, sprite elements and layout
// expressions. Arrange then computes the expressions and moves the results onto the objects and
// sprites, so positions are checked only after it. Draw is checked through the draws the device
// recorded. The fixture's window shares the renderer and scene of the base fixture, and some tests
// build a window of their own so that nothing carries over between loads.
class TGUIGraphicWindowTest : public TGUITest {
protected:
    // The base SetUp must run first, because the pass and the window below use its Render and
    // Scene. The 640 by 480 pass is what screen.width refers to in the layout tests.
    void SetUp() override
    {
        TGUITest::SetUp();
        Render->Scene_Get(Scene)->AddPass("GUI", 0, 0, 640, 480);
        Window = std::make_unique<TGUI_GraphicWindow>(Render.get(), "demo");
        Window->DrawScene = Scene;
        // Three images share one size and Big.tga differs, so a control's width tells which image
        // it took its size from: 40 or 64.
        Image("Back.tga", 40, 20);
        Image("Hover.tga", 40, 20);
        Image("Down.tga", 40, 20);
        Image("Big.tga", 64, 32);
        Write("win\\Sprite_VS.bin", Bytes("//GLSL-VS\nvoid main() {}\n"));
        Write("win\\Sprite_PS.bin", Bytes("//GLSL-PS\nvoid main() {}\n"));
    }
    void TearDown() override
    {
        // The window was built with a raw pointer to the renderer, so it goes before the base
        // fixture takes its own things down.
        Window.reset();
        TGUITest::TearDown();
    }
    static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
    // Fills every byte with 0x80, four bytes to a pixel; only the size matters to the tests.
    void Image(const std::string& name, uint16_t width, uint16_t height)
    {
        Write("win\\" + name, TextureFiles::MakeTGA32(width, height, std::vector<uint8_t>(width * height * 4u, 0x80)));
    }
    // Writes win\Demo.ini again on each call and loads it into the given window, or into the
    // fixture's when null. The body lands inside the [Demo] section after the two default shaders,
    // so it may begin with further section keys such as DefaultSearchPaths. The text in before
    // goes ahead of the section header.
    void Load(const std::string& body, TGUI_GraphicWindow* window = nullptr, const std::string& before = "")
    {
        const std::string file = Folder.WriteProgramFile(
            "win\\Demo.ini",
            before + "[Demo]\nDefaultVertexShader=Sprite_VS.bin\nDefaultPixelShader=Sprite_PS.bin\n" + body);
        (window ? window : Window.get())->LoadFromFile(file, "GUI", "");
    }
    // Gives null for a name the window does not hold. Letter case does not matter: "C_NAME" finds
    // c_name.
    TGUI_Object* Find(const std::string& name) const { return Window->FindObject(name); }

    std::unique_ptr<TGUI_GraphicWindow> Window;
};

TEST_F(TGUIGraphicWindowTest, DeclarationsAndPropertyLines)
{
    // The macro has to be known before Load, since the image names in the description are resolved
    // while it is read.
    Window->AddMacro("%%", "_Eng");
    Load("main: window\n"
         "b_ok: button\n"
         "B_Two : Button\n"
         "c_name: caption\n"
         "sb_list: scrollbar\n"
         "thing: gadget\n"
         "just some text\n"
         "b_ok.x = 10 // the left edge\n"
         "b_ok.y =\n"
         "b_ok.file = Back%%.tga\n"
         "main.gap = 4 * 2\n"
         "free.value = main.gap + 1\n"
         "c_name.text = Hello World\n"
         "c_name.align = left\n"
         "sb_list.orientation = Horizontal\n"
         "sb_list.arrowsize = 14\n"
         "x = 5\n");
    EXPECT_EQ(Window->SectionName, "Demo");
    EXPECT_EQ(Window->WindowElement, "main");
    // The line "main: window" names the window itself and adds no object, which leaves b_ok,
    // B_Two, c_name and sb_list.
    ASSERT_EQ(Window->Objects.size(), 4u) << "an unknown type makes nothing";
    // Names are stored in lower case and types match in any case, so "B_Two : Button" becomes
    // b_two. The order is that of the declarations.
    const std::vector<std::pair<std::string, uint8_t>> infos = {{"b_ok", GUI_ELEMENT_BUTTON},
                                                                {"b_two", GUI_ELEMENT_BUTTON},
                                                                {"c_name", GUI_ELEMENT_CAPTION},
                                                                {"sb_list", GUI_ELEMENT_SCROLLBAR}};
    for (size_t i = 0; i < infos.size(); i++) {
        EXPECT_EQ(Window->ObjectInfos[i].Name, infos[i].first);
        EXPECT_EQ(Window->ObjectInfos[i].Kind, infos[i].second);
        EXPECT_EQ(Window->ObjectInfos[i].Binding, 3);
    }
    // Only layout lines become expressions. The comment after 10 is cut off, "b_ok.y =" has no
    // value and "x = 5" no element, so both are dropped, and keys such as file, text or align go
    // to the control. The name free.value stays although no element called free is declared.
    std::vector<std::string> names, expressions;
    for (const TGUI_LayoutExpression& e : Window->Expressions) {
        names.push_back(e.Name);
        expressions.push_back(e.Expression);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"b_ok.x", "main.gap", "free.value"}));
    EXPECT_EQ(expressions, (std::vector<std::string>{"10", "4 * 2", "main.gap + 1"}));
    // The macro made "Back_Eng.tga", which does not exist: no image.
    EXPECT_EQ(static_cast<TGUI_Button*>(Find("b_ok"))->Normal, -1);
    auto* label = static_cast<TGUI_Label*>(Find("C_NAME"));
    EXPECT_EQ(label->Text, u"Hello World");
    EXPECT_EQ(label->Align, 1);
    // The description gives c_name no blending, so 2 is what a loaded caption starts with.
    EXPECT_EQ(label->Blending, 2);
    auto* bar = static_cast<TGUI_ScrollBar*>(Find("sb_list"));
    EXPECT_EQ(bar->Orientation, 1);
    EXPECT_EQ(bar->ArrowSize, 14);
    EXPECT_EQ(Window->GetObjectName(1), "b_two");
    // An index past the last object gives an empty name.
    EXPECT_EQ(Window->GetObjectName(9), "");

    EXPECT_EQ(Window->GetValue("free.value"), 0) << "not computed yet";
    // Arrange works out main.gap as 4 * 2 = 8 first, and free.value then becomes 8 + 1 = 9.
    Window->Arrange();
    EXPECT_EQ(Find("b_ok")->X, 10);
    EXPECT_EQ(Window->GetValue("free.value"), 9);
}

// Expressions run from top to bottom. A name already computed gives its new value, and one whose
// line comes later gives what the object holds at that moment.
TEST_F(TGUIGraphicWindowTest, LayoutOrder)
{
    Load("a: button\nb: button\na.x = 10\nb.x = a.x + 5\n");
    Window->Arrange();
    EXPECT_EQ(Find("b")->X, 15);

    // Swapped: b takes the x a had before.
    Load("a: button\nb: button\nb.x = a.x + 5\na.x = 10\n");
    // Set after loading, so that the first line reads 7 and gives b 7 + 5 = 12, before the second
    // line moves a to 10.
    Find("a")->X = 7;
    Window->Arrange();
    EXPECT_EQ(Find("b")->X, 12);
    EXPECT_EQ(Find("a")->X, 10);

    // A variable named like a property, with override, replaces it.
    Load("main: window\nb_ok: button\nb_ok.x = screen.width - 100\nb_ok.y = main.y + gap\n");
    // The element main stands for the window, so main.y reads this 30, and with gap at 7 the
    // button lands at 37.
    Window->Y = 30;
    Window->SetVariableInt("gap", 7, false);
    Window->Arrange();
    EXPECT_EQ(Find("b_ok")->X, 540) << "screen.width is the pass's";
    EXPECT_EQ(Find("b_ok")->Y, 37);
    Window->SetVariable("b_ok.x", "99", true);
    Window->Arrange();
    EXPECT_EQ(Find("b_ok")->X, 99);
    EXPECT_EQ(Window->GetValue("b_ok.x"), 99);

    // Without the pass the screen counts 0.
    Window->DrawScene = -1;
    // Set without override, the variable yields to the description's line again: the result is 0 -
    // 100 and neither 1 nor the earlier 99.
    Window->SetVariable("b_ok.x", "1", false);
    Window->Arrange();
    EXPECT_EQ(Find("b_ok")->X, -100);
}

TEST_F(TGUIGraphicWindowTest, ControlImagesAndSpriteElements)
{
    // The last line declares nothing new: its type is render, which moves bg to the end of the
    // drawing order. The line above it declares a sprite that is merely named render, so the word
    // has to work on either side of the colon.
    Load("bg: sprite\n"
         "bg.file = Big.tga, 0, 0, 32, 16\n"
         "bg.x = 5\n"
         "top: sprite\n"
         "top.file = Big.tga\n"
         "b_ok: button\n"
         "b_ok.file = Back.tga, Hover.tga, Down.tga\n"
         "b_bg: button\n"
         "b_bg.file = top, Down.tga\n"
         "last: sprite\n"
         "render: sprite\n"
         "bg: render\n");
    // The names after file fill Normal, Hover and Pressed in that order. A fourth is not given, so
    // Disabled stays -1, and the button takes the 40 by 20 of its images.
    auto* ok = static_cast<TGUI_Button*>(Find("b_ok"));
    EXPECT_NE(ok->Normal, -1);
    EXPECT_NE(ok->Hover, -1);
    EXPECT_NE(ok->Pressed, -1);
    EXPECT_EQ(ok->Disabled, -1);
    EXPECT_EQ(ok->Width, 40);
    EXPECT_EQ(ok->Height, 20);
    // A sprite element named as an image: used by the button, no longer
    // drawn by itself.
    auto* withSprite = static_cast<TGUI_Button*>(Find("b_bg"));
    EXPECT_EQ(withSprite->Normal, Window->FindSprite("top"));
    EXPECT_EQ(withSprite->Width, 64);
    // Sprite elements have a list of their own in order of declaration: bg is 0 and top is 1.
    EXPECT_EQ(Window->SpriteElements[1].Visible, 0);
    const T3D_Sprite* bg = Render->Sprite_Get(Window->FindSprite("bg"));
    EXPECT_FLOAT_EQ(bg->Width, 32) << "the pixel rectangle";
    // The x of a sprite element reaches its vertices only when the window is arranged.
    Window->Arrange();
    EXPECT_FLOAT_EQ(bg->Vertices[0].X, 5);

    // Drawing order: b_ok, b_bg, last, render, then bg moved on top.
    ok->Normal = ok->Pressed; // drawn with one look
    Window->Draw();
    const std::vector<TDrawn> drawn = Drawn();
    // Stops the test here on an empty list, since calling back() on one is undefined.
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().Sprite, Window->FindSprite("bg"));
    for (const TDrawn& d : drawn)
        EXPECT_NE(d.Sprite, Window->FindSprite("top"));
}

// A description saved with a UTF-8 byte-order mark (as many editors write)
// loads like the plain file: the mark is not part of the window's section
// header.
TEST_F(TGUIGraphicWindowTest, AByteOrderMarkedFileLoadsLikeThePlainOne)
{
    // Both rounds use a new window, so the marked file cannot pass on objects left by the plain
    // one.
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(mark.empty() ? "plain" : "marked");
        TGUI_GraphicWindow window(Render.get(), "demo");
        window.DrawScene = Scene;
        Load("b_ok: button\nb_ok.x = 10\nbg: sprite\nbg.file = Big.tga, 0, 0, 32, 16\n", &window, mark);
        window.Arrange();
        // An assertion that ends the test, because the next line dereferences the result.
        ASSERT_NE(window.FindObject("b_ok"), nullptr);
        EXPECT_EQ(window.FindObject("b_ok")->X, 10);
        const T3D_Sprite* bg = Render->Sprite_Get(window.FindSprite("bg"));
        ASSERT_NE(bg, nullptr);
        EXPECT_FLOAT_EQ(bg->Width, 32);
    }
}

// The pixel rectangle of a sprite's image applies only when both extents are
// above 0 and fit the sprite: edges far out of range (clamped to 32 bits when
// read) must not wrap into a positive size.
TEST_F(TGUIGraphicWindowTest, SpriteRectanglesOutOfRangeAreRefused)
{
    // The numbers are left, top, right and bottom, and a result of 64 by 32 means the rectangle
    // was refused as a whole: "8, 4, 8, 16" has a good height of 12 but still gives 32. In the
    // sixth row the edges clamp to 2147483647 and -2147483648; their difference, -4294967295,
    // would wrap to a width of 1 in 32 bits. The last row is the widest that still fits, 0 +
    // 2147483647.
    struct Row {
        const char* rectangle;
        float width, height;
    } rows[] = {
        {"0, 0, 32, 16", 32, 16},
        {"8, 4, 8, 16", 64, 32},   // no width: the whole image
        {"20, 0, 10, 16", 64, 32}, // inverted
        {"-3000000000, 0, 32, 16", 64, 32},
        {"0, -3000000000, 32, 3000000000", 64, 32},
        {"3000000000, 0, -3000000000, 16", 64, 32},
        {"-2147483647, 0, 0, 16", 2147483647.0f, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rectangle);
        TGUI_GraphicWindow window(Render.get(), "demo");
        Load(std::string("bg: sprite\nbg.file = Big.tga, ") + row.rectangle + "\n", &window);
        const T3D_Sprite* bg = Render->Sprite_Get(window.FindSprite("bg"));
        ASSERT_NE(bg, nullptr);
        EXPECT_FLOAT_EQ(bg->Width, row.width);
        EXPECT_FLOAT_EQ(bg->Height, row.height);
    }
}

TEST_F(TGUIGraphicWindowTest, SpriteAndCaptionKeys)
{
    Load("t: tile\n"
         "t.file = Big.tga\n"
         "t.width = 128\n"
         "t.height = 64\n"
         "s: sprite\n"
         "s.file = Big.tga\n"
         "s.width = 128\n"
         "s.blending = additive\n"
         "s.alpha = 100\n"
         "s.interpolation = Linear\n"
         "s.rotate = 90\n"
         "s.vertexshader = Sprite_VS.bin\n"
         "c: caption\n"
         "c.blending = screen\n"
         "c.color = 1, 2, 3\n"
         "c.interval = 3\n"
         "c.pixelshader = Sprite_PS.bin\n"
         "b: button\n"
         "b.alpha = 5\n");
    Window->Arrange();
    // A resized tile repeats its texture; a resized sprite stretches it.
    const T3D_Sprite* tile = Render->Sprite_Get(Window->FindSprite("t"));
    EXPECT_FLOAT_EQ(tile->Width, 128);
    EXPECT_FLOAT_EQ(tile->Height, 64);
    // Big.tga is 64 wide, so a tile of 128 spans 128 / 64 = 2 in U.
    EXPECT_FLOAT_EQ(tile->Vertices[1].U - tile->Vertices[0].U, 2) << "the texture twice across";
    EXPECT_EQ(tile->StageTextures.at(0).Clamp, 0) << "tiles repeat";
    const T3D_Sprite* sprite = Render->Sprite_Get(Window->FindSprite("s"));
    EXPECT_EQ(sprite->StageTextures.at(0).Clamp, 1);
    EXPECT_EQ(sprite->StateKey.Value & (RSK_SRCBLEND | RSK_DESTBLEND), 2u << 28) << "source alpha, destination one";
    EXPECT_EQ(sprite->StateKey.Value & RSK_FILTER(0), 1u << 8);
    // Alpha sits in the top byte of the vertex colour.
    EXPECT_EQ(sprite->Vertices[0].Color >> 24, 100u);
    // Turned a quarter when loaded (32 x 64), then stretched to 128 wide.
    EXPECT_FLOAT_EQ(sprite->Width, 128);
    EXPECT_FLOAT_EQ(sprite->Height, 64);
    auto* caption = static_cast<TGUI_Label*>(Find("c"));
    EXPECT_EQ(caption->Blending, 3);
    EXPECT_EQ(caption->Color, 0u) << "a colour needs all four parts";
    EXPECT_EQ(caption->Interval, 3);
    // One shader is the pixel shader named on the caption's line, the other the default vertex
    // shader that Load puts in the section.
    EXPECT_EQ(Render->Sprite_Get(caption->TextSprite)->Shaders.size(), 2u);
}

TEST_F(TGUIGraphicWindowTest, ObjectsAddedAndRemovedByCode)
{
    // The s_list lines name an element the description never declares. Their expressions are kept
    // and bind once code adds an object of that name.
    Load("b_one: button\nb_two: button\ns_list.x = 20\ns_list.width = 100 + b_two.x\nb_two.x = 3\n");
    // This object and the one called other live on the stack while the window lives until
    // TearDown, so both must be removed from it before the test ends.
    TGUI_Object list(Render.get());
    Window->AddObject(&list, "S_List", 3);
    // The two buttons hold slots 0 and 1, so the added object gets 2, and its expressions now
    // point there.
    EXPECT_EQ(Window->ObjectInfos[2].Kind, GUI_ELEMENT_ADDED);
    EXPECT_EQ(Window->Expressions[0].Kind, GUI_ELEMENT_ADDED);
    EXPECT_EQ(Window->Expressions[0].Element, 2);
    Window->Arrange();
    EXPECT_EQ(list.X, 20);
    EXPECT_EQ(list.Width, 100) << "b_two's x before its line";
    Window->AddObject(&list, "again", 3);
    EXPECT_EQ(Window->Objects.size(), 3u) << "already in";

    // Removing a declared object frees it; the slot is reused.
    Window->RemoveObject(Find("b_one"));
    // The slot is emptied instead of erased, so the indices that expressions hold for other
    // objects stay right. Code that walks Objects has to expect null entries.
    EXPECT_EQ(Window->Objects[0], nullptr);
    EXPECT_EQ(Find("b_one"), nullptr);
    TGUI_Object other(Render.get());
    Window->AddObject(&other, "", 3);
    EXPECT_EQ(Window->Objects[0], &other);
    EXPECT_EQ(Window->ObjectInfos[0].Binding, 0) << "nameless: no layout";

    // Moving keeps the expressions on their objects.
    Window->MoveObjectFirst(&list);
    EXPECT_EQ(Window->Objects[0], &list);
    EXPECT_EQ(Window->Expressions[0].Element, 0);
    list.X = 0;
    Window->Arrange();
    EXPECT_EQ(list.X, 20);

    // MoveTo moves what the file does not place and re-arranges.
    other.X = 1;
    // The nameless object has no expression, so it shifts by the window's move, 1 + 50 = 51. The
    // list is placed by "s_list.x = 20" and returns to 20.
    Window->MoveTo(50, 0);
    EXPECT_EQ(other.X, 51);
    EXPECT_EQ(list.X, 20);
    Window->RemoveObject(&list);
    Window->RemoveObject(&other);
    // The expression outlives its object and goes back to being a free value.
    EXPECT_EQ(Window->Expressions[0].Kind, GUI_ELEMENT_FREE);
}

TEST_F(TGUIGraphicWindowTest, FileResolution)
{
    Write("win\\art\\Deep.tga", TextureFiles::MakeTGA32(2, 2, std::vector<uint8_t>(16, 0)));
    Write("shared\\Far.tga", TextureFiles::MakeTGA32(2, 2, std::vector<uint8_t>(16, 0)));
    // One search path is relative to the window's folder, the other a full path.
    Load("DefaultSearchPaths=art\\, " + Folder.ProgramPath() + "shared\\\n");
    // Result is compared only where Found is true. "sub\Deep.tga" shows that a search path is also
    // tried with the bare file name, as there is no folder sub, and "Back" that no extension is
    // added.
    struct TCase {
        std::string Name;
        bool Found;
        std::string Result;
    } cases[] = {
        {"Back.tga", true, Folder.ProgramPath() + "win\\Back.tga"},
        {"back.TGA", true, Folder.ProgramPath() + "win\\back.TGA"},
        {"Deep.tga", true, Folder.ProgramPath() + "win\\art\\Deep.tga"},
        {"sub\\Deep.tga", true, Folder.ProgramPath() + "win\\art\\Deep.tga"},
        // A path the window's folder completes, and one no place holds
        // (each of its candidates asked once or more).
        {"art\\Deep.tga", true, Folder.ProgramPath() + "win\\art\\Deep.tga"},
        {"art\\Nowhere.tga", false, ""},
        {"Far.tga", true, Folder.ProgramPath() + "shared\\Far.tga"},
        {"Nowhere.tga", false, "Nowhere.tga"},
        {"Back", false, "Back"},
    };
    for (const TCase& c : cases) {
        // ResolveFile writes the path it found into its argument, so it works on a copy.
        std::string name = c.Name;
        EXPECT_EQ(Window->ResolveFile(name), c.Found) << c.Name;
        if (c.Found) {
            // Compared in lower case, so the spelling of the path found does not matter.
            EXPECT_EQ(LowerCaseStr(name), LowerCaseStr(c.Result)) << c.Name;
        }
    }
}

// A shader missing while a window loaded (asked for by two sprites, in the
// window's folder and its search path) is found once it is made: by the
// window itself and by the next load of the description.
TEST_F(TGUIGraphicWindowTest, AFileMissingAtOneLoadIsFoundOnceMade)
{
    const std::string body = "DefaultSearchPaths=art\\\n"
                             "a: sprite\n"
                             "a.file = Big.tga\n"
                             "a.vertexshader = Later_VS.bin\n"
                             "b: sprite\n"
                             "b.file = Big.tga\n"
                             "b.vertexshader = Later_VS.bin\n";
    // Gives the index of the sprite's first shader of kind 1, or -1 when the sprite or such a
    // shader is absent.
    const auto vertexShader = [&](const TGUI_GraphicWindow& window, const char* sprite) {
        const T3D_Sprite* s = Render->Sprite_Get(window.FindSprite(sprite));
        if (s != nullptr)
            for (const T3D_SpriteShader& shader : s->Shaders)
                if (shader.Kind == 1)
                    return shader.ShaderIndex;
        return -1;
    };
    // Kept outside the loop so that the second round can compare its shader with what the first
    // load got.
    int32_t missing = -1;
    // The order matters: the first round loads without the file and creates it at the end, and the
    // second loads the same description with the file in place.
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "made" : "missing");
        TGUI_GraphicWindow window(Render.get(), "demo");
        window.DrawScene = Scene;
        Load(body, &window);
        EXPECT_EQ(vertexShader(window, "a"), vertexShader(window, "b"));
        if (made) {
            EXPECT_NE(vertexShader(window, "a"), missing) << "the shader made after the first load";
        } else {
            missing = vertexShader(window, "a");
        }
        std::string name = "Later_VS.bin";
        EXPECT_EQ(window.ResolveFile(name), made);
        if (!made) {
            // Written only after this window has failed to find the file, so a miss remembered
            // from the load or from ResolveFile would show in the check below.
            Write("win\\art\\Later_VS.bin", Bytes("//GLSL-VS\nvoid main() {}\n"));
            name = "Later_VS.bin";
            EXPECT_TRUE(window.ResolveFile(name)) << "made after the load";
        }
    }
}

// Arranges the same window with the pair filter off and then on, and expects the same substituted
// texts and values.
TEST_F(TGUIGraphicWindowTest, SkippingTextsByTheirCharacterPairsChangesNothing)
{
    // Element names that run into each other, a variable named like a
    // property and one like an element, values that are texts, properties
    // above and below their uses.
    std::string text = "main: window\n";
    for (int32_t i = 0; i < 30; i++)
        text += "e" + std::to_string(i) + (i % 3 == 0 ? ": button\n" : i % 3 == 1 ? ": scrollbar\n" : ": sprite\n");
    for (int32_t i = 0; i < 30; i++) {
        // Since 7 and 30 share no factor, each element is used exactly once as other. Some uses
        // point down the file (e1 uses e7), some up (e29 uses e23), and e5 uses itself.
        const std::string e = "e" + std::to_string(i), other = "e" + std::to_string((i * 7) % 30);
        text += e + ".x = " + other + ".x + " + other + ".width + gap * (e1.y - 3)\n";
        // The last round asks for e30.height, an element that does not exist.
        text += e + ".y = main.y + " + std::to_string(i) + " * e" + std::to_string(i + 1) + ".height\n";
        text += e + ".free = e11.x+e1.x-" + e + ".y\n";
    }
    // A property defined again (uses between the two definitions take the
    // first), names that start with no word character, a number as a name.
    text += "gap.x = 4\nmain.gap = e0.free + e29.y\ne5.x = e5.x * 2 + gap.x\nlate.a = e5.x + $k - e4.free + 7\n";
    text += "e5.free = (e5.x)+[x]+$k\n";
    Load(text);
    // Values that are themselves expressions bring new names into a text while it is being
    // substituted, so a text without a given name at the start may contain it later.
    Window->SetVariable("gap", "e2.x / 2", false);
    Window->SetVariable("e3.x", "17", true);
    Window->SetVariable("e1", "1000", false);
    Window->SetVariable("$k", "e5.x-3", false);
    Window->SetVariable("[x]", "e1.y", false);
    Window->SetVariable("7", "2", false);
    std::vector<std::pair<std::string, double>> plain, filtered;
    for (bool filter : {false, true}) {
        GUI_LayoutPairFilter = filter;
        // The second round starts from the positions the first one left, which changes what a use
        // above its definition reads.
        for (int32_t round = 0; round < 2; round++)
            Window->Arrange();
        // Working holds the text after substitution. Comparing it along with the value catches a
        // skipped replacement that happens to give the same number.
        for (const TGUI_LayoutExpression& e : Window->Expressions)
            (filter ? filtered : plain).emplace_back(e.Working, e.Value);
    }
    // The switch is a global, so it is turned on again for whatever runs afterwards.
    GUI_LayoutPairFilter = true;
    ASSERT_EQ(plain.size(), filtered.size());
    for (size_t i = 0; i < plain.size(); i++) {
        EXPECT_EQ(plain[i].first, filtered[i].first) << Window->Expressions[i].Name;
        // The values must match exactly. NaN never equals itself, so two of them are accepted
        // separately.
        EXPECT_TRUE(plain[i].second == filtered[i].second ||
                    (std::isnan(plain[i].second) && std::isnan(filtered[i].second)))
            << Window->Expressions[i].Name;
    }
}

TEST(GUILayoutText, WholeWordsAndValues)
{
    // Letters, digits and the underscore next to a match make it part of a longer word, so ba.x,
    // a.x2 and a.x_b stay. A dot after it does not: "a.x.y" becomes "3.y".
    struct TCase {
        std::string Text, Word, Value, Result;
    } cases[] = {
        {"a.x + 5", "a.x", "10", "10 + 5"},     {"ba.x + a.x", "a.x", "1", "ba.x + 1"},
        {"a.x2 + a.x", "a.x", "1", "a.x2 + 1"}, {"(a.x)*2", "a.x", "3", "(3)*2"},
        {"a.x_b", "a.x", "3", "a.x_b"},         {"a.x.y", "a.x", "3", "3.y"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReplaceWholeWord(c.Text, c.Word, c.Value), c.Result) << c.Text;
    EXPECT_EQ(FormatLayoutValue(15), "15");
    EXPECT_EQ(FormatLayoutValue(2.5), "2.5");
    // A third is cut to eight decimals, while 15 and 2.5 carry no trailing zeros.
    EXPECT_EQ(FormatLayoutValue(1.0 / 3), "0.33333333");
    // Negative zero loses its sign, which the usual number formatting would print as "-0".
    EXPECT_EQ(FormatLayoutValue(-0.0), "0");
}

} // namespace
