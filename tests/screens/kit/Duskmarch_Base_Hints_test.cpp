// Hints and their texts on the recording device: the tooltip's states under
// scripted mouse moves, the notices' stacking and life, the texts of bonuses,
// sections, stat lines and items, and the renderer's sprite slots over many
// hovers.
#include "screens/kit/Duskmarch_Base_Hints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/Support.h"
#include "model/tables/BonusType.h"
#include "model/tables/GameEnums.h"
#include "model/tables/Global.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_StringList.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/kit/Duskmarch_Base_HintTexts.h"
#include "tests/render/GUITestSupport.h"
#include "tools/TextureFiles.h"
#include "screens/kit/Duskmarch_KitState.h"
#include "screens/kit/Duskmarch_SoundState.h"

namespace {

// Converts one UTF-16 unit to one char, so the result is faithful only for ASCII text, such as the
// expected strings the tests compare it with.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Sets up a window with one button at (100,100) to (180,130) and a 16 x 24 cursor sprite on a 1600
// x 1200 virtual screen. A move to (120,110) therefore enters the button and a move to (10,10)
// leaves it. The hint code works on globals, so what SetUp installs there TearDown has to put back
// or clear before the next test.
class HintTest : public TGUITest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: the renderer and the program folder used below are
        // ready only after it.
        TGUITest::SetUp();
        SetGameFolders(Folder.ProgramPath());
        Folder.WriteProgramFile("Interface\\Shaders\\Sprite_VS.bin", "//GLSL-VS\nvoid vs_main() {}\n");
        Folder.WriteProgramFile("Interface\\Shaders\\Sprite_PS.bin", "//GLSL-PS\nvoid ps_main() {}\n");
        Image("Interface\\Unknown.tga", 2, 2);
        // The loop below makes each picture 4 pixels wider than high. That lets the placement test
        // tell a turned arrow from an upright one: HINT_Arrow is 18 x 14 as loaded and 14 x 18
        // when turned sideways.
        const std::pair<const char*, int> pictures[] = {{"Black", 4},
                                                        {"LittleFrame_line", 12},
                                                        {"LittleFrame_corner", 15},
                                                        {"HINT_Arrow", 14},
                                                        {"HINT_Arrow_Diagonal", 18},
                                                        {"TextFrame_1-01little", 32},
                                                        {"TextFrameCorner_little", 32}};
        for (const auto& [name, size] : pictures)
            Image(std::string("Interface\\Common\\") + name + ".TGA", size + 4, size);
        // The global only borrows the renderer, which the fixture goes on owning; TearDown sets it
        // back to null.
        MainRender = Render.get();
        GUIVirtualSize = {1, "GUI", 1600, 1200};
        // Characters are 8 wide and 16 high, so text widths can be worked out by hand: "12x2"
        // takes 4 * 8 = 32 pixels.
        Font = AddFixedFont(*Render, 8, 16);
        // The font slots and HintFont outlive a test, so their old values are kept here and
        // restored in TearDown.
        SavedFonts[0] = FontSlots[2];
        SavedFonts[1] = FontSlots[26];
        SavedFonts[2] = HintFont;
        FontSlots[2] = FontSlots[26] = HintFont = Font;
        // Stands in for the game's text file. In the two building texts %% takes the building's
        // name and ## the other party's; the keys carry the language suffix _Eng. TearDown deletes
        // the object.
        TextsIni = new TIniFile();
        TextsIni->LoadFromMemory(
            "Texts.ini", "[Texts]\nBuildingCaptured_Eng=%% has been captured by ##\n"
                         "BuildingDefended_Eng=%% held against ##\n"
                         "sSword_Eng=Sword\nsItemNoSpecial_Eng=Nothing special\nCapturedGold_Eng=Captured gold: %%\n"
                         "[Hints]\nHealth_Title_Eng=Health\n");
        // The cursor's size enters the expected positions: a box at the cursor's lower right
        // corner starts 16 pixels right of the pointer and 24 below it.
        GUI_Input.CursorSprite = Render->Sprite_Add(16, 24);
        Window = NewWindow("Hint_Window");
        Window->Handler = Handler;
        Button = std::make_unique<TGUI_Button>(Render.get());
        Button->X = 100;
        Button->Y = 100;
        Button->Width = 80;
        Button->Height = 30;
        Button->OnEnter = [](TGUI_Object* object) { ShowHintTextAt(u"Open the gate", object); };
        // The window's list holds a bare pointer, while the unique_ptr keeps the ownership. The
        // list must be emptied before the button is destroyed.
        Window->Objects.push_back(Button.get());
        // Creating the hints can end in the renderer's fatal stop. Catching it here turns that
        // into a failed test carrying the engine's error text, and FAIL also leaves SetUp before
        // the window is opened.
        try {
            CreateHintList();
        } catch (const TRenderFatalStop&) {
            FAIL() << GetEngineErrorText();
        }
        OpenFirst(Window);
    }
    // Takes things down in dependency order: the window lets go of the button, the button is
    // destroyed while the hint list still exists because destroying a control clears the hints'
    // Owner, and then the list, the texts and the fonts go.
    void TearDown() override
    {
        Window->Objects.clear();
        Button.reset();
        FreeHintList();
        delete TextsIni;
        TextsIni = nullptr;
        FontSlots[2] = SavedFonts[0];
        FontSlots[26] = SavedFonts[1];
        HintFont = SavedFonts[2];
        RemoveGameRenderHooks();
        MainRender = nullptr;
        GUIVirtualSize = {};
        TGUITest::TearDown();
    }
    // Draws the window and then advances the hints once per active frame. The tests rely on this
    // when they count frames: one call of Frame moves a tooltip from waiting to shown, or from
    // closing to empty.
    static void Handler(int32_t state, TGUI_Window* window)
    {
        if (state == GUI_STATE_ACTIVE) {
            window->Draw();
            UpdateAllHints();
        }
    }
    // Writes an opaque white 32-bit TGA, four bytes of 0xFF to a pixel. The tests look at sizes
    // and sprite numbers, so the picture's content doesn't matter.
    void Image(const std::string& relative, int width, int height)
    {
        Write(relative, TextureFiles::MakeTGA32(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                                std::vector<uint8_t>(static_cast<size_t>(width * height * 4), 0xFF)));
    }
    // Asks the recording device whether the hint's background sprite was among the recorded draws.
    // Calling Drawn() also uses up the record, so a second query without a new frame in between
    // can't repeat the answer.
    bool BackgroundDrawn(const THint& hint)
    {
        for (const TDrawn& d : Drawn())
            if (d.Sprite == hint.Background)
                return true;
        return false;
    }
    // Flattens the hint's lines into strings that can be compared in one step. Within a line the
    // label comes first, with "label:" before it, then the list's texts, then "--" if the line is
    // a stretched divider. A line with none of these leaves no trace, so the result can be shorter
    // than Lines.
    std::vector<std::string> LineTexts(const THint& hint)
    {
        std::vector<std::string> texts;
        for (const THintLine& line : hint.Lines) {
            if (line.Label != nullptr)
                texts.push_back("label:" + Narrow(line.Label->GetText()));
            if (line.List != nullptr)
                for (int32_t i = 0; i < line.List->Count; i++)
                    texts.push_back(Narrow(line.List->Texts[static_cast<size_t>(i)]));
            if (line.Stretch != 0)
                texts.push_back("--");
        }
        return texts;
    }

    int32_t Font = -1;
    int32_t SavedFonts[3] = {};
    TGUI_Window* Window = nullptr;
    std::unique_ptr<TGUI_Button> Button;
};

TEST_F(HintTest, TooltipShowsAfterEnteringAndClosesAfterLeaving)
{
    // Follows one hover through the states: empty, waiting, shown, closing, empty. Showing and
    // closing both take two frames, and the checks between the frames pin down where each step
    // happens.
    THint& hint = MainHint();
    Move(10, 10);
    Frame(1);
    EXPECT_EQ(hint.State, HintEmpty);
    Move(120, 110);
    Frame(1); // the enter handler fills and arms it; the wait starts
    EXPECT_EQ(hint.Owner, Button.get());
    EXPECT_EQ(hint.State, HintWaiting);
    EXPECT_FALSE(BackgroundDrawn(hint));
    Frame(1);
    EXPECT_EQ(hint.State, HintShown);
    EXPECT_TRUE(BackgroundDrawn(hint));
    // Right of the cursor sprite, under the button it describes (the button
    // stands in the screen's upper half), its frame's rim clear of it.
    EXPECT_EQ(hint.X, 120 + 16);
    EXPECT_EQ(hint.Y, 100 + 30 + TooltipGap);
    Frame(1);
    EXPECT_EQ(hint.State, HintShown);
    // Called for its side effect: it throws away the draws of the shown tooltip, so the last check
    // sees only what was drawn after the pointer left.
    Drawn();

    Move(500, 500);
    Frame(1);
    EXPECT_EQ(hint.State, HintClosing);
    Frame(1);
    EXPECT_EQ(hint.State, HintEmpty);
    // The closed tooltip must also let go of its owner, not just stop drawing.
    EXPECT_EQ(hint.Owner, nullptr);
    EXPECT_FALSE(BackgroundDrawn(hint));
}

TEST_F(HintTest, TooltipNearTheEdgesStaysInside)
{
    THint& hint = MainHint();
    // The button now reaches from x 1550 to 1630, past the right edge. With the pointer at 1590 a
    // box to its right would start at 1606, off the screen whatever its width, so it has to flip
    // and end at the pointer.
    Button->X = 1550;
    Button->Y = 1170;
    Move(1590, 1190);
    Frame(1);
    Frame(1);
    ASSERT_EQ(hint.State, HintShown);
    EXPECT_LE(hint.X + hint.Width, 1600);
    EXPECT_LE(hint.Y + hint.Height, 1200);
    EXPECT_EQ(hint.X, 1590 - hint.Width);
    // Above the button, not over it.
    EXPECT_EQ(hint.Y, 1170 - TooltipGap - hint.Height);
}

// The tooltip's box beside what it describes, on the screen: the cursor's
// side near the edges, above or below its owner (towards the middle), at
// the owner's side when it is too tall, by the cursor over a surface.
TEST(TooltipPlacement, BesideItsOwnerAndOnTheScreen)
{
    // The box and screen sizes are fixed so that the table below can hold plain numbers.
    // PlaceTooltip is called directly, without a window or a renderer.
    constexpr int32_t W = 200, H = 40, SW = 1600, SH = 1200;
    struct TCase {
        const char* What;
        THintRect Owner; // Width 0: none
        int32_t CursorX, CursorY;
        bool Centred;
        int32_t X, Y;
    };
    // With no owner the box starts at the cursor's lower right: 500 + 16 = 516 and 500 + 24 = 524.
    // Where that would leave the screen it ends at the pointer instead: 1590 - 200 = 1390 and 1190
    // - 40 = 1150. The speed button shows both rules at once: 1505 + 16 + 200 passes 1600, so X is
    // 1505 - 200 = 1305, and as the button lies in the lower half the box goes above it. A centred
    // box starts at 120 + 16 - 200 / 2 = 36.
    const TCase cases[] = {
        {"no owner", {}, 500, 500, false, 516, 524},
        {"no owner at the bottom right corner", {}, 1590, 1190, false, 1390, 1150},
        {"a button in the upper half", {100, 100, 80, 30}, 120, 110, false, 136, 130 + TooltipGap},
        {"the speed button over the clock", {1430, 1086, 150, 40}, 1505, 1106, false, 1305, 1086 - TooltipGap - H},
        {"a shop cell of the bottom row", {1040, 920, 96, 144}, 1088, 992, false, 1104, 920 - TooltipGap - H},
        {"a plate at the top edge", {700, 0, 200, 40}, 800, 20, false, 816, 40 + TooltipGap},
        {"a button at the right edge", {1500, 200, 100, 30}, 1550, 210, false, 1350, 230 + TooltipGap},
        {"a button partly off the bottom right", {1550, 1170, 80, 30}, 1590, 1190, false, 1390, 1170 - TooltipGap - H},
        {"a column on the left", {0, 0, 300, 1190}, 150, 600, false, 300 + TooltipGap, 624},
        {"a column on the right", {1300, 0, 300, 1200}, 1450, 600, false, 1300 - TooltipGap - W, 624},
        {"a column at the bottom edge", {1300, 0, 300, 1200}, 1450, 1190, false, 1300 - TooltipGap - W, 1150},
        {"the map's surface", {0, 0, 1600, 1200}, 500, 500, false, 516, 524},
        {"a box with an arrow keeps to the cursor", {100, 100, 80, 30}, 120, 110, true, 36, 134},
    };
    for (const TCase& c : cases) {
        // The cursor is passed as a rectangle, its sprite's size included, since the box has to
        // clear the picture and not only the pointer's point.
        const THintRect cursor{c.CursorX, c.CursorY, 16, 24};
        const THintRect box =
            PlaceTooltip(W, H, cursor, c.Owner.Width > 0 ? &c.Owner : nullptr, SW, SH, c.Centred);
        EXPECT_EQ(box.X, c.X) << c.What;
        EXPECT_EQ(box.Y, c.Y) << c.What;
        EXPECT_EQ(box.Width, W) << c.What;
        EXPECT_EQ(box.Height, H) << c.What;
        EXPECT_TRUE(box.X >= 0 && box.Y >= 0 && box.X + W <= SW && box.Y + H <= SH) << c.What << ": off the screen";
        const THintRect& o = c.Owner;
        // An owner that covers at least half the screen counts as a surface, and its box may lie
        // over it. The full map gives 1600 * 1200 * 2, well over the limit; the 300 x 1200 columns
        // give 720000 against 1920000 and are treated as ordinary controls.
        const bool surface = int64_t{o.Width} * o.Height * 2 >= int64_t{SW} * SH;
        if (o.Width > 0 && !surface && !c.Centred) {
            // Being a full TooltipGap away on one of the four sides is enough. Surfaces and arrow
            // boxes are left out above because they are placed by the cursor and may cover the
            // owner.
            EXPECT_TRUE(box.X + W + TooltipGap <= o.X || box.X >= o.X + o.Width + TooltipGap ||
                        box.Y + H + TooltipGap <= o.Y || box.Y >= o.Y + o.Height + TooltipGap)
                << c.What << ": over its owner";
        }
    }
}

// Beside its owner, the box and its frame's rim keep clear of the other
// controls where some place beside the owner allows: the clock's hint at the
// clock's side when the speed buttons stand above it, not over their
// captions; a button hemmed in by others on every side gets its box above
// the controls over it; where no place is clear, the first place on the
// screen.
TEST(TooltipPlacement, ClearOfTheOtherControlsWhereRoomAllows)
{
    // The box is narrower than in the previous test, so that at the pointer's right edge it still
    // fits: 1516 + 80 = 1596, within 1600.
    constexpr int32_t W = 80, H = 40, SW = 1600, SH = 1200;
    // The map's corner at 1600 x 1200: the clock's plate, the speed buttons
    // in two rows above it, a figure on the plate.
    const THintRect clock{1160, 1084, 420, 96}, speed{1500, 1102, 60, 24};
    // The rows of buttons lie 6 pixels apart, and the lower one ends 6 pixels above the clock
    // (1022 + 56 = 1078 against 1084). A box 40 high can't fit between them, so it has to go
    // beside the clock or above a whole row.
    const THintRect slower{1092, 1022, 240, 56}, faster{1340, 1022, 240, 56}, go{1092, 960, 240, 56},
        pause{1340, 960, 240, 56}, fasterCaption{1420, 1036, 80, 24};
    // The pointer rests on the owner's lower right; the box above or below
    // an owner starts at the pointer's right edge.
    constexpr int32_t AboveX = 1500 + 16;
    struct TCase {
        const char* What;
        THintRect Owner;
        std::vector<THintRect> Neighbours;
        int32_t CursorX, CursorY;
        int32_t X, Y;
    };
    // At the clock's side Y follows the pointer: 1170 + 24 + 40 = 1234 would pass 1200, so the box
    // ends at the pointer and starts at 1170 - 40 = 1130. The two rim cases differ by one pixel: a
    // neighbour ending exactly TooltipRim left of the box still counts as clear, and one pixel
    // more sends the box to the side. In the last case the pointer's box would span 456 to 536 and
    // hit the column at 520, so it is centred over the owner at (400 + 450 - 80) / 2 = 385.
    const TCase cases[] = {
        {"nothing around: above the clock", clock, {}, 1500, 1170, AboveX, 1084 - TooltipGap - H},
        {"the speed buttons above: at the clock's side",
         clock,
         {slower, faster, fasterCaption, speed},
         1500,
         1170,
         1160 - TooltipGap - W,
         1170 - H},
        {"a control at the clock's side too: above the button over it",
         clock,
         {faster, fasterCaption, {1000, 1100, 120, 40}},
         1500,
         1170,
         AboveX,
         1022 - TooltipRim - H},
        {"controls up to the screen's top and at the side: above, as without them",
         clock,
         {{1100, 0, 500, 1078}, {1000, 1100, 120, 40}},
         1500,
         1170,
         AboveX,
         1084 - TooltipGap - H},
        {"a control beside the place above, clear of its rim",
         clock,
         {{AboveX - TooltipRim - 30, 1000, 30, 40}},
         1500,
         1170,
         AboveX,
         1084 - TooltipGap - H},
        {"a control at the place above within the rim",
         clock,
         {{AboveX - TooltipRim - 30 + 1, 1000, 30, 40}},
         1500,
         1170,
         1160 - TooltipGap - W,
         1170 - H},
        {"the faster button in the block of buttons: above the row over it",
         faster,
         {slower, go, pause, speed},
         1500,
         1050,
         AboveX,
         960 - TooltipRim - H},
        {"a button in the upper half with a caption under it: above it",
         {400, 300, 150, 40},
         {{420, 360, 110, 24}},
         484,
         310,
         500,
         300 - TooltipGap - H},
        {"a column of controls where the pointer's box would reach, another at the left: above, over the "
         "owner's middle",
         {400, 800, 50, 50},
         {{520, 0, 60, 1200}, {300, 780, 60, 100}},
         440,
         840,
         (400 + 450 - W) / 2,
         800 - TooltipGap - H},
    };
    for (const TCase& c : cases) {
        const THintRect cursor{c.CursorX, c.CursorY, 16, 24};
        const THintRect box = PlaceTooltip(W, H, cursor, &c.Owner, SW, SH, false, c.Neighbours);
        EXPECT_EQ(box.X, c.X) << c.What;
        EXPECT_EQ(box.Y, c.Y) << c.What;
        // This must hold for the case without a clear place too: the fallback may come near other
        // controls but not leave the screen.
        EXPECT_TRUE(box.X >= 0 && box.Y >= 0 && box.X + W <= SW && box.Y + H <= SH) << c.What << ": off the screen";
        const THintRect& o = c.Owner;
        // Checked without exceptions here: the owners are all far smaller than half the screen and
        // no box has an arrow, so none may be covered, whatever the neighbours force.
        EXPECT_TRUE(box.X + W + TooltipGap <= o.X || box.X >= o.X + o.Width + TooltipGap ||
                    box.Y + H + TooltipGap <= o.Y || box.Y >= o.Y + o.Height + TooltipGap)
            << c.What << ": over its owner";
    }
}

TEST_F(HintTest, LinesWithoutTextShowNothing)
{
    THint& hint = MainHint();
    hint.Clear(HintSmallFrame, 0);
    hint.NewLine();
    hint.NewLine();
    EXPECT_EQ(hint.Lines.size(), 1u) << "an empty last line is reused";
    // Any valid sprite will do here. The first stat icon is used if it has been loaded, otherwise
    // the divider.
    hint.SetLineValue(KitState.StatIcons[0] >= 0 ? KitState.StatIcons[0] : hint.DividerSprite());
    // Setting a value arms the hint even without text. It is Layout that finds nothing to read and
    // puts the state back to empty.
    EXPECT_EQ(hint.State, HintArmed);
    hint.Layout();
    EXPECT_EQ(hint.State, HintEmpty) << "an icon-only hint never shows";
    // The second round has no lines at all, so Layout must cope with an empty list as well as with
    // one that holds only an icon.
    hint.Clear(HintSmallFrame, 0);
    hint.Layout();
    EXPECT_EQ(hint.State, HintEmpty);
}

TEST_F(HintTest, ReusedLineListStartsWithTheHintsOwnStyle)
{
    // A hint that styles its lists (the map's resource hint) must not hand
    // that style to the next hint: style 3 prints the text invisibly on the
    // hint's dark box.
    THint& hint = MainHint();
    hint.Clear(HintSmallFrame, 0);
    hint.NewLine();
    TGUI_StringList* styled = hint.GetLineList();
    ASSERT_NE(styled, nullptr);
    // Leaves a foreign style on the list before Clear hands the list back for reuse.
    styled->Blending = 3;
    hint.Clear(HintSmallFrame, 0);
    hint.NewLine();
    TGUI_StringList* reused = hint.GetLineList();
    // The same pointer has to come back for the next check to mean anything: a newly made list
    // would have the default style anyway.
    ASSERT_EQ(reused, styled) << "the list comes back from the pool";
    EXPECT_EQ(reused->Blending, 2);
}

TEST_F(HintTest, DestroyedOwnerIsForgotten)
{
    // This button isn't in the window's list, so it can be destroyed on its own. It owns two hints
    // at once, the tooltip and slot 3, and both must drop it; otherwise they would keep a pointer
    // to a dead object.
    auto other = std::make_unique<TGUI_Button>(Render.get());
    ShowHintTextAt(u"text", other.get());
    KitState.HintList[3].Attach(4, 2, other.get(), false, -1);
    other.reset();
    EXPECT_EQ(MainHint().Owner, nullptr);
    EXPECT_EQ(KitState.HintList[3].Owner, nullptr);
}

TEST_F(HintTest, ThreeNoticesStackSixtyPixelsApartAndLiveFiveSecondsFromShowing)
{
    // The anchor only lends its position and is not put in the window, so the pointer can't enter
    // it.
    auto anchor = std::make_unique<TGUI_Button>(Render.get());
    anchor->X = 700;
    anchor->Y = 1150;
    anchor->Width = 100;
    anchor->Height = 30;
    for (const char16_t* text : {u"First notice", u"Second notice", u"Third notice"})
        AddNotice(text, anchor.get(), 0);
    EXPECT_EQ(KitState.NoticeCount, 3);
    // Notices take the slots from 1 up, and slot 0 is not one of them. Parent names the notice
    // below, so the third stands on the second, the second on the first, and the first has parent
    // 0.
    for (int32_t n = 1; n <= 3; n++) {
        EXPECT_EQ(KitState.HintList[static_cast<size_t>(n)].Index, n);
        EXPECT_EQ(KitState.HintList[static_cast<size_t>(n)].Parent, n - 1);
    }
    Frame(1);
    Frame(1);
    for (int32_t n = 1; n <= 3; n++)
        ASSERT_EQ(KitState.HintList[static_cast<size_t>(n)].State, HintShown) << n;
    const int32_t height = KitState.HintList[1].Height;
    // The lowest notice ends 20 pixels above the anchor's top edge; the others step up from it by
    // a fixed 60, whatever their own height.
    EXPECT_EQ(KitState.HintList[1].Y, 1150 - height - 20);
    EXPECT_EQ(KitState.HintList[1].Y - KitState.HintList[2].Y, 60);
    EXPECT_EQ(KitState.HintList[2].Y - KitState.HintList[3].Y, 60);
    EXPECT_EQ(KitState.HintList[1].X, 700);

    // By now 5002 has passed since the notices were added but only 5000 since they were shown.
    // Still being shown proves both that the life is counted from showing and that it ends only
    // when exceeded.
    Frame(5000); // exactly the life: still shown
    EXPECT_EQ(KitState.HintList[1].State, HintShown);
    Frame(1);
    EXPECT_EQ(KitState.HintList[1].State, HintClosing);
    Frame(1);
    for (int32_t n = 1; n <= 3; n++)
        EXPECT_EQ(KitState.HintList[static_cast<size_t>(n)].State, HintEmpty) << n;
    EXPECT_EQ(KitState.NoticeCount, 0);
    // Once the last notice is gone the count is back at zero, so a new one starts the stack again
    // from the first slot.
    AddNotice(u"Again", anchor.get(), 0);
    EXPECT_EQ(KitState.NoticeCount, 1);
}

TEST_F(HintTest, NoticesBeyondTheListAreAppended)
{
    auto anchor = std::make_unique<TGUI_Button>(Render.get());
    // Two more notices than the list has room for at the start, so the list has to grow twice.
    for (int32_t i = 0; i < HintListStartCount + 2; i++)
        AddNotice(u"Notice", anchor.get(), 0);
    // The size is one more than the number of notices because slot 0 isn't a notice; the last
    // notice's Index is therefore the size less one.
    EXPECT_EQ(KitState.HintList.size(), static_cast<size_t>(HintListStartCount + 3));
    EXPECT_EQ(KitState.HintList.back().Index, HintListStartCount + 2);
}

TEST_F(HintTest, BuildingNotices)
{
    // The capture's sound, and only the capture's.
    const auto sounds = [] {
        return std::count(SoundState.ScreenSoundsAsked.begin(), SoundState.ScreenSoundsAsked.end(),
                          ScreenSounds().CastleLost);
    };
    // The record of requested sounds is shared state, so it is emptied before counting.
    SoundState.ScreenSoundsAsked.clear();
    auto anchor = std::make_unique<TGUI_Button>(Render.get());
    // The fourth step of this call is the outcome: -1 is a capture, with a notice and the sound,
    // and 0 is a successful defence, with a notice only. The name is cut at the "#" and loses the
    // space before it, so "Stonehold # castle" appears as "Stonehold".
    ShowBuildingNotice(u"Stonehold # castle", u"the Grey", -1, anchor.get());
    EXPECT_EQ(sounds(), 1);
    ASSERT_EQ(KitState.NoticeCount, 1);
    EXPECT_EQ(LineTexts(KitState.HintList[1]), std::vector<std::string>{"Stonehold has been captured by the Grey"});
    ShowBuildingNotice(u"Mill", u"bandits", 0, anchor.get());
    EXPECT_EQ(sounds(), 1);
    EXPECT_EQ(LineTexts(KitState.HintList[2]), std::vector<std::string>{"Mill held against bandits"});
    // Outcome 1 is reported by no notice, so the count stays at the two from before.
    ShowBuildingNotice(u"Mill", u"bandits", 1, anchor.get());
    EXPECT_EQ(KitState.NoticeCount, 2);
}

TEST_F(HintTest, ManyHoversKeepTheSpriteCountFlat)
{
    // The inventory's way: attach, clear, fill, lay out on entering.
    Button->OnEnter = [](TGUI_Object* object) {
        MainHint().Attach(HintCloseAwayFromOwner, HintOpenOverOwner, object, true, -1);
        // The arguments follow the clock, so the hovers don't all ask for the same layout: the
        // remainder by 11 gives placements from 0 to 10.
        MainHint().Clear(static_cast<uint8_t>(1 + Now % 2), static_cast<uint8_t>(Now % 11));
        ShowItemHint(CapturedGoldItem);
        MainHint().Layout();
    };
    int32_t shown = 0;
    // One full cycle: two frames over the button bring the tooltip up, two frames away from it
    // close it again. Whether it was shown has to be counted in the middle, before the pointer
    // leaves.
    auto hover = [this, &shown](int32_t i) {
        Move(120, 110);
        Frame(1);
        Frame(1);
        shown += MainHint().State == HintShown ? 1 : 0;
        Move(10 + i % 3, 10);
        Frame(1);
        Frame(1);
    };
    hover(0);
    // The count is taken after a first hover, so sprites created once and then kept for reuse
    // don't look like a leak. From here on it may not rise by even one.
    const int32_t sprites = Render->SpriteCount;
    for (int32_t i = 1; i < 10000; i++)
        hover(i);
    EXPECT_EQ(Render->SpriteCount, sprites);
    // Guards the check above: if tooltips stopped showing, the sprite count would stay flat for
    // the wrong reason.
    EXPECT_EQ(shown, 10000);
}

TEST(HintTextTest, BonusPlaceholders)
{
    struct Row {
        std::u16string Description;
        int32_t Value;
        bool Ok;
        std::u16string Expected;
    };
    // "[n]" multiplies the bonus value by n and "[%n]" divides it, with halves rounded to the even
    // neighbour: 5 gives 5 * 2 = 10 and 5 / 2 = 2.5, so 2. Text without brackets passes unchanged,
    // and an unclosed bracket makes the call return false.
    const Row rows[] = {
        {u"Deals [2] more", 3, true, u"Deals 6 more"},
        {u"[%4]", 10, true, u"2"},   // 2.5 to even
        {u"[%4]", 14, true, u"4"},   // 3.5 to even
        {u"x[0]y", 7, true, u"x7y"}, // 0 counts as 1
        {u"[%0]", 9, true, u"9"},
        {u"[2] and [%2]", 5, true, u"10 and 2"},
        {u"no numbers", 5, true, u"no numbers"},
        {u"broken [2", 5, false, u""},
    };
    for (const Row& row : rows) {
        std::u16string text;
        EXPECT_EQ(FillBonusPlaceholders(row.Description, row.Value, text), row.Ok) << Narrow(row.Description);
        // After a failure the text isn't looked at; only the return value is part of what this
        // test demands.
        if (row.Ok) {
            EXPECT_EQ(text, row.Expected) << Narrow(row.Description);
        }
    }
}

TEST(HintTextTest, StatLineTexts)
{
    struct Row {
        int32_t Value;
        char16_t Mode;
        std::u16string Expected;
    };
    // The mode picks the form: a space puts the signed value first, "%" adds a percent sign to it,
    // and "=" puts the name first and leaves a trailing space. Positive values get an explicit
    // plus in the first two forms.
    const Row rows[] = {
        {2, u' ', u"+2 Health"}, {-3, u'=', u"Health = -3 "}, {10, u'%', u"+10% Health"}, {-1, u' ', u"-1 Health"}};
    for (const Row& row : rows)
        EXPECT_EQ(FormatHintStatLine(row.Value, row.Mode, u"Health"), row.Expected);
}

TEST_F(HintTest, BonusHintAndItsBrokenDescription)
{
    const uint8_t bonus = bSwordDagger;
    // The bonus tables are global, so the entries changed here are copied first and put back at
    // the end. The checks are EXPECTs, which carry on after a failure, so the restoring lines are
    // still reached.
    const TBonusTTX saved = BonusTable[1][1];
    const TBonusPlace savedPlace = BonusIndex[bonus];
    // BonusIndex says where in BonusTable a bonus has its description; pointing it at {1, 1} makes
    // the test independent of loaded tables.
    BonusIndex[bonus] = {1, 1};
    BonusValues[bonus] = 3;
    BonusTable[1][1].Name = u"Twin blades";
    BonusTable[1][1].Descript = u"Strikes [1] times";
    MainHint().Clear(HintSmallFrame, 0);
    std::u16string text = u"unchanged";
    ShowBonusHint(bonus, text);
    EXPECT_EQ(text, u"Twin blades<br>----------------<br>Strikes 3 times");
    // The same content goes out twice: as one string with <br> and a row of dashes, and as lines
    // of the hint, where the divider stands before the name. "[1]" with the value 3 gives 3 * 1.
    EXPECT_EQ(LineTexts(MainHint()), (std::vector<std::string>{"--", "Twin blades", "Strikes 3 times"}));

    // With the closing bracket gone the placeholders can't be filled. The caller's text then
    // becomes an error naming the bonus, and the hint gets no lines, not even the title.
    BonusTable[1][1].Descript = u"Strikes [1 times";
    MainHint().Clear(HintSmallFrame, 0);
    ShowBonusHint(bonus, text);
    EXPECT_EQ(Narrow(text), std::string("Error! Incorrect bonus ") + BonusNames[bonus]);
    EXPECT_TRUE(MainHint().Lines.empty());

    // The place {0, 0} stands for a bonus without a description: the call leaves the caller's text
    // as it was.
    BonusIndex[bonus] = {0, 0};
    text = u"unchanged";
    ShowBonusHint(bonus, text);
    EXPECT_EQ(text, u"unchanged");
    BonusTable[1][1] = saved;
    BonusIndex[bonus] = savedPlace;
    BonusValues[bonus] = 0;
}

TEST_F(HintTest, TitleAndBodySections)
{
    struct Row {
        std::u16string Text;
        std::vector<std::string> Expected;
    };
    // Both spellings of the dashed separator, with "#\" and with <br>, turn into a divider line. A
    // "#\" left inside a section only starts a new line, so "B#\C" gives "B" and "C" with no
    // divider between. An empty text adds nothing.
    const Row rows[] = {
        {u"One#\\----------------#\\Two#\\----------------#\\Three", {"One", "--", "Two", "--", "Three"}},
        {u"Title<br>----------------<br>Body", {"Title", "--", "Body"}},
        // The program's separator before any "#\" wins.
        {u"A<br>----------------<br>B#\\C", {"A", "--", "B", "C"}},
        {u"Only a title", {"Only a title"}},
        {u"", {}},
    };
    for (const Row& row : rows) {
        MainHint().Clear(HintSmallFrame, 0);
        MainHint().NewLine();
        AddHintTitleAndBody(row.Text);
        EXPECT_EQ(LineTexts(MainHint()), row.Expected) << Narrow(row.Text);
    }
}

TEST_F(HintTest, ItemWithoutStatsShowsNameKindAndNothingSpecial)
{
    // The item and its name are overwritten in the global tables, so both are saved here and
    // restored at the end.
    const TItems savedItem = ItemTable[1];
    const TNamesLang savedName = ItemNames[1];
    ItemTable[1] = TItems{};
    ItemTable[1].MainType = static_cast<uint8_t>(TItemType::Sword);
    ItemTable[1].Unique = 2;
    // The part from "#" on must not appear in the hint, nor the space before it.
    ItemNames[1].Name = u"Old blade # from the forge";
    MainHint().Clear(HintSmallFrame, 0);
    ShowItemHint(1);
    EXPECT_EQ(LineTexts(MainHint()), (std::vector<std::string>{"label:Old blade", "label:(Sword)", "Nothing special"}));
    EXPECT_EQ(MainHint().Lines[0].Label->Color, 0xFF00C000u) << "quality 2 is green";

    // A stat change counts: no "nothing special" line, a line per change.
    ItemTable[1].Abs[1] = 5;
    ItemTable[1].Max[2] = 0;
    MainHint().Clear(HintSmallFrame, 0);
    ShowItemHint(1);
    EXPECT_EQ(LineTexts(MainHint()), (std::vector<std::string>{"label:Old blade", "label:(Sword)", "+5 Health"}));
    ItemTable[1] = savedItem;
    ItemNames[1] = savedName;
}

} // namespace

namespace {

// The box of 100 x 40 beside the anchor with an arrow of 20 x 16: below an
// arrow pointing up, above one pointing down, right of a left arrow, left of
// a right arrow, and the diagonals at their corners.
TEST(HintPlacement, SmallFrameOffsets)
{
    struct Row {
        uint8_t Placement;
        THintOffset Want;
    };
    // Placement 3 lifts the box by its own height and the arrow's: -(40 + 16) = -56. Placement 8
    // moves it left by width and arrow, -(100 + 20) = -120, and up by half its height, -20.
    // Placements 2 and 3 have no sideways offset because the anchor itself is shifted by half the
    // box's width. Values outside 2 to 10 give no offset.
    const Row rows[] = {{2, {0, 16}},   {3, {0, -56}},   {4, {2, 8}},     {5, {20, -20}}, {6, {2, -40}},
                        {7, {-101, 10}}, {8, {-120, -20}}, {9, {-101, -42}}, {10, {20, -20}}, {0, {0, 0}},
                        {1, {0, 0}},    {11, {0, 0}}};
    // The braces widen the uint8_t to int, so a failure prints the placement as a number and not
    // as a character.
    for (const Row& row : rows)
        EXPECT_EQ(SmallFrameOffset(row.Placement, 20, 16, 100, 40), row.Want) << int{row.Placement};
}

// The small frame's arrow puts the box beside the anchor (the cursor's
// corner) on the side the placement names, and the diagonal arrow takes the
// place of its corner.
TEST_F(HintTest, SmallFramePlacementsAroundTheAnchor)
{
    struct Row {
        uint8_t Placement;
        int32_t ArrowWidth, ArrowHeight; // of the arrow as turned for the placement
        bool Diagonal;
    };
    // The sizes follow from the fixture's pictures: the straight arrow is 18 x 14, turned to 14 x
    // 18 for the sideways placements 5, 8 and 10, and the diagonal one is 22 x 18.
    const Row rows[] = {{2, 18, 14, false}, {3, 18, 14, false}, {4, 22, 18, true},
                        {5, 14, 18, false}, {6, 22, 18, true},  {7, 22, 18, true},
                        {8, 14, 18, false}, {9, 22, 18, true},  {10, 14, 18, false}};
    Move(800, 600);
    for (const Row& row : rows) {
        THint& hint = MainHint();
        // There is no owner, so the box takes its position from the cursor alone.
        hint.Attach(0x100, 0x100, nullptr, true, -1);
        hint.Clear(HintSmallFrame, row.Placement);
        hint.NewLine();
        hint.GetLineList()->AddText(u"Placed", Font, Font, 1, HintTextColour, -1000);
        hint.Pin();
        // Empties the record of earlier draws; without this the corner and arrow counts below
        // would include those of the previous placement.
        Drawn();
        Frame(1);
        const int32_t w = hint.Width, h = hint.Height, a = row.ArrowWidth, b = row.ArrowHeight;
        // The anchor is the cursor's lower right corner, 800 + 16 and 600 + 24. For an arrow
        // pointing up or down the box is first centred on it, which is why half the width comes
        // off for placements 2 and 3.
        const int32_t ax = row.Placement == 2 || row.Placement == 3 ? 816 - w / 2 : 816, ay = 624;
        const THintOffset offset = SmallFrameOffset(row.Placement, a, b, w, h);
        EXPECT_EQ(hint.X, ax + offset.X) << int{row.Placement};
        EXPECT_EQ(hint.Y, ay + offset.Y) << int{row.Placement};
        // Four sides, the background, and three or four corners and the arrow.
        int32_t corners = 0, arrows = 0;
        const THintFrame& frame = hint.Frames[HintSmallFrame];
        for (const TDrawn& d : Drawn()) {
            for (int32_t c : frame.Corners)
                corners += d.Sprite == c ? 1 : 0;
            // Straight and diagonal arrows are counted together, so the check for exactly one also
            // fails if both kinds were drawn.
            for (int32_t i = 0; i < 4; i++)
                arrows += d.Sprite == frame.Arrows[i] || d.Sprite == frame.DiagonalArrows[i] ? 1 : 0;
        }
        EXPECT_EQ(corners, row.Diagonal ? 3 : 4) << int{row.Placement};
        EXPECT_EQ(arrows, 1) << int{row.Placement};
    }
}

} // namespace

namespace {

// The stack count of a double-strike weapon reads "<n>x2" with a faint,
// raised "x", squeezed into the room given; other kinds print the number.
TEST_F(HintTest, StackCountLabels)
{
    // Starts without a sprite: the first call fills in the number, and the later calls get the
    // same variable and relabel that sprite, so the pointer taken below stays in use.
    int32_t sprite = -1;
    // A room of 0 means no limit, so "12x2" keeps its natural width of 4 * 8 = 32.
    SetStackCountLabel(Font, 12, bSwordDagger, sprite, 0);
    T3D_Sprite* s = Render->Sprite_Get(sprite);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->QuadCount(), 4);
    EXPECT_FLOAT_EQ(s->Width, 32);
    // A character is one quad of four vertices, so the "x", third in "12x2", begins at vertex 2 *
    // 4 = 8.
    const T3D_SpriteVertex& x = s->Vertices[2 * 4];
    const T3D_SpriteVertex& one = s->Vertices[0];
    EXPECT_EQ(x.Color >> 24, 128u) << "the x is drawn at half alpha";
    EXPECT_FLOAT_EQ(x.Y, one.Y - 2) << "and 2 pixels up";

    // The natural 32 pixels must go into 20. All four quads remain: the label is narrowed, not cut
    // short.
    SetStackCountLabel(Font, 12, bBow, sprite, 20);
    EXPECT_EQ(s->QuadCount(), 4);
    EXPECT_FLOAT_EQ(s->Width, 20) << "squeezed to the room";

    // For a plain number the room of 10 is ignored: "12" keeps its 2 * 8 = 16 pixels.
    SetStackCountLabel(Font, 12, bSword, sprite, 10);
    EXPECT_EQ(s->QuadCount(), 2);
    EXPECT_FLOAT_EQ(s->Width, 16) << "a plain number is never squeezed";
}

} // namespace
