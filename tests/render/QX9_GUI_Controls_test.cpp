// The controls: looks, fades, text, focus and the scroll bar's geometry,
// through the frame step as a window delivers the mouse to them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/QX9_Render_Sprites.h"
#include "render/QX9_Render_StateKey.h"
#include "tests/render/GUITestSupport.h"

namespace {

using Strings = std::vector<std::string>;
using Draws = std::vector<TDrawn>;

// Checks buttons, labels, check boxes, edits and scroll bars by what they queue for drawing and
// which handlers they call. Mouse and key messages go to the window procedure, a frame step passes
// them on to the controls of the main window, and the test then reads control fields, the draw
// list or this list of handler calls. The list is global because the handlers are plain functions
// without a fixture, so each set-up empties it. Time moves just where a test advances it, and
// draws pile up over several frames until Drawn collects and clears them.
std::vector<std::string> Handled;
void RecordClick(TGUI_Object*)
{
    Handled.push_back("click");
}
void RecordMouseDown(TGUI_Object*)
{
    Handled.push_back("down");
}
// Keeps a null sender apart from a real one, since the edit reports its commit without passing
// itself.
void RecordCommit(TGUI_Object* object)
{
    Handled.push_back(object == nullptr ? "commit nil" : "commit object");
}

class TGUIControlsTest : public TGUITest {
protected:
    void SetUp() override
    {
        TGUITest::SetUp();
        Handled.clear();
        Main = NewWindow("main");
        Font = AddFixedFont(*Render, 10, 20);
    }
    // The window gets a bare pointer while Owned keeps the control alive until the fixture is
    // destroyed, which comes after TearDown has deleted the window. The typed pointer is returned
    // so that tests can reach the control's own fields.
    template <class T> T* Add(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        Main->Objects.push_back(raw);
        Owned.push_back(std::move(object));
        return raw;
    }
    // Runs one frame and throws its draws away, so a later Drawn call sees what was queued after
    // opening. Place the mouse beforehand, as this frame already reacts to its position.
    void Open()
    {
        OpenFirst(Main);
        Frame();
        Drawn();
    }
    // Press and release get a frame each, so the controls see the button go down and come up. The
    // clock stands still, two frames of draws are queued and the mouse stays at the point clicked.
    void Click(int32_t x, int32_t y)
    {
        Move(x, y);
        Press(x, y);
        Frame();
        Release(x, y);
        Frame();
    }

    TGUI_Window* Main = nullptr;
    int32_t Font = -1;
    std::vector<std::unique_ptr<TGUI_Object>> Owned;
};

// ---------------------------------------------------------------------------
// Button

class TGUIButtonTest : public TGUIControlsTest {
protected:
    void SetUp() override
    {
        TGUIControlsTest::SetUp();
        Button = Add(std::make_unique<TGUI_Button>(Render.get()));
        Button->X = 10;
        Button->Y = 10;
        // Three sprites of equal size: the size stays the same whichever look is shown, and the
        // sprite index alone tells the looks apart in the draw list.
        Button->Normal = Look(40, 20);
        Button->Hover = Look(40, 20);
        Button->Pressed = Look(40, 20);
        Button->OnClick = RecordClick;
        Button->OnMouseDown = RecordMouseDown;
    }
    TGUI_Button* Button = nullptr;
};

TEST_F(TGUIButtonTest, PressCrossFadesFromTheHoverLook)
{
    Button->FadeDown = 70;
    Move(200, 200);
    Open();
    EXPECT_EQ(Button->Width, 40) << "size of the normal look";
    Move(20, 20);
    Frame();
    EXPECT_EQ(Drawn(), (Draws{{Button->Hover, 10, 10, -1}})) << "fade 0: at once";
    Press(20, 20);
    // The fade counts from the frame that handles the press, so the second that passes here does
    // not use it up: the new look starts at alpha 0. The old look stays opaque below it.
    Frame(1000);
    EXPECT_EQ(Drawn(), (Draws{{Button->Hover, 10, 10, 255}, {Button->Pressed, 10, 10, 0}}));
    Frame(35);
    // Half of the 70 ms fade: 255 * 35 / 70 is 127.5, cut to 127.
    EXPECT_EQ(Drawn(), (Draws{{Button->Hover, 10, 10, 255}, {Button->Pressed, 10, 10, 127}}));
    Frame(35);
    EXPECT_EQ(Drawn(), (Draws{{Button->Pressed, 10, 10, 255}}));
    EXPECT_EQ(Handled, Strings{"down"});
}

TEST_F(TGUIButtonTest, LooksFollowTheMouse)
{
    Button->FadeEnter = 100;
    Button->FadeLeave = 50;
    Button->FadeUp = 80;
    Move(200, 200);
    Open();
    EXPECT_EQ(Drawn(), Draws{});
    Frame();
    EXPECT_EQ(Drawn(), (Draws{{Button->Normal, 10, 10, -1}})) << "untouched since shown";
    Move(20, 20);
    Frame();
    Frame(50);
    // Two frames were drawn since the last read: the start of the fade at alpha 0, and 50 of 100
    // ms at alpha 127.
    EXPECT_EQ(Drawn(), (Draws{{Button->Normal, 10, 10, 255},
                              {Button->Hover, 10, 10, 0},
                              {Button->Normal, 10, 10, 255},
                              {Button->Hover, 10, 10, 127}}));
    Move(300, 20);
    Frame(100);
    Frame(25);
    // Leaving has its own time: 25 of 50 ms again gives 127, now from the hover look to the normal
    // one.
    EXPECT_EQ(Drawn(), (Draws{{Button->Hover, 10, 10, 255},
                              {Button->Normal, 10, 10, 0},
                              {Button->Hover, 10, 10, 255},
                              {Button->Normal, 10, 10, 127}}));
    // Pressed, moved off and released elsewhere: back to normal, and the
    // click still fires.
    Move(20, 20);
    Press(20, 20);
    Frame(1000);
    Move(300, 20);
    Frame();
    Release(300, 20);
    Frame();
    EXPECT_EQ(Button->Current, Button->Normal);
    EXPECT_EQ(Button->FadeFrom, Button->Pressed);
    // The release sets the fade to FadeUp, 80 ms, rather than to the 50 ms of FadeLeave, although
    // the mouse is off the button.
    EXPECT_EQ(Button->FadeTime, 80);
    EXPECT_EQ(Handled, (Strings{"down", "click"}));
}

TEST_F(TGUIButtonTest, HeldInvisibleAndDisabled)
{
    Button->FadeUp = 60;
    Button->Current = Button->Pressed;
    // Holding keeps the button in its pressed look; a click still reports the click but neither
    // the press nor a change of look.
    Button->SetHeld();
    Move(200, 200);
    Open();
    Click(20, 20);
    EXPECT_EQ(Handled, Strings{"click"}) << "a held button fires no press";
    EXPECT_EQ(Button->Current, Button->Pressed);
    Drawn();
    // Letting go fades to the normal look, even though the mouse still rests on the button at
    // 20,20. After 30 of 60 ms the alpha is 127.
    Button->ClearHeld();
    EXPECT_EQ(Button->Held, 0);
    Frame(30);
    EXPECT_EQ(Drawn(), (Draws{{Button->Pressed, 10, 10, 255}, {Button->Normal, 10, 10, 127}}));

    // Invisible: caught by the mouse, silent and not drawn.
    Handled.clear();
    Button->Visible = 0;
    Click(20, 20);
    EXPECT_EQ(Handled, Strings{});
    // The button is the window's first object, so 0 is its index here: an invisible button still
    // counts as hovered and would cover what lies below it.
    EXPECT_EQ(Main->PrevHovered, 0);
    EXPECT_EQ(Drawn(), Draws{});

    Button->Visible = 1;
    // A disabled button without a disabled look falls back to the pressed look.
    Button->Enabled = 0;
    Frame();
    EXPECT_EQ(Drawn(), (Draws{{Button->Pressed, 10, 10, 255}}));
    Button->Disabled = Look(40, 20);
    Frame();
    EXPECT_EQ(Drawn(), (Draws{{Button->Disabled, 10, 10, 255}}));
    // The pressed look is required even when it is not the one shown: with it missing nothing is
    // drawn, although the disabled look is still set.
    Button->Pressed = -1;
    Frame();
    EXPECT_EQ(Drawn(), Draws{}) << "no pressed look, no drawing";
}

// ---------------------------------------------------------------------------
// Label

TEST_F(TGUIControlsTest, LabelAlignmentAndItsHitRectangle)
{
    auto label = std::make_unique<TGUI_Label>(Render.get());
    label->SetFont(Font);
    label->SetText(u"abcd");
    EXPECT_EQ(label->Width, 40);
    EXPECT_EQ(label->Height, 20);
    label->X = 100;
    label->Y = 5;
    // X is the anchor of the 40 pixel text: its left edge for 1, its centre for 2 (100 - 20 = 80)
    // and its right edge for 3 (100 - 40 = 60).
    struct TCase {
        uint8_t Align;
        int32_t DrawX;
    } cases[] = {{1, 100}, {2, 80}, {3, 60}};
    for (const TCase& c : cases) {
        label->Align = c.Align;
        label->Draw(Scene);
        EXPECT_EQ(label->DrawX, c.DrawX);
        EXPECT_EQ(Drawn(), (Draws{{label->TextSprite, c.DrawX, 5, -1}}));
    }
    // The hit rectangle starts at X whatever the alignment, and both edges count as inside. With
    // alignment 3 still set the text covers 60 to 100, yet a mouse at 80 misses.
    for (int32_t x : {100, 140}) {
        Move(x, 10);
        EXPECT_TRUE(GUI_HitTest(label.get())) << x;
    }
    for (int32_t x : {80, 99, 141}) {
        Move(x, 10);
        EXPECT_FALSE(GUI_HitTest(label.get())) << x;
    }
}

TEST_F(TGUIControlsTest, LabelSqueezeFontsAndRendering)
{
    auto label = std::make_unique<TGUI_Label>(Render.get());
    T3D_Sprite* sprite = Render->Sprite_Get(label->TextSprite);
    EXPECT_EQ(sprite->StateKey.Value & RSK_ALPHAMODE, RSK_ALPHA_BLEND);
    EXPECT_EQ(label->Blending, 1);
    // A cap, not a fixed width: the 20 letters need 200 pixels and are squeezed to 100, while five
    // letters keep their 50.
    label->MaxWidth = 100;
    label->SetText(u"twenty letters here.");
    EXPECT_EQ(label->Width, 0) << "no font: nothing rendered";
    label->SetFont(Font);
    EXPECT_EQ(label->Width, 100) << "200 pixels squeezed";
    EXPECT_FLOAT_EQ(sprite->Width, 100);
    label->SetText(u"short");
    EXPECT_EQ(label->Width, 50);

    // Unchanged text is not printed again, not even by drawing.
    sprite->Vertices[0].Color = 0x12345678;
    label->SetText(u"short");
    label->Draw(Scene);
    EXPECT_EQ(sprite->Vertices[0].Color, 0x12345678u);
    label->SetColor(0xFF00FF00);
    EXPECT_EQ(sprite->Vertices[0].Color, 0xFF00FF00u);
    label->SetInterval(2);
    // The interval lies between letters, not after the last: 50 + 4 * 2 = 58.
    EXPECT_EQ(label->Width, 58);

    // A font index that names no font: nothing drawn.
    Drawn();
    label->SetFont(99);
    EXPECT_EQ(label->GetFont(), -1);
    label->Draw(Scene);
    EXPECT_EQ(Drawn(), Draws{});

    label->SetBlending(3);
    EXPECT_EQ(sprite->StateKey.Value & (RSK_SRCBLEND | RSK_DESTBLEND), (1u << 28) | (2u << 30));
}

// ---------------------------------------------------------------------------
// Check box

TEST_F(TGUIControlsTest, CheckBoxLooksAndSize)
{
    auto box = std::make_unique<TGUI_CheckBox>(Render.get());
    box->Unchecked = Look(16, 16);
    box->UncheckedPressed = Look(16, 16);
    box->CheckedNormal = Look(16, 16);
    box->CheckedPressed = Look(16, 16);
    const int32_t uncheckedDisabled = Look(16, 16), checkedDisabled = Look(16, 16);
    // The disabled looks win over a press. Without them a disabled box shows the pressed look that
    // matches its checked state, even when it is not pressed. A PressTime of -1 means not pressed.
    struct TCase {
        uint8_t Enabled;
        bool Pressed;
        uint8_t Checked;
        bool DisabledLooks;
        int32_t Look;
    } cases[] = {
        {1, false, 0, false, box->Unchecked},        {1, false, 1, false, box->CheckedNormal},
        {1, true, 0, false, box->UncheckedPressed},  {1, true, 1, false, box->CheckedPressed},
        {0, true, 0, true, uncheckedDisabled},       {0, false, 1, true, checkedDisabled},
        {0, false, 0, false, box->UncheckedPressed}, {0, false, 1, false, box->CheckedPressed},
    };
    for (const TCase& c : cases) {
        box->Enabled = c.Enabled;
        box->PressTime = c.Pressed ? 500 : -1;
        box->Checked = c.Checked;
        box->UncheckedDisabled = c.DisabledLooks ? uncheckedDisabled : -1;
        box->CheckedDisabled = c.DisabledLooks ? checkedDisabled : -1;
        box->Draw(Scene);
        EXPECT_EQ(Drawn(), (Draws{{c.Look, 0, 0, -1}}))
            << int(c.Enabled) << c.Pressed << int(c.Checked) << c.DisabledLooks;
    }
    EXPECT_EQ(box->Width, 16);
    box->Caption = u"abc";
    box->CaptionGap = 4;
    box->CaptionFont = Font;
    box->Draw(Scene);
    // Drawing also updates the size: look 16, gap 4 and three letters of 10 make 50, and the
    // height becomes that of the taller caption, 20.
    EXPECT_EQ(box->Width, 50);
    EXPECT_EQ(box->Height, 20);
    Drawn();
    // After the last row the box is disabled and checked without a disabled look, so this is the
    // look it needs. The caption is left out along with it.
    box->CheckedPressed = -1;
    box->Draw(Scene);
    EXPECT_EQ(Drawn(), Draws{}) << "a missing look: nothing drawn";
}

TEST_F(TGUIControlsTest, CheckBoxToggles)
{
    TGUI_CheckBox* box = Add(std::make_unique<TGUI_CheckBox>(Render.get()));
    // The box has no looks to take a size from, so the mouse needs this one to hit it.
    box->Width = box->Height = 16;
    // The handler runs after the state has changed, so it reads the new value.
    box->OnClick = [](TGUI_Object* object) {
        Handled.push_back(static_cast<TGUI_CheckBox*>(object)->Checked != 0 ? "checked" : "unchecked");
    };
    Move(100, 100);
    Open();
    Click(5, 5);
    Click(5, 5);
    EXPECT_EQ(Handled, (Strings{"checked", "unchecked"}));
}

// ---------------------------------------------------------------------------
// Edit

class TGUIEditTest : public TGUIControlsTest {
protected:
    void SetUp() override
    {
        TGUIControlsTest::SetUp();
        Edit = Add(std::make_unique<TGUI_Edit>(Render.get()));
        Edit->X = 10;
        Edit->Y = 10;
        Edit->Width = 50;
        Edit->Height = 20;
        // Margins of 5 on both sides leave 40 of the 50 pixels, room for four letters.
        Edit->Margin = 5;
        Edit->SetFont(Font);
        Edit->OnCommit = RecordCommit;
        // A plain object that gives the tests somewhere else to click, at 105,5, to take the focus
        // from the edit.
        Other = Add(std::make_unique<TGUI_Object>(Render.get()));
        Other->X = 100;
        Other->Width = Other->Height = 10;
        Move(200, 200);
        Open();
    }
    // The edit takes the focus on release, hence the full click. The mouse is then moved off so
    // that it does not hover over the edit. On an edit that already has the focus, the press first
    // ends the old input and the release starts a new one.
    void Focus()
    {
        Click(20, 20);
        Move(200, 200);
        ASSERT_TRUE(Edit->HasFocus());
    }
    // The frame between the two messages lets the edit see the key down; as no time passes, the
    // key cannot repeat.
    void Hit(uint8_t key)
    {
        KeyDown(key);
        Frame();
        KeyUp(key);
        Frame();
    }
    TGUI_Edit* Edit = nullptr;
    TGUI_Object* Other = nullptr;
};

TEST_F(TGUIEditTest, AFullEditKeepsWhatFittedAndLetsGo)
{
    Focus();
    EXPECT_EQ(Edit->CaretOn, 1);
    Type(u"abcdef");
    Frame();
    EXPECT_EQ(Edit->Text, u"abcd");
    // Running out of room accepts the text: the saved copy takes the four letters that fitted, the
    // focus goes, and later letters are ignored.
    EXPECT_EQ(Edit->SavedText, u"abcd");
    EXPECT_FALSE(Edit->HasFocus());
    EXPECT_EQ(GUI_Input.FocusedEdit, nullptr);
    EXPECT_EQ(Edit->CaretOn, 0);
    Type(u"x");
    Frame();
    EXPECT_EQ(Edit->Text, u"abcd");
}

// A press removes one character however many frames it lasts; held, the key
// repeats after half a second, about thirty times a second.
TEST_F(TGUIEditTest, BackspaceRemovesACharacterAPressAndRepeatsWhenHeld)
{
    const std::u16string text = u"abcdefghijklmnopqrstuvwxyz";
    // Wide enough for all 26 letters, so the width limit does not interfere.
    Edit->Width = 1000;
    struct TCase {
        int32_t HeldMs;
        size_t Removed;
    } cases[] = {
        {0, 1}, {100, 1}, {250, 1}, {490, 1}, {600, 4}, {1000, 16}, {2000, 26},
    };
    for (const TCase& c : cases) {
        Edit->Text = text;
        Focus();
        HoldKey(VK_BACK, c.HeldMs);
        // Another half second after the release must remove nothing more.
        Frame(500);
        EXPECT_EQ(Edit->Text, text.substr(0, text.size() - c.Removed)) << "held " << c.HeldMs << " ms";
        EXPECT_TRUE(Edit->HasFocus());
    }
    // The same hold in long frames: the repeats that fell due meanwhile.
    Edit->Text = text;
    Focus();
    // Frames come at 250, 500 and 750 ms; the one at 1000 ms already sees the release, so the
    // count ends at 750.
    HoldKey(VK_BACK, 1000, 250);
    EXPECT_EQ(Edit->Text, text.substr(0, text.size() - 9)) << "repeats due at 750 ms: 2 + 250 / 33";
}

TEST_F(TGUIEditTest, EscapeRestoresEnterCommits)
{
    Edit->Text = u"old";
    Focus();
    Type(u"x");
    Frame();
    // Escape brings back the text saved when the edit took the focus and drops what was typed
    // since.
    Hit(VK_ESCAPE);
    EXPECT_EQ(Edit->Text, u"old");
    EXPECT_FALSE(Edit->HasFocus());

    Edit->Text.clear();
    Focus();
    Hit(VK_RETURN);
    EXPECT_TRUE(Edit->HasFocus()) << "Enter on an empty text does nothing";
    EXPECT_EQ(Handled, Strings{});
    Type(u"ab");
    Frame();
    Hit(VK_RETURN);
    EXPECT_EQ(Handled, Strings{"commit nil"});
    EXPECT_EQ(Edit->SavedText, u"ab");
    EXPECT_FALSE(Edit->HasFocus());
}

TEST_F(TGUIEditTest, ClickingAgainRestoresThenRefocuses)
{
    Edit->Text = u"old";
    Focus();
    Type(u"x");
    Frame();
    Move(20, 20);
    Press(20, 20);
    Frame();
    EXPECT_EQ(Edit->Text, u"old") << "the press took the focus away";
    EXPECT_FALSE(Edit->HasFocus());
    Release(20, 20);
    Frame();
    EXPECT_TRUE(Edit->HasFocus());
    EXPECT_EQ(Edit->CaretOn, 1);
    EXPECT_EQ(Edit->SavedText, u"old");

    // A click elsewhere with RestoreOnFocusLoss 0 keeps the typed text.
    Edit->RestoreOnFocusLoss = 0;
    Type(u"y");
    Frame();
    Click(105, 5);
    EXPECT_EQ(Edit->Text, u"oldy");
    EXPECT_EQ(Edit->SavedText, u"oldy");
    EXPECT_FALSE(Edit->HasFocus());
}

TEST_F(TGUIEditTest, CaretPhasesAndDrawing)
{
    Edit->Text = u"ab";
    Focus();
    // The blink counts from the release that gave the focus: visible for the first 500 ms of each
    // second, hidden for the rest. 1700 ms is 700 into its second, so hidden.
    const int32_t released = Edit->ReleaseTime;
    struct TCase {
        int32_t After;
        uint8_t Caret;
    } cases[] = {{0, 1}, {499, 1}, {500, 0}, {999, 0}, {1000, 1}, {1700, 0}};
    for (const TCase& c : cases) {
        Now = released + c.After;
        Frame();
        EXPECT_EQ(Edit->CaretOn, c.Caret) << c.After;
    }
    // Back to the start of the blink, so that the caret is visible in the draws that follow.
    Now = released;
    Frame();
    Drawn();
    Edit->Draw(Scene);
    // Left at X + Margin, the caret printed after the text.
    EXPECT_EQ(Drawn(), (Draws{{Edit->TextSprite, 15, 10, -1}}));
    // Two letters and the caret, one quad each.
    EXPECT_EQ(Render->Sprite_Get(Edit->TextSprite)->QuadCount(), 3);
    Edit->Align = 2;
    Edit->Draw(Scene);
    // 10 + (50 - 20) / 2 = 25; counting the caret as a third glyph would give 20.
    EXPECT_EQ(Drawn(), (Draws{{Edit->TextSprite, 25, 10, -1}})) << "centred without the caret";
    Edit->SetFont(42);
    Edit->Draw(Scene);
    EXPECT_EQ(Drawn(), Draws{});
}

// A screen that hands the edit the keyboard (a hero chosen, a save row
// named) restarts the caret from that moment, whether the edit was never
// clicked or was clicked long enough ago that the old click's phase would
// keep the caret hidden.
TEST_F(TGUIEditTest, FocusHandedOverByAScreenBlinksFromThen)
{
    Edit->Text = u"ab";
    for (const bool clickedBefore : {false, true}) {
        SCOPED_TRACE(clickedBefore ? "clicked before" : "never clicked");
        if (clickedBefore) {
            Focus();
            Click(105, 5); // elsewhere: the focus goes
            ASSERT_FALSE(Edit->HasFocus());
            // 700 ms after the old click falls into the hidden half of its blink, so the caret
            // shows at once only if taking the focus restarts the count.
            Now = Edit->ReleaseTime + 700;
        }
        Frame();
        Edit->TakeFocus();
        ASSERT_TRUE(Edit->HasFocus());
        const int32_t given = Now;
        struct TCase {
            int32_t After;
            uint8_t Caret;
        } cases[] = {{0, 1}, {499, 1}, {500, 0}, {1000, 1}};
        for (const TCase& c : cases) {
            Now = given + c.After;
            Frame();
            EXPECT_EQ(Edit->CaretOn, c.Caret) << c.After;
        }
        // Takes the focus away again, so the next pass starts with an edit that has to be given
        // it.
        Click(105, 5);
        Now += 1;
    }
}

// ---------------------------------------------------------------------------
// Scroll bar

class TGUIScrollBarTest : public TGUIControlsTest {
protected:
    void SetUp() override
    {
        TGUIControlsTest::SetUp();
        Bar = Add(std::make_unique<TGUI_ScrollBar>(Render.get()));
        Bar->Width = 10;
        Bar->Height = 100;
        Bar->ArrowSize = 10;
        Bar->SliderWidth = 10;
        Bar->SliderHeight = 20; // travel 60
        Bar->ArrowANormal = Look(10, 10);
        Bar->ArrowAPressed = Look(10, 10);
        Bar->ArrowAHover = Look(10, 10);
        Bar->ArrowBNormal = Look(10, 10);
        Bar->ArrowBPressed = Look(10, 10);
        Bar->ArrowBHover = Look(10, 10);
        Bar->SliderNormal = Look(10, 20);
        Bar->SliderHover = Look(10, 20);
        Move(200, 200);
        Open();
    }
    TGUI_ScrollBar* Bar = nullptr;
};

TEST_F(TGUIScrollBarTest, ArrowStepsWhenNotContinuous)
{
    // In this mode a press on an arrow moves the position by one step of 0.1, cut off at 0 and 1:
    // from 0.05 it goes to 0, from 0.95 to 1. Arrow A covers the first 10 pixels, arrow B the last
    // 10, and its far edge at 100 still counts.
    Bar->Continuous = 0;
    struct TCase {
        float From;
        int32_t Y;
        float To;
    } cases[] = {{0.5f, 5, 0.4f}, {0.05f, 5, 0.0f}, {0.5f, 95, 0.6f}, {0.95f, 100, 1.0f}, {0.5f, 50, 0.5f}};
    for (const TCase& c : cases) {
        Bar->Position = c.From;
        Move(5, c.Y);
        Press(5, c.Y);
        Frame();
        if (c.Y != 50) {
            EXPECT_FLOAT_EQ(Bar->Position, c.To) << c.From << " at " << c.Y;
        }
        Release(5, c.Y);
        Frame();
    }
}

TEST_F(TGUIScrollBarTest, HoldingArrowBScrollsContinuously)
{
    Bar->Position = 0.2f;
    Move(5, 95);
    Frame();
    EXPECT_EQ(Bar->ArrowB, Bar->ArrowBHover);
    Press(5, 95);
    // The frame that handles the press starts the scrolling but moves nothing, however long it
    // lasted. After that the position follows the time passed at one full range a second: 250 ms
    // add 0.25.
    Frame(1000);
    EXPECT_EQ(Bar->Mode, 2);
    EXPECT_EQ(Bar->ArrowB, Bar->ArrowBPressed);
    Frame(250);
    EXPECT_NEAR(Bar->Position, 0.45f, 1e-6);
    Frame(250);
    EXPECT_NEAR(Bar->Position, 0.7f, 1e-6);
    EXPECT_EQ(Bar->ChangeTime, Now);
    Frame(1000);
    EXPECT_FLOAT_EQ(Bar->Position, 1.0f) << "clamped";
    Release(5, 95);
    Frame();
    EXPECT_EQ(Bar->Mode, 0);
    Move(200, 200);
    Frame();
    EXPECT_EQ(Bar->ArrowB, Bar->ArrowBNormal);
}

TEST_F(TGUIScrollBarTest, DraggingPutsTheSliderCentreUnderTheMouse)
{
    // The position is (Y - 20) / 60, with 10 for the arrow and 10 for half the slider taken off:
    // 25 gives 5 / 60 and 80 gives 1. The point 99 lies on arrow B, where the position stays at
    // the 1.0 left by the row before.
    struct TCase {
        int32_t Y;
        float Position;
    } cases[] = {{50, 0.5f}, {20, 0.0f}, {25, 5.0f / 60}, {80, 1.0f}, {99, 1.0f}};
    for (const TCase& c : cases) {
        Move(5, c.Y);
        Press(5, c.Y);
        Frame();
        EXPECT_FLOAT_EQ(Bar->Position, c.Position) << c.Y;
        Release(5, c.Y);
        Frame();
    }
    // Slider looks: hover over the slider, normal elsewhere in the track.
    Bar->Position = 0.5f; // slider 40..60
    Move(5, 45);
    Frame();
    EXPECT_EQ(Bar->Slider, Bar->SliderHover);
    Move(5, 70);
    Frame();
    EXPECT_EQ(Bar->Slider, Bar->SliderNormal);
    Drawn();
    Bar->Draw(Scene);
    // Arrow B starts at 100 - 10 = 90 and the slider at 10 + 0.5 * 60 = 40; the slider comes last
    // and so lies on top.
    EXPECT_EQ(Drawn(),
              (Draws{{Bar->ArrowANormal, 0, 0, -1}, {Bar->ArrowBNormal, 0, 90, -1}, {Bar->SliderNormal, 0, 40, -1}}));
}

TEST_F(TGUIScrollBarTest, NoTravelDragsToZero)
{
    // With a travel of 0 the drag has nothing to divide by, so the position becomes 0 rather than
    // NaN.
    Bar->Height = 40; // arrows 20, slider 20: no travel
    Bar->Position = 0.3f;
    Move(5, 20);
    Press(5, 20);
    Frame();
    EXPECT_EQ(Bar->Position, 0.0f);
    // The travel is now -10. The mouse button is still down, so the next frame goes through the
    // drag again with it.
    Bar->Height = 30; // less than nothing
    Frame();
    EXPECT_EQ(Bar->Position, 0.0f);
    EXPECT_FALSE(std::isnan(Bar->Position));
}

TEST_F(TGUIScrollBarTest, PositionClampAndHorizontalDrawing)
{
    struct TCase {
        float Value, Position;
    } cases[] = {{0.25f, 0.25f}, {-0.5f, 0}, {1.5f, 1}, {NAN, 0}, {INFINITY, 1}, {-INFINITY, 0}};
    for (const TCase& c : cases) {
        Bar->SetPosition(c.Value);
        EXPECT_EQ(Bar->Position, c.Position) << c.Value;
    }
    Bar->Orientation = 1;
    Bar->X = 100;
    Bar->Y = 50;
    Bar->Width = 100;
    Bar->Height = 14;
    Bar->SliderWidth = 20;
    Bar->SliderHeight = 10;
    Bar->Position = 0.25f; // 15 of 60
    Bar->Sprite = Look(100, 14);
    Bar->Draw(Scene);
    // Along the bar the slider starts at 100 + 10 + 15 = 125 and arrow B at 200 - 10 = 190. Across
    // it, parts 10 high are centred in 14, which puts them 2 below Y. The bar's own sprite comes
    // first, behind the rest.
    EXPECT_EQ(Drawn(), (Draws{{Bar->Sprite, 100, 50, -1},
                              {Bar->ArrowANormal, 100, 52, -1},
                              {Bar->ArrowBNormal, 190, 52, -1},
                              {Bar->SliderNormal, 125, 52, -1}}));
    Bar->Enabled = 0;
    Bar->Draw(Scene);
    EXPECT_EQ(Drawn().size(), 3u) << "no slider while disabled";
    // The normal slider look is required even while the slider is not shown: without it the
    // background and the arrows are left out too.
    Bar->SliderNormal = -1;
    Bar->Draw(Scene);
    EXPECT_EQ(Drawn(), Draws{});
}

} // namespace
