// The toolkit's driver and its windows, driven by synthetic messages and
// frame steps run by hand on the recording device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/QX9_System.h"
#include "engine/QX9_System_Window.h"
#include "platform/os/OS.h"
#include "tests/render/GUITestSupport.h"

// Checks the GUI toolkit from its input state up to a running program. Most tests push synthetic
// messages into shared global tables for mouse, keys and open windows, run single frame steps by
// hand, and compare what the window handlers logged and the recording objects saw, in order.
// Window states are posted from inside a handler, since those posted elsewhere are dropped. Later
// tests create a main window and let the message loop run, with hooks that feed input and end the
// loop. The last part starts this same program again under a virtual X server, where a table of
// steps is worked through frame by frame and the parent reads the printed output.
extern char** environ;

namespace {

using TGUIDriverTest = TGUITest;

// A window with recording objects, opened as the first window.
struct TObjectWindow {
    TGUI_Window* Window = nullptr;
    std::vector<std::unique_ptr<TRecordingObject>> Objects;
};

// Opens one window filled with objects that write to a single Events list, so the order of events
// between different objects can be compared too. The objects' order in the window is the order of
// the Add calls, and that order decides which one gets the mouse where they overlap.
class TGUIDispatchTest : public TGUITest {
protected:
    TRecordingObject* Add(const std::string& name, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        // The window holds plain pointers, so the objects are owned here. Each one is allocated by
        // itself, which keeps the returned pointer valid when the vector grows.
        Objects.push_back(std::make_unique<TRecordingObject>(Render.get(), Events, name, x, y, width, height));
        Main->Objects.push_back(Objects.back().get());
        return Objects.back().get();
    }
    void Open()
    {
        OpenFirst(Main);
        // This first step can already produce events, such as an enter for an object under the
        // resting mouse. They are cleared so that a test sees only what it causes.
        Frame();
        Events.clear();
    }
    void SetUp() override
    {
        TGUITest::SetUp();
        Main = NewWindow("main");
        Events.clear();
    }
    TGUI_Window* Main = nullptr;
    std::vector<std::unique_ptr<TRecordingObject>> Objects;
    std::vector<std::string> Events;
};

using Strings = std::vector<std::string>;

TEST_F(TGUIDispatchTest, PressOverNothingThenMoveOntoAnObjectAndRelease)
{
    TRecordingObject* button = Add("button", 10, 10, 20, 20);
    Open();
    Move(0, 0);
    Press(0, 0);
    Frame();
    EXPECT_EQ(Events, Strings{});
    Move(15, 15);
    Frame(10);
    // The press is a level: the object gets it when the mouse arrives.
    EXPECT_EQ(Events, (Strings{"button MouseEnter", "button MouseDown"}));
    // The test clock stands at 1000 and a Frame() without an argument does not advance it, so
    // after Frame(10) the press and the enter are both stamped 1010.
    EXPECT_EQ(button->PressTime, 1010);
    EXPECT_EQ(button->EnterTime, 1010);
    Release(15, 15);
    Frame(10);
    EXPECT_EQ(Events, (Strings{"button MouseEnter", "button MouseDown", "button MouseUp"}));
    EXPECT_EQ(button->ReleaseTime, 1020);
    // A time of -1 means that the button is not held. PressedLeft is an index into the window's
    // objects, and there too -1 stands for none.
    EXPECT_EQ(button->PressTime, -1);
    EXPECT_EQ(Main->PressedLeft, -1);
    EXPECT_GT(button->Over, 0);
}

// The object that took the press stays in LeftObject until the release, apart from HoveredObject,
// which follows the mouse. That is why the MouseUp comes even after the MouseLeave.
TEST_F(TGUIDispatchTest, ReleaseAfterLeavingStillGoesToThePressedObject)
{
    TRecordingObject* button = Add("button", 10, 10, 20, 20);
    button->Tag = 42;
    Open();
    Move(15, 15);
    Frame();
    EXPECT_EQ(Processor->HoveredObject, button);
    EXPECT_EQ(Processor->HoveredTag, 42);
    Press(15, 15);
    Frame();
    Move(100, 100);
    Frame(5);
    EXPECT_EQ(Processor->LeftObject, button);
    EXPECT_EQ(Processor->HoveredObject, nullptr);
    EXPECT_EQ(Processor->HoveredTag, 42) << "kept after leaving";
    EXPECT_EQ(button->LeaveTime, 1005);
    EXPECT_EQ(button->EnterTime, -1);
    Release(100, 100);
    Frame();
    EXPECT_EQ(Events, (Strings{"button MouseEnter", "button MouseDown", "button MouseLeave", "button MouseUp"}));
}

TEST_F(TGUIDispatchTest, RightButtonPressAndRelease)
{
    Add("button", 10, 10, 20, 20);
    Open();
    // No separate move is sent: the button messages carry the position themselves. The press at
    // 12,12 therefore brings the enter with it, and the release at 60,60 brings the leave before
    // the button-up.
    Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(12, 12));
    Frame();
    Send(WM_RBUTTONUP, 0, MakeLParam(60, 60));
    Frame();
    EXPECT_EQ(Events,
              (Strings{"button MouseEnter", "button RightMouseDown", "button MouseLeave", "button RightMouseUp"}));
}

TEST_F(TGUIDispatchTest, HitTestEdgesOverlapAndVisibility)
{
    TRecordingObject* first = Add("first", 10, 10, 20, 20);
    TRecordingObject* second = Add("second", 20, 20, 20, 20);
    // Both edges count as inside. The first object starts at 10 and is 20 wide, so it covers 10 to
    // 30 and misses 31; the second covers 20 to 40 and misses 41. The point 30,30 lies in both.
    struct TCase {
        int32_t X, Y;
        bool First, Second;
    } cases[] = {
        {10, 10, true, false}, {30, 30, true, true},  {31, 30, false, true},  {9, 15, false, false},
        {25, 25, true, true},  {40, 40, false, true}, {41, 40, false, false},
    };
    for (const TCase& c : cases) {
        // The hit test reads the stored mouse position, so a move is enough and no frame step is
        // needed here.
        Move(c.X, c.Y);
        EXPECT_EQ(GUI_HitTest(first), c.First) << c.X << "," << c.Y;
        EXPECT_EQ(GUI_HitTest(second), c.Second) << c.X << "," << c.Y;
    }
    EXPECT_FALSE(GUI_HitTest(nullptr));

    // Overlap: the earlier object takes the events; an invisible but enabled
    // object still catches the mouse, a disabled one lets it through.
    Open();
    Move(25, 25);
    first->Visible = 0;
    Frame();
    EXPECT_EQ(Events, Strings{"first MouseEnter"});
    // The mouse does not move here. The next step finds that the hovered object can no longer be
    // hit, sends its leave and then gives the enter to the object below, all in that one step.
    first->Enabled = 0;
    Frame();
    EXPECT_EQ(Events, (Strings{"first MouseEnter", "first MouseLeave", "second MouseEnter"}));
}

TEST_F(TGUIDispatchTest, MouseInVirtualPixels)
{
    // Halves round to the even number: 3 x 1.5 = 4.5 gives 4, while 5 x 1.5 = 7.5 gives 8, and 2.5
    // and 3.5 give 2 and 4. The last case shows that a coordinate is read as unsigned, since 65535
    // does not turn into -1.
    struct TCase {
        float Scale;
        int32_t Client, Virtual;
    } cases[] = {{1.0f, 7, 7}, {1.5f, 3, 4}, {1.5f, 5, 8}, {0.5f, 5, 2}, {0.5f, 7, 4}, {1.0f, 65535, 65535}};
    for (const TCase& c : cases) {
        GUI_Input.ScaleX = GUI_Input.ScaleY = c.Scale;
        Move(c.Client, c.Client);
        EXPECT_EQ(GUI_Input.ClientX, c.Client);
        EXPECT_EQ(GUI_Input.VirtualX, c.Virtual) << c.Scale << " x " << c.Client;
        EXPECT_EQ(GUI_Input.VirtualY, c.Virtual);
    }
    // The scales are global and would distort the positions below, so they go back to 1 first.
    GUI_Input.ScaleX = GUI_Input.ScaleY = 1;
    Add("a", 0, 0, 5, 5);
    Open();
    Move(3, 4);
    Frame();
    Move(10, 1);
    Frame();
    // The deltas are measured from one frame step to the next: 10 - 3 = 7 and 1 - 4 = -3.
    EXPECT_EQ(GUI_Input.DeltaX, 7);
    EXPECT_EQ(GUI_Input.DeltaY, -3);
    EXPECT_EQ(GUI_Input.LastX, 10);
}

// A key that is down when a window opens belongs to whatever was there before. It is marked as
// swallowed, and the new window sees neither its repeats nor its release.
TEST_F(TGUIDriverTest, KeysHeldWhileAWindowOpensAreSwallowed)
{
    KeyDown('A');
    KeyDown(VK_SHIFT);
    Press(0, 0);
    TGUI_Window* window = NewWindow("w");
    OpenFirst(window);
    EXPECT_EQ(GUI_Keys['A'].Down, 0);
    EXPECT_EQ(GUI_Keys['A'].Swallowed, 1);
    EXPECT_EQ(GUI_Keys[GUI_KEY_LBUTTON].Swallowed, 1);
    KeyDown('A'); // a repeat
    EXPECT_EQ(GUI_Keys['A'].Down, 0);
    // The release of a swallowed key only ends the swallowing. It is not reported as Released, so
    // the window cannot take it for the end of a press it never saw.
    KeyUp('A');
    EXPECT_EQ(GUI_Keys['A'].Released, 0);
    EXPECT_EQ(GUI_Keys['A'].Swallowed, 0);
    // The mouse buttons don't look at the swallowed byte.
    Release(0, 0);
    EXPECT_EQ(GUI_Keys[GUI_KEY_LBUTTON].Released, 1);
    Frame();
    // For the mouse button it is the frame step that clears both bytes, not the release message.
    EXPECT_EQ(GUI_Keys[GUI_KEY_LBUTTON].Released, 0);
    EXPECT_EQ(GUI_Keys[GUI_KEY_LBUTTON].Swallowed, 0);
    // A fresh press of the key counts again. Its release waits for the step
    // that sees the press, and shows in the step after it.
    KeyDown('A');
    EXPECT_EQ(GUI_Keys['A'].Down, 1);
    KeyUp('A');
    EXPECT_EQ(GUI_Keys['A'].Down, 1);
    EXPECT_EQ(GUI_Keys['A'].Released, 0);
    Frame();
    EXPECT_EQ(GUI_Keys['A'].Down, 0);
    EXPECT_EQ(GUI_Keys['A'].Released, 1);
    Frame();
    EXPECT_EQ(GUI_Keys['A'].Released, 0);
    EXPECT_EQ(GUI_Keys['A'].Down, 0);
}

TEST_F(TGUIDriverTest, SystemKeysNeverReachTheKeyTable)
{
    EXPECT_NE(Send(WM_SYSKEYDOWN, VK_MENU, 1 | KF_ALTDOWN_BIT), 1);
    Send(WM_SYSKEYDOWN, 'X', 1 | KF_ALTDOWN_BIT);
    Send(WM_SYSCHAR, 'x', 1 | KF_ALTDOWN_BIT);
    Send(WM_SYSKEYUP, 'X', 1 | KF_ALTDOWN_BIT | KF_UP_BIT);
    // F10 arrives as a system key even without Alt, so it is tested apart from the Alt
    // combinations.
    Send(WM_SYSKEYDOWN, VK_F10, 1);
    Send(WM_SYSKEYUP, VK_F10, 1 | KF_UP_BIT);
    for (int32_t key = 0; key < GUI_KEY_COUNT; key++) {
        EXPECT_EQ(GUI_Keys[static_cast<size_t>(key)].Down, 0) << key;
        EXPECT_EQ(GUI_Keys[static_cast<size_t>(key)].Released, 0) << key;
    }
    EXPECT_TRUE(GUI_Input.TypedText.empty());
    // Key codes beyond the table are ignored, not written past it.
    EXPECT_EQ(Send(WM_KEYDOWN, 300, 1), 0);
    // Answering 0 to this command, instead of passing it on, keeps the screen saver from starting.
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
}

TEST_F(TGUIDriverTest, TypedTextAndWheel)
{
    Type(u"a\bb\tЖ");
    Send(WM_CHAR, 13, 1);
    EXPECT_EQ(GUI_Input.TypedText, u"abЖ") << "control characters are dropped";
    // Wheel turns add up until a frame step uses them: 120 - 360 = -240. The amount is signed, so
    // opposite turns cancel out.
    Send(WM_MOUSEWHEEL, MakeWParam(0, 120), 0);
    Send(WM_MOUSEWHEEL, MakeWParam(0, -360), 0);
    EXPECT_EQ(GUI_Input.Wheel, -240);
    Frame();
    EXPECT_TRUE(GUI_Input.TypedText.empty());
    EXPECT_EQ(GUI_Input.Wheel, 0);
}

int32_t PreFrames = 0;
void CountPreFrame()
{
    PreFrames++;
}

TEST_F(TGUIDispatchTest, UnusableDeviceSkipsTheWholeStep)
{
    Add("button", 10, 10, 20, 20);
    Open();
    Processor->PreFrameHook = CountPreFrame;
    PreFrames = 0;
    Log.clear();
    Device.CooperativeAnswers = {D3DERR_DEVICELOST, D3DERR_DEVICELOST};
    // The order of this input matters. The text xy and the first wheel turn come before the click
    // and count at once; the release must wait until some step has seen the press, and everything
    // sent after it queues behind it.
    Type(u"xy");
    Send(WM_MOUSEWHEEL, MakeWParam(0, 120), 0);
    Move(15, 15);
    Press(15, 15);
    Release(15, 15);
    Frame();
    EXPECT_EQ(PreFrames, 0);
    EXPECT_EQ(Events, Strings{});
    EXPECT_EQ(Log, Strings{});
    Type(u"z");
    Send(WM_MOUSEWHEEL, MakeWParam(0, 120), 0);
    // The release (and what came after it) waits for a step that sees the
    // press.
    EXPECT_EQ(GUI_Input.TypedText, u"xy");
    // This is 120 and not 240 because the second turn is still waiting behind the release.
    EXPECT_EQ(GUI_Input.Wheel, 120);
    EXPECT_EQ(GUI_Keys[GUI_KEY_LBUTTON].Down, 1);
    EXPECT_EQ(GUI_Keys[GUI_KEY_LBUTTON].Released, 0);

    // The device comes back after its reset: the step runs with everything
    // that piled up, the click's release comes in the step after it, and
    // what was typed after the click in the one after that.
    Device.CooperativeAnswers = {D3DERR_DEVICENOTRESET};
    Frame();
    EXPECT_EQ(PreFrames, 1);
    EXPECT_EQ(Events, (Strings{"button MouseEnter", "button MouseDown"}));
    EXPECT_EQ(Log, Strings{"main ACTIVE"});
    EXPECT_TRUE(GUI_Input.TypedText.empty());
    EXPECT_EQ(GUI_Input.Wheel, 0);
    // This step delivers the release, and only then can the z and the second wheel turn that
    // waited behind it come in.
    Frame();
    EXPECT_EQ(Events, (Strings{"button MouseEnter", "button MouseDown", "button MouseUp"}));
    EXPECT_EQ(GUI_Input.TypedText, u"z");
    EXPECT_EQ(GUI_Input.Wheel, 120);
    Frame();
    EXPECT_TRUE(GUI_Input.TypedText.empty());
    EXPECT_EQ(GUI_Input.Wheel, 0);
}

TGUI_Window* PostedFromHook = nullptr;
// A frame hook takes no arguments, so the window to open is handed over in a global.
void PostOpenFromHook()
{
    PostedFromHook->PostState(GUI_STATE_OPEN);
}

// Only states posted while the window handlers run are acted on. Those from the hook after the
// step, from the hook before it and from between two steps are gone by the time the handlers run.
TEST_F(TGUIDriverTest, StatesPostedFromHandlersActInTheSameStepFromHooksNever)
{
    TGUI_Window* first = NewWindow("first");
    TGUI_Window* second = NewWindow("second");
    OpenFirst(first);
    Log.clear();

    PostedFromHook = second;
    Processor->PostFrameHook = PostOpenFromHook;
    Frame();
    // Each hook is taken out before the next one is tried, so a window that opened would point to
    // one particular way of posting.
    Processor->PostFrameHook = GUI_EmptyHook;
    Processor->PreFrameHook = PostOpenFromHook;
    Frame();
    Processor->PreFrameHook = GUI_EmptyHook;
    second->PostState(GUI_STATE_OPEN); // between steps
    Frame();
    EXPECT_EQ(Log, (Strings{"first ACTIVE", "first ACTIVE", "first ACTIVE"}));
    EXPECT_EQ(second->Shown, 0);

    Log.clear();
    // The entries are carried out in the order posted, after the handlers have run. A number other
    // than the named states is passed to the window's handler as it is and stays in State.
    PostFromHandler = {{second, GUI_STATE_OPEN}, {second, 7}};
    Frame();
    EXPECT_EQ(Log, (Strings{"first ACTIVE", "second OPEN", "second 7"}));
    EXPECT_EQ(second->State, 7);
    EXPECT_EQ(first->State, GUI_STATE_INACTIVE);
}

TEST_F(TGUIDriverTest, CursorSprite)
{
    // Without a cursor sprite nothing changes.
    Processor->ShowSystemCursor(false);
    EXPECT_EQ(GUI_Input.SpriteCursor, 0);
    EXPECT_EQ(GUI_Input.SystemCursorHidden, 0);

    const int32_t sprite = Look(8, 8);
    Processor->Windowed = 0;
    Processor->SetCursorSprite(sprite);
    EXPECT_EQ(Render->CursorSprite, sprite);
    // The renderer is given the addresses of the input fields, so the sprite follows the mouse
    // without further calls. Its visibility flag is the one that says the system cursor is hidden,
    // so one of the two cursors shows at a time.
    EXPECT_EQ(Render->CursorX, &GUI_Input.VirtualX);
    EXPECT_EQ(Render->CursorVisible, &GUI_Input.SystemCursorHidden);
    EXPECT_EQ(GUI_Input.SystemCursorHidden, 1);
    // ShowCursor returns its counter after the change. Hiding once and adding 1 gives the value
    // from before, and the call that follows restores it. With a counter of 0 the first call
    // returns -1, so 0 is kept.
    const int counter = ShowCursor(false) + 1;
    ShowCursor(true);
    Processor->ShowSystemCursor(true);
    EXPECT_EQ(GUI_Input.SpriteCursor, 0);
    EXPECT_EQ(GUI_Input.SystemCursorHidden, 0);
    // The check changes the counter as well: the toolkit has raised it by one, and this call takes
    // it back down to the stored value. The check at the end works the same way in the other
    // direction.
    EXPECT_EQ(ShowCursor(false), counter) << "shown once more";
    Processor->ShowSystemCursor(false);
    EXPECT_EQ(GUI_Input.SpriteCursor, 1);
    EXPECT_EQ(GUI_Input.SystemCursorHidden, 1);
    EXPECT_EQ(ShowCursor(true), counter);
}

TEST_F(TGUIDriverTest, ActivationPausesTheClock)
{
    // The pause state of the clock is global, so the test starts with it running, and resumes it
    // at the end for the tests that follow.
    ResumeTimer();
    struct TCase {
        UINT Message;
        WPARAM WParam;
        bool Active;
    } cases[] = {
        {WM_KILLFOCUS, 0, false},          {WM_SETFOCUS, 0, true}, {WM_ACTIVATE, WA_INACTIVE, false},
        {WM_ACTIVATE, 0x10001, false},     {WM_ACTIVATE, 2, true}, {WM_ACTIVATE, 0x10000, true},
        {WM_ACTIVATE, WA_INACTIVE, false}, {WM_ACTIVATE, 1, true},
    };
    // Every case starts from the state the one before it left. With a nonzero high word the state
    // does not change: 0x10001 comes after a deactivation and stays inactive, 0x10000 comes after
    // an activation and stays active.
    for (const TCase& c : cases) {
        Send(c.Message, c.WParam, 0);
        EXPECT_EQ(LoopActive, c.Active) << c.Message << " " << c.WParam;
        EXPECT_EQ(LoopInactive, !c.Active);
        EXPECT_EQ(ClockPaused, !c.Active);
    }
    ResumeTimer();
}

// ---------------------------------------------------------------------------
// The state machine

TEST_F(TGUIDriverTest, AWindowAboveAnotherAndBack)
{
    TGUI_Window* a = NewWindow("A");
    TGUI_Window* b = NewWindow("B");
    OpenFirst(a);
    EXPECT_EQ(Processor->ActiveWindow, a);
    EXPECT_EQ(a->Owner, nullptr);
    Log.clear();
    PostFromHandler = {{b, GUI_STATE_OPEN}};
    Frame();
    // Opening the second window takes the active role from the first at once, but the first
    // window's handler hears of it only in the next step, as the log below shows.
    EXPECT_EQ(a->State, GUI_STATE_INACTIVE);
    EXPECT_EQ(b->Owner, a);
    EXPECT_EQ(Processor->ActiveWindow, b);
    Frame();
    PostFromHandler = {{b, GUI_STATE_CLOSE}};
    Frame();
    // Closing B gives A the active role within the step.
    EXPECT_EQ(a->State, GUI_STATE_ACTIVE);
    EXPECT_EQ(b->State, GUI_STATE_CLOSED);
    EXPECT_EQ(Processor->ActiveWindow, a);
    Frame();
    // Handlers run from the oldest open window to the newest, and posted states are carried out
    // after all of them. So in the third step B still gets its ACTIVE before its CLOSE, and A gets
    // ACTIVE again only in the fourth.
    EXPECT_EQ(Log, (Strings{"A ACTIVE", "B OPEN", "A INACTIVE", "B ACTIVE", "A INACTIVE", "B ACTIVE", "B CLOSE",
                            "A ACTIVE"}));
    EXPECT_EQ(GUI_OpenWindows, std::vector<TGUI_Window*>{a});
}

TEST_F(TGUIDriverTest, CloseSelfAndOpenNextInOneFrame)
{
    TGUI_Window* root = NewWindow("root");
    TGUI_Window* screen = NewWindow("screen");
    TGUI_Window* next = NewWindow("next");
    OpenFirst(root);
    PostFromHandler = {{screen, GUI_STATE_OPEN}};
    Frame();
    Log.clear();
    // The close comes first on purpose. It hands the active role back to root, and a window's
    // owner is whichever window is active when it is shown.
    PostFromHandler = {{screen, GUI_STATE_CLOSE}, {next, GUI_STATE_OPEN}};
    Frame();
    EXPECT_EQ(Log, (Strings{"root INACTIVE", "screen ACTIVE", "screen CLOSE", "next OPEN"}));
    // The window active when next was shown: root, given back by the close.
    EXPECT_EQ(next->Owner, root);
    EXPECT_EQ(root->State, GUI_STATE_INACTIVE);
    EXPECT_EQ(Processor->ActiveWindow, next);
}

// A window normally hands the active role back to its owner when it closes. Here the owner closes
// first and is forgotten, so there is nobody to hand the role to, and ActiveWindow goes on
// pointing at a closed window.
TEST_F(TGUIDispatchTest, OwnerClosedFirstLeavesNoWindowTakingInput)
{
    Add("button", 0, 0, 50, 50);
    Open();
    TGUI_Window* top = NewWindow("top");
    PostFromHandler = {{top, GUI_STATE_OPEN}};
    Frame();
    PostFromHandler = {{Main, GUI_STATE_CLOSE}};
    Frame();
    EXPECT_EQ(Processor->ActiveWindow, top);
    PostFromHandler = {{top, GUI_STATE_CLOSE}};
    Frame();
    EXPECT_EQ(Processor->ActiveWindow, top) << "the hidden window keeps the role";
    EXPECT_EQ(top->Owner, nullptr);
    EXPECT_EQ(Main->State, GUI_STATE_CLOSED);
    Events.clear();
    // The point lies on the first window's button, but that window is closed, so the press must
    // not reach it.
    Move(10, 10);
    Press(10, 10);
    Frame();
    EXPECT_EQ(Events, Strings{});
}

TEST_F(TGUIDriverTest, ShowingAListedWindowListsItTwice)
{
    TGUI_Window* a = NewWindow("A");
    OpenFirst(a);
    Log.clear();
    PostFromHandler = {{a, GUI_STATE_OPEN}};
    Frame();
    Frame();
    // The first step logs ACTIVE and then OPEN. From then on the window is in the list twice, so
    // its handler runs twice in the second step, and one Hide takes out a single entry.
    EXPECT_EQ(Log, (Strings{"A ACTIVE", "A OPEN", "A ACTIVE", "A ACTIVE"}));
    EXPECT_EQ(GUI_OpenWindows.size(), 2u);
    a->Hide();
    EXPECT_EQ(GUI_OpenWindows.size(), 1u);
}

// The active role, the list of open windows and other windows' Owner fields all hold plain
// pointers to a window, and destroying it has to clear each of them. The windows destroyed here
// are the ones created with false, and they are not read afterwards.
TEST_F(TGUIDriverTest, DestroyLeavesNothingPointingAtTheWindow)
{
    TGUI_Window* root = NewWindow("root");
    TGUI_Window* doomed = NewWindow("doomed", false);
    OpenFirst(root);
    PostFromHandler = {{doomed, GUI_STATE_OPEN}};
    Frame();
    Log.clear();
    // An entry for the window after its destruction is skipped.
    PostFromHandler = {{doomed, GUI_STATE_DESTROY}, {doomed, 5}, {doomed, GUI_STATE_CLOSE}};
    Frame();
    EXPECT_EQ(Log, (Strings{"root INACTIVE", "doomed ACTIVE", "doomed DESTROY"}));
    EXPECT_EQ(Processor->ActiveWindow, root);
    EXPECT_EQ(root->State, GUI_STATE_ACTIVE);
    EXPECT_EQ(GUI_OpenWindows, std::vector<TGUI_Window*>{root});

    // A window above a destroyed one forgets its owner.
    TGUI_Window* top = NewWindow("top", false);
    PostFromHandler = {{top, GUI_STATE_OPEN}};
    Frame();
    TGUI_Window* above = NewWindow("above");
    PostFromHandler = {{above, GUI_STATE_OPEN}};
    Frame();
    EXPECT_EQ(above->Owner, top);
    PostFromHandler = {{top, GUI_STATE_DESTROY}};
    Frame();
    EXPECT_EQ(above->Owner, nullptr);
    EXPECT_EQ(Processor->ActiveWindow, above);

    // The hidden window that kept the active role (its owner closed first),
    // destroyed: no window is active any more.
    TGUI_Window* last = NewWindow("last", false);
    PostFromHandler = {{last, GUI_STATE_OPEN}};
    Frame();
    // Closing from the bottom up means each window loses its owner before its own turn comes. The
    // last one then has no owner to return the active role to and keeps it while closed.
    PostFromHandler = {{root, GUI_STATE_CLOSE}, {above, GUI_STATE_CLOSE}, {last, GUI_STATE_CLOSE}};
    Frame();
    EXPECT_EQ(Processor->ActiveWindow, last);
    EXPECT_TRUE(GUI_OpenWindows.empty());
    // Called directly, outside any frame step, so the active pointer must be cleared by the
    // destruction itself and not by the handling of posted states.
    last->Destroy();
    EXPECT_EQ(Processor->ActiveWindow, nullptr);
}

// A window remembers its pressed and hovered objects by index, so each reordering has to shift
// those indexes along with the objects. Otherwise the release would go to whatever object had
// moved into the old place.
TEST_F(TGUIDispatchTest, MovingObjectsKeepsPressAndHoverOnTheSameObjects)
{
    TRecordingObject* a = Add("a", 0, 0, 10, 10);
    TRecordingObject* b = Add("b", 20, 0, 10, 10);
    TRecordingObject* c = Add("c", 40, 0, 10, 10);
    Open();
    Move(25, 5);
    Press(25, 5);
    Frame();
    ASSERT_EQ(Main->PressedLeft, 1);
    Main->MoveObjectFirst(b);
    EXPECT_EQ(Main->Objects, (std::vector<TGUI_Object*>{b, a, c}));
    EXPECT_EQ(Main->PressedLeft, 0);
    EXPECT_EQ(Main->Hovered, 0);
    EXPECT_EQ(Main->PrevHovered, 0);
    Main->MoveObjectLast(a);
    EXPECT_EQ(Main->Objects, (std::vector<TGUI_Object*>{b, c, a}));
    EXPECT_EQ(Main->PressedLeft, 0);
    // The object b goes from index 0 to the end of three, so the press moves to 2.
    Main->MoveObjectLast(b);
    EXPECT_EQ(Main->Objects, (std::vector<TGUI_Object*>{c, a, b}));
    EXPECT_EQ(Main->PressedLeft, 2);
    // This swaps only the two objects before b: c, a, b becomes a, c, b, and the index stays 2. An
    // index of -1 means no press and must not be shifted either.
    Main->MoveObjectFirst(a);
    EXPECT_EQ(Main->PressedLeft, 2);
    EXPECT_EQ(Main->PressedRight, -1);
    Main->MoveObjectFirst(nullptr);
    Release(25, 5);
    Frame();
    // The leave of a comes first because the mouse was resting on it when the window opened. The
    // release still reaches b after all the moves.
    EXPECT_EQ(Events, (Strings{"a MouseLeave", "b MouseEnter", "b MouseDown", "b MouseUp"}));

    // Not active: the list changes, the indexes stay.
    Main->State = GUI_STATE_INACTIVE;
    Main->PressedLeft = 1;
    Main->MoveObjectFirst(b);
    EXPECT_EQ(Main->PressedLeft, 1);
    EXPECT_EQ(Main->Objects.front(), b);
}

// Of the four entries only the plain object is drawn, after the background. The empty entry, the
// object that draws itself and the hidden one are passed over.
TEST_F(TGUIDriverTest, WindowDrawing)
{
    TGUI_Window* window = NewWindow("w");
    window->X = 5;
    window->Y = 6;
    window->Background = Look(30, 30);
    TGUI_Object plain(Render.get()), own(Render.get()), hidden(Render.get());
    plain.Sprite = Look(4, 4);
    plain.X = 7;
    own.Sprite = Look(4, 4);
    own.DrawnByWindow = 0;
    hidden.Sprite = Look(4, 4);
    hidden.Visible = 0;
    window->Objects = {&plain, nullptr, &own, &hidden};
    window->Draw();
    EXPECT_EQ(Drawn(), (std::vector<TDrawn>{{window->Background, 5, 6, -1}, {plain.Sprite, 7, 0, -1}}));
    EXPECT_EQ(hidden.Width, 4) << "size taken even when not shown";
    // Index 1 is an empty entry, 4 is one past the end and -1 is below the start. All of them give
    // null, so a caller can pass an index such as PressedLeft without checking it first.
    EXPECT_EQ(window->GetObject(1), nullptr);
    EXPECT_EQ(window->GetObject(4), nullptr);
    EXPECT_EQ(window->GetObject(-1), nullptr);
    window->DrawScene = -1;
    window->Draw();
    EXPECT_TRUE(Drawn().empty());
}

// ---------------------------------------------------------------------------
// With a main window (offscreen): the message loop and the end of the program.

class TGUIMainWindowTest : public TGUITest {
protected:
    void SetUp() override
    {
        TGUITest::SetUp();
        // The window, its handle and the class registration are global and may be left over from
        // another test. They are cleared so that Init creates a fresh window, and without OpenGL.
        Window_Shutdown();
        Window_SetOpenGL(false);
        MainWindowHandle = nullptr;
        ClassRegistered = false;
        Processor->Init(64, 48, 1, Render.get());
        // Set after Init, so that the hand-run test clock is the one in use from here on.
        Processor->TimeSource = &TestTime;
        ASSERT_NE(GetMainWindow(), nullptr);
    }
    // Puts back the globals that the tests in this group change: the sleep function, the OpenGL
    // switch, the window and the clock. The base fixture is taken down last, after the window is
    // gone.
    void TearDown() override
    {
        SetMessageLoopSleep(nullptr);
        Window_Shutdown();
        Window_SetOpenGL(true);
        MainWindowHandle = nullptr;
        ClassRegistered = false;
        ResumeTimer();
        TGUITest::TearDown();
    }
    // Empties the whole queue and does not stop at the first match, so a second call reports only
    // what was posted since the first.
    bool CloseQueued()
    {
        TMsg msg;
        bool seen = false;
        while (PeekMessage(msg, true))
            seen |= msg.Message == WM_CLOSE && msg.Window == GetMainWindow();
        return seen;
    }
};

TEST_F(TGUIMainWindowTest, OnlyAnOwnerlessDestroyEndsTheProgram)
{
    EXPECT_EQ(GUI_Input.MouseOutside, 1);
    TGUI_Window* root = NewWindow("root", false);
    TGUI_Window* owned = NewWindow("owned", false);
    OpenFirst(root);
    PostFromHandler = {{owned, GUI_STATE_OPEN}};
    Frame();
    // Drops whatever creating and opening the windows left in the queue, so that the checks below
    // see only the effect of the destructions.
    CloseQueued();
    PostFromHandler = {{owned, GUI_STATE_DESTROY}};
    Frame();
    EXPECT_FALSE(CloseQueued());
    PostFromHandler = {{root, GUI_STATE_DESTROY}};
    Frame();
    EXPECT_TRUE(CloseQueued());
    EXPECT_EQ(Processor->ActiveWindow, nullptr);
    EXPECT_TRUE(GUI_OpenWindows.empty());
}

// State shared by the two hooks below. FramesWhenInactive is -1 until the loop first sleeps
// without the focus and then holds the number of frame steps run by that time.
int32_t LoopFrames = 0;
int32_t FramesWhenInactive = -1;
int32_t InactiveSleeps = 0;
bool ClockPausedWhileInactive = false;

// Takes the focus away in the second frame step. Once the loop has slept and a further step runs,
// the focus must have come back, so that step ends the loop.
void LoopPreFrame()
{
    LoopFrames++;
    if (LoopFrames == 2)
        PostMessage(GetMainWindow(), WM_KILLFOCUS, 0, 0);
    if (FramesWhenInactive >= 0 && LoopFrames > FramesWhenInactive)
        PostQuitMessage(0);
}

// Stands in for the loop's sleep while the program is inactive. The third call gives the focus
// back, so the loop has gone round several times without a frame step.
void LoopSleep(uint32_t)
{
    if (FramesWhenInactive < 0)
        FramesWhenInactive = LoopFrames;
    ClockPausedWhileInactive = ClockPaused;
    if (++InactiveSleeps == 3)
        PostMessage(GetMainWindow(), WM_SETFOCUS, 0, 0);
}

TEST_F(TGUIMainWindowTest, RunShowsTheFirstWindowAndLosingTheFocusStopsFrameSteps)
{
    TGUI_Window* first = NewWindow("first");
    Processor->PreFrameHook = LoopPreFrame;
    SetMessageLoopSleep(LoopSleep);
    LoopFrames = InactiveSleeps = 0;
    FramesWhenInactive = -1;
    Processor->Run(first);
    EXPECT_EQ(Log.front(), "first OPEN");
    EXPECT_EQ(first->State, GUI_STATE_ACTIVE);
    EXPECT_EQ(FramesWhenInactive, 2);
    EXPECT_GE(InactiveSleeps, 3);
    // Two steps run before the focus loss and one after its return. A step run while inactive
    // would make the count larger than FramesWhenInactive too early and end the loop with the
    // clock still paused.
    EXPECT_EQ(LoopFrames, 3) << "no frame step between the focus loss and its return";
    EXPECT_TRUE(ClockPausedWhileInactive);
    EXPECT_FALSE(ClockPaused);
}

// Input shorter than a frame, through the main window's queue and the
// message loop: the loop runs a frame step only when nothing is waiting, so
// everything the devices queue in one frame step is dispatched before the
// next one, as when a frame takes a second on a slow machine.
int32_t QuickClicks = 0;
int32_t QuickFrame = 0;
std::function<void(HWND)> QuickInput;

// Sends all of a case's input from the second step, so it is queued within one frame. The
// remaining 58 steps leave room for held-back input, since each release waits for a step that has
// seen its press.
void QuickFrameHook()
{
    if (++QuickFrame == 2)
        QuickInput(GetMainWindow());
    // Enough steps for every waiting message to come in.
    if (QuickFrame == 60)
        PostQuitMessage(0);
}

TEST_F(TGUIMainWindowTest, InputShorterThanAFrameReachesTheControls)
{
    TGUI_Window* window = NewWindow("quick");
    // The recording handler only writes a log. The default one passes the input on to the button
    // and the edit, which is what this test is about.
    window->Handler = GUI_DefaultWindowHandler;
    TGUI_Button button(Render.get());
    button.X = 0;
    button.Y = 0;
    button.Width = 20;
    button.Height = 20;
    button.OnClick = [](TGUI_Object*) { QuickClicks++; };
    TGUI_Edit edit(Render.get());
    edit.X = 30;
    edit.Y = 0;
    edit.Width = 30;
    edit.Height = 20;
    edit.SetFont(AddFixedFont(*Render, 1, 10));
    window->Objects = {&button, &edit};

    const auto click = [](HWND w, int32_t x, int32_t y) {
        Window_ScriptedMove(w, x, y);
        Window_ScriptedButton(w, false, true);
        Window_ScriptedButton(w, false, false);
    };
    const auto tap = [](HWND w, uint8_t key) {
        Window_ScriptedKey(w, key, true);
        Window_ScriptedKey(w, key, false);
    };
    struct TCase {
        const char* Name;
        std::function<void(HWND)> Input; // all of it within one frame
        int32_t Clicks;
        std::u16string Text; // the edit's text, "abcdefghij" before
    } cases[] = {
        {"a click", [&](HWND w) { click(w, 10, 10); }, 1, u"abcdefghij"},
        {"a double click", [&](HWND w) {
             click(w, 10, 10);
             click(w, 10, 10);
         }, 2, u"abcdefghij"},
        {"a click, then the mouse goes away",
         [&](HWND w) {
             click(w, 10, 10);
             Window_ScriptedMove(w, 100, 40);
         },
         1, u"abcdefghij"},
        {"a press on the button, the release elsewhere",
         [&](HWND w) {
             // The button takes the press, then the mouse leaves it before the release. The click
             // still counts, because the release goes to the object that was pressed.
             Window_ScriptedMove(w, 10, 10);
             Window_ScriptedButton(w, false, true);
             Window_ScriptedMove(w, 100, 40);
             Window_ScriptedButton(w, false, false);
         },
         1, u"abcdefghij"},
        {"eight Backspace taps",
         [&](HWND w) {
             click(w, 40, 10);
             // Each tap has to count by itself, though all of them are queued at once: ten letters
             // minus eight leave ab. Taps merged into one would leave nine letters.
             for (int i = 0; i < 8; i++)
                 tap(w, VK_BACK);
         },
         0, u"ab"},
        {"text, Backspace, text",
         [&](HWND w) {
             click(w, 40, 10);
             // This checks the order between text and keys. After xy the first Backspace leaves x,
             // z makes it xz, two more Backspaces remove both, and the 1 ends up right after the
             // original ten letters.
             Window_ScriptedText(w, u"xy");
             tap(w, VK_BACK);
             Window_ScriptedText(w, u"z");
             tap(w, VK_BACK);
             tap(w, VK_BACK);
             Window_ScriptedText(w, u"1");
         },
         0, u"abcdefghij1"},
    };
    Window_SetScriptedInput(true);
    for (const TCase& c : cases) {
        QuickClicks = 0;
        QuickFrame = 0;
        QuickInput = c.Input;
        edit.Text = u"abcdefghij";
        // A focus kept from the case before would let keys reach the edit without the click that
        // is meant to give it the focus.
        GUI_ResetFocusHooks();
        GUI_Input.FocusedEdit = nullptr;
        // Puts the mouse away from both controls, so every case starts without a hovered object.
        Window_ScriptedMove(GetMainWindow(), 100, 40);
        Processor->PreFrameHook = QuickFrameHook;
        Processor->Run(window);
        EXPECT_EQ(QuickClicks, c.Clicks) << c.Name;
        EXPECT_EQ(std::string(edit.Text.begin(), edit.Text.end()), std::string(c.Text.begin(), c.Text.end()))
            << c.Name;
    }
    Window_SetScriptedInput(false);
}

// ---------------------------------------------------------------------------
// A real X window (Xvfb) driven by xdotool: the test runs this program again
// under xvfb-run with the probe below, which shows a window with a button and
// an edit, lets xdotool click and type, and prints what its handlers saw.

std::string FindProgram(const std::string& name)
{
    // Splits PATH at the colons and returns the first executable match, or an empty string. In
    // /bin:/usr/bin the first piece ends at 4 and the second runs from 5 to 13; start then becomes
    // 14, past the length, and the loop ends. Empty pieces are skipped.
    const std::string path = OS_GetEnv("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string candidate = path.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// Runs the command with extra environment entries, its output into a file;
// the exit status.
int RunWithOutput(std::vector<std::string> args, const std::vector<std::string>& extraEnv, const std::string& output)
{
    // The spawn call wants writable, null-terminated strings and a null pointer at the end of the
    // array. The pointers refer to the strings in args, which is a copy, and stay valid as long as
    // it is not changed.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The extra entries go in first, and the current environment then follows without the names
    // they replace, so no name that they set appears twice.
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        // Compares the name together with its equals sign. For SDL_VIDEODRIVER=x11 that is the
        // first 16 characters, so a longer name with the same beginning is not replaced.
        for (const std::string& extra : extraEnv)
            replaced |= entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    // The pointers are taken only when env is complete. Adding entries can move the strings, and a
    // pointer taken earlier would then be dangling.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The order counts: standard output must already be the file when the error output is joined
    // to it, or the errors would go to the old output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status. It gives -1, the same as one that could not
    // be started, and so differs from the 0 the caller expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GUIXvfbTest, ClickAndTypeInARealWindow)
{
    for (const char* program : {"xvfb-run", "xauth", "Xvfb", "xdotool"})
        if (FindProgram(program).empty())
            GTEST_SKIP() << program << " is not installed";
    TTempFolder folder;
    const std::string output = folder.Path() + "probe.log";
    // readlink writes no terminating zero. The buffer starts as zeros and one byte is held back,
    // so the path is terminated even at full length.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // Under LeakSanitizer: the desktop bus library that SDL's X11 system
    // loads keeps a buffer to the end of the process.
    folder.WriteFile("lsan.supp", "leak:libdbus-1.so\n");
    // The new entry replaces the inherited one as a whole, so options that are already set are
    // copied in front of it, separated by a colon.
    std::string lsan = OS_GetEnv("LSAN_OPTIONS");
    lsan += (lsan.empty() ? "" : ":") + std::string("suppressions=") + folder.Path() + "lsan.supp";
    // The probe is named as disabled so that an ordinary run of the tests skips it; the two flags
    // select and enable it here. The -a option lets xvfb-run look for a free display number.
    const int status =
        RunWithOutput({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", self,
                       "--gtest_filter=GUIXvfbProbe.DISABLED_ButtonAndEdit", "--gtest_also_run_disabled_tests"},
                      {"SDL_VIDEODRIVER=x11", "LSAN_OPTIONS=" + lsan}, output);
    const std::string log = folder.ReadFile("probe.log");
    // A failed expectation inside the probe makes its process end with a nonzero status, and the
    // log then shows which step it was.
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("button OnClick\n"), std::string::npos) << log;
    EXPECT_NE(log.find("committed \"Ab1\"\n"), std::string::npos) << log;
}

const std::string ProbeTitle = "Duskmarch GUI probe";
// The controls' handlers capture nothing, so they reach the edit and report what happened through
// these globals, which the step table reads in turn.
TGUI_Edit* ProbeEdit = nullptr;
bool ProbeClicked = false;
int ProbeClicks = 0;
bool ProbeCommitted = false;
size_t ProbeStep = 0;
// Says whether the current step's command has been sent. It goes back to false when the next step
// begins.
bool ProbeStarted = false;
std::chrono::steady_clock::time_point ProbeStepStart;
T3D_Render* ProbeRender = nullptr;
int32_t ProbeScene = -1;

// One action from outside and the condition that shows its effect. The table moves on only when
// the condition holds, so it depends on what the window saw and not on fixed waiting times.
struct TProbeStep {
    const char* Name;
    std::string Command;
    std::function<bool()> Done;
    // A click may be sent again when nothing was seen: on a loaded machine the
    // press and release can reach one frame step together and read as a
    // release alone. Typing is never repeated (the text would double).
    bool Repeat = false;
    // Every frame of the step takes a second, as on a slow machine: the
    // input arrives within one frame.
    bool Slow = false;
};
std::chrono::steady_clock::time_point ProbeLastSent;
std::vector<TProbeStep> ProbeSteps;

// Works through the step table from the frame hook. The first call for a step sends its command,
// later calls test its condition, and when it holds the next call starts the following step. After
// the last step, or when one gets stuck, a close message ends the loop.
void ProbeFrame()
{
    // Nothing renders the list here: empty it every frame.
    ProbeRender->Scene_Get(ProbeScene)->ClearDrawList();
    if (ProbeStep >= ProbeSteps.size())
        return;
    const TProbeStep& step = ProbeSteps[ProbeStep];
    const auto now = std::chrono::steady_clock::now();
    // A repeatable step is sent again when four seconds have passed without effect. The start time
    // is set only by the first sending, so the 30 second limit covers all the attempts together.
    if (!ProbeStarted || (step.Repeat && !step.Done() && now - ProbeLastSent > std::chrono::seconds(4))) {
        if (!ProbeStarted)
            ProbeStepStart = now;
        ProbeStarted = true;
        ProbeLastSent = now;
        // In the background: the loop goes on while xdotool acts.
        EXPECT_EQ(std::system((step.Command + " &").c_str()), 0) << step.Command;
        // Sleeping right after the sending holds up the loop while xdotool works, so its press and
        // release are both waiting when the next step reads the queue.
        if (step.Slow)
            usleep(1000000);
        return;
    }
    if (step.Done()) {
        ProbeStep++;
        ProbeStarted = false;
        if (ProbeStep == ProbeSteps.size())
            PostMessage(GetMainWindow(), WM_CLOSE, 0, 0);
        return;
    }
    // A guard against a hang, not a measurement.
    if (now - ProbeStepStart > std::chrono::seconds(30)) {
        ADD_FAILURE() << "step \"" << step.Name << "\" saw nothing";
        // Moves past the table's end, so any further frames before the loop closes do nothing. The
        // failure itself is already recorded.
        ProbeStep = ProbeSteps.size();
        PostMessage(GetMainWindow(), WM_CLOSE, 0, 0);
        return;
    }
    if (step.Slow)
        usleep(1000000);
}

using GUIXvfbProbe = TGUITest;

TEST_F(GUIXvfbProbe, DISABLED_ButtonAndEdit)
{
    Window_SetOpenGL(false);
    Processor->ApplicationName = ProbeTitle;
    Processor->Init(320, 200, 1, Render.get());
    // The waits and the input come from other processes in real time, so the hand-run test clock
    // is replaced by the real one.
    Processor->TimeSource = &GetTimeMs;
    ProbeRender = Render.get();
    ProbeScene = Scene;
    ASSERT_NE(GetMainWindow(), nullptr);

    TGUI_Window* window = NewWindow("probe");
    window->Handler = GUI_DefaultWindowHandler;
    TGUI_Button button(Render.get());
    button.X = 20;
    button.Y = 20;
    button.Width = 100;
    button.Height = 30;
    button.OnClick = [](TGUI_Object*) {
        std::printf("button OnClick\n");
        // The output goes to a file and would otherwise sit in a buffer. Flushing keeps the line
        // even if the probe ends abnormally later.
        std::fflush(stdout);
        ProbeClicked = true;
        ProbeClicks++;
    };
    TGUI_Edit edit(Render.get());
    edit.X = 20;
    edit.Y = 100;
    edit.Width = 200;
    edit.Height = 30;
    edit.SetFont(AddFixedFont(*Render, 10, 20));
    edit.OnCommit = [](TGUI_Object*) {
        std::string text;
        for (char16_t c : ProbeEdit->Text)
            text.push_back(static_cast<char>(c));
        std::printf("committed \"%s\"\n", text.c_str());
        std::fflush(stdout);
        ProbeCommitted = true;
    };
    ProbeEdit = &edit;
    window->Objects = {&button, &edit};

    // The title is anchored at both ends, so only a window with exactly this name matches.
    const std::string find = "xdotool search --name '^" + ProbeTitle + "$'";
    // The positions are relative to the window: 60,35 lies on the button, which covers 20 to 120
    // by 20 to 50, and 60,115 lies on the edit, which covers 20 to 220 by 100 to 130.
    const std::string at = "xdotool mousemove --window $(" + find + ") ";
    // A click sent before the X server has shown the window lands on the
    // root window: the first step waits until it is visible and says so.
    static std::string shown;
    // The process number keeps probes that run at the same time apart. A file left from before
    // would complete the first step too early, so it is removed before the start.
    shown = "/tmp/duskmarch_gui_probe_shown." + std::to_string(getpid());
    std::remove(shown.c_str());
    // Buttons and keys are held a moment: the frame step reads levels, and a
    // press and release within one frame are one release without a press.
    const std::string click = " mousedown 1 sleep 0.3 mouseup 1";
    // Each step builds on the one before: the edit gets the focus before anything is typed, xyz is
    // added to Ab1, and three Backspaces take it off again. Enter then commits Ab1, the text the
    // parent looks for in the output.
    ProbeSteps = {
        {"focus", "xdotool search --sync --onlyvisible --name '^" + ProbeTitle + "$' windowfocus && touch " + shown,
         [] { return access(shown.c_str(), F_OK) == 0; }, true},
        {"click the button", at + "60 35" + click, [] { return ProbeClicked; }, true},
        {"a quick click in a slow frame", at + "60 35 mousedown 1 mouseup 1", [] { return ProbeClicks >= 2; }, false,
         true},
        {"click the edit", at + "60 115" + click, [] { return ProbeEdit->HasFocus(); }, true},
        {"type", "xdotool type Ab1", [] { return ProbeEdit->Text == u"Ab1"; }},
        {"type more", "xdotool type xyz", [] { return ProbeEdit->Text == u"Ab1xyz"; }},
        {"quick Backspace taps in slow frames", "xdotool key --delay 20 BackSpace BackSpace BackSpace",
         [] { return ProbeEdit->Text == u"Ab1"; }, false, true},
        {"Enter", "xdotool keydown Return sleep 0.3 keyup Return", [] { return ProbeCommitted; }},
    };
    // Run after each frame step, so a condition is tested against what that step has already
    // passed to the controls.
    Processor->PostFrameHook = ProbeFrame;
    Processor->Run(window);
    std::remove(shown.c_str());
    EXPECT_EQ(ProbeStep, ProbeSteps.size());
    Window_Shutdown();
}

} // namespace
