// QX9_GUI: the input tables, the processor, the window procedure and the
// frame step.
#include "render/gui/QX9_GUI.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "engine/QX9_System.h"

std::array<TGUI_KeyState, GUI_KEY_COUNT> GUI_Keys;
TGUI_InputState GUI_Input;
TGUI_Hook GUI_OnTypedText = GUI_EmptyHook;
TGUI_Hook GUI_OnKeys = GUI_EmptyHook;
TGUI_Hook GUI_OnFocusLost = GUI_EmptyHook;
std::vector<TGUI_Window*> GUI_OpenWindows;

bool GUI_WindowShown(const TGUI_Window* window)
{
    return window != nullptr &&
           std::find(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), window) != GUI_OpenWindows.end();
}
TGUI_Processor* GUIProcessor = nullptr;
TGUI_Hook GUI_FrameStartHook = GUI_EmptyHook;

void GUI_EmptyHook() {}

void GUI_ResetFocusHooks()
{
    GUI_OnTypedText = GUI_EmptyHook;
    GUI_OnKeys = GUI_EmptyHook;
    GUI_OnFocusLost = GUI_EmptyHook;
}

namespace {

// Client pixels to virtual GUI pixels, rounded to nearest (halves to even).
int32_t ToVirtual(int32_t client, float scale)
{
    return static_cast<int32_t>(std::nearbyint(static_cast<float>(client) * scale));
}

void SetClientPoint(int32_t x, int32_t y)
{
    GUI_Input.ClientX = x;
    GUI_Input.ClientY = y;
    GUI_Input.VirtualX = ToVirtual(x, GUI_Input.ScaleX);
    GUI_Input.VirtualY = ToVirtual(y, GUI_Input.ScaleY);
}

// The cursor in client pixels of the main window; false without one.
bool ReadCursor(TPoint& point)
{
    HWND main = GetMainWindow();
    return main != nullptr && GetCursorPos(point) && ScreenToClient(main, point);
}

// Input the frame steps have not all seen yet. A frame may last a second on
// a slow machine, and everything the window received meanwhile arrives
// before the next step: a press and its release would leave only the
// release in the tables, a second click would wipe the first one's release,
// and a Backspace sharing a step with typed text would never reach the
// focused control. So a message that would overwrite what no step has seen
// yet waits, with every input message after it (their order is kept), and
// the end of each frame step takes the waiting ones in until the next such
// message. A tap shorter than a frame is then a press in one step and a
// release in the next.
struct TWaitingInput {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};
std::deque<TWaitingInput> WaitingInput;
// Past this many waiting messages (a device lost for long while the user
// goes on typing) the oldest is taken in at once, as the tables always did.
constexpr size_t WaitingInputLimit = 4096;
// Keys and buttons pressed since the last frame step: no step has seen them
// down yet.
std::array<uint8_t, GUI_KEY_COUNT> FreshPress{};
// Presses of each key (a repeat of a held key is not one), and the count of
// the press that GUI_KeyActions last acted on, with the time it first saw
// that press and how often it has acted for it.
struct TKeyRepeat {
    bool Counting = false;
    uint32_t Press = 0;
    int32_t Since = 0;
    int32_t Acted = 0;
};
std::array<uint32_t, GUI_KEY_COUNT> KeyPresses{};
std::array<TKeyRepeat, GUI_KEY_COUNT> KeyRepeats{};

bool IsInputMessage(UINT message)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

// Keys that act on their own (Backspace, Enter, Esc, arrows, function keys):
// neither a key that types a character nor a modifier. The focus hooks read
// them only in a step without typed text.
bool IsCommandKey(WPARAM key)
{
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || key == VK_SPACE)
        return false;
    if (key >= VK_NUMPAD0 && key <= VK_DIVIDE)
        return false;
    if ((key >= VK_OEM_1 && key <= VK_OEM_3) || (key >= VK_OEM_4 && key <= VK_OEM_7) || key == VK_OEM_102)
        return false;
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_NUMLOCK:
        return false;
    default:
        return key < 256;
    }
}

// A press no frame step has seen. A window shown over a held key swallows
// the press: nothing is owed to it any more.
bool PressUnseen(size_t key)
{
    return FreshPress[key] != 0 && GUI_Keys[key].Swallowed == 0;
}

bool CommandKeyFresh()
{
    for (size_t key = 0; key < 256; key++)
        if (PressUnseen(key) && IsCommandKey(key))
            return true;
    return false;
}

bool ButtonReleaseUnseen()
{
    return GUI_Keys[GUI_KEY_LBUTTON].Released != 0 || GUI_Keys[GUI_KEY_RBUTTON].Released != 0;
}

// Whether the message would undo input that no frame step has seen.
bool MustWait(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_KEYUP:
        return wParam < 256 && PressUnseen(wParam);
    case WM_LBUTTONUP:
        return PressUnseen(GUI_KEY_LBUTTON);
    case WM_RBUTTONUP:
        return PressUnseen(GUI_KEY_RBUTTON);
    // A second click: the first one's release is seen first.
    case WM_LBUTTONDOWN:
        return GUI_Keys[GUI_KEY_LBUTTON].Released != 0;
    case WM_RBUTTONDOWN:
        return GUI_Keys[GUI_KEY_RBUTTON].Released != 0;
    // A press lands where it was made, not where the mouse went next.
    case WM_MOUSEMOVE:
        return PressUnseen(GUI_KEY_LBUTTON) || PressUnseen(GUI_KEY_RBUTTON);
    // A step hands either the typed text or the keys to the focused control,
    // and reads the keyboard before it dispatches a release: a command key
    // waits for the text before it, text for the command key before it,
    // and both for the step after the one that delivers a click (which may
    // give an edit the keyboard).
    case WM_KEYDOWN:
        return wParam < 256 && GUI_Keys[wParam].Down == 0 && IsCommandKey(wParam) &&
               (!GUI_Input.TypedText.empty() || ButtonReleaseUnseen());
    case WM_CHAR:
        return wParam >= 32 && (CommandKeyFresh() || ButtonReleaseUnseen());
    default:
        return false;
    }
}

void PressKey(int32_t key)
{
    if (GUI_Keys[static_cast<size_t>(key)].Down == 0) {
        FreshPress[static_cast<size_t>(key)] = 1;
        KeyPresses[static_cast<size_t>(key)]++;
    }
    GUI_Keys[static_cast<size_t>(key)].Down = 1;
    GUI_Keys[static_cast<size_t>(key)].Released = 0;
}

void ReleaseButton(int32_t key)
{
    GUI_Keys[static_cast<size_t>(key)].Down = 0;
    GUI_Keys[static_cast<size_t>(key)].Released = 1;
}

void DispatchInput(TGUI_Processor& processor, TGUI_Window& window, int32_t now)
{
    GUI_Input.DeltaX = GUI_Input.ClientX - GUI_Input.LastX;
    GUI_Input.DeltaY = GUI_Input.ClientY - GUI_Input.LastY;
    if (window.State != GUI_STATE_ACTIVE || window.Shown == 0 || window.Objects.empty())
        return;

    window.Hovered = -1;
    if (!GUI_Input.TypedText.empty())
        GUI_OnTypedText();
    else
        GUI_OnKeys();
    window.Hovered = -1;
    for (size_t i = 0; i < window.Objects.size(); i++)
        if (GUI_HitTest(window.Objects[i])) {
            window.Hovered = static_cast<int32_t>(i);
            break;
        }

    if (window.Hovered != window.PrevHovered) {
        if (TGUI_Object* previous = window.GetObject(window.PrevHovered)) {
            processor.LeftObject = previous;
            previous->EnterTime = -1;
            previous->LeaveTime = now;
            previous->MouseLeave();
        }
        if (TGUI_Object* entered = window.GetObject(window.Hovered)) {
            processor.HoveredTag = entered->Tag;
            processor.HoveredObject = entered;
            entered->EnterTime = now;
            entered->LeaveTime = -1;
            entered->MouseEnter();
        } else {
            processor.HoveredObject = nullptr;
        }
        window.PrevHovered = window.Hovered;
    }

    if (window.GetObject(window.Hovered) != nullptr) {
        const int32_t hovered = window.Hovered;
        if (GUI_Keys[GUI_KEY_LBUTTON].Down != 0 && window.PressedLeft == -1) {
            window.PressedLeft = hovered;
            GUI_OnFocusLost();
            if (TGUI_Object* object = window.GetObject(hovered)) {
                object->ReleaseTime = -1;
                object->PressTime = now;
                object->MouseDown();
            }
        }
        if (GUI_Keys[GUI_KEY_RBUTTON].Down != 0 && window.PressedRight == -1) {
            window.PressedRight = hovered;
            GUI_OnFocusLost();
            if (TGUI_Object* object = window.GetObject(hovered))
                object->RightMouseDown();
        }
        if (TGUI_Object* object = window.GetObject(hovered))
            object->MouseOver();
    }

    // The release goes to the pressed object wherever the mouse is now.
    if (GUI_Keys[GUI_KEY_LBUTTON].Released != 0 && window.PressedLeft != -1) {
        TGUI_Object* object = window.GetObject(window.PressedLeft);
        if (object != nullptr) {
            object->ReleaseTime = now;
            object->PressTime = -1;
            object->MouseUp();
        }
        window.PressedLeft = -1;
    }
    if (GUI_Keys[GUI_KEY_RBUTTON].Released != 0 && window.PressedRight != -1) {
        if (TGUI_Object* object = window.GetObject(window.PressedRight))
            object->RightMouseUp();
        window.PressedRight = -1;
    }
}

void CallHandler(TGUI_Window* window, int32_t state)
{
    if (window->Handler != nullptr)
        window->Handler(state, window);
}

// Acts on the pending commands; entries appended meanwhile are walked too.
void WalkWindows(TGUI_Processor& processor)
{
    for (size_t i = 0; i < processor.Pending.size(); i++) {
        const TGUI_PendingState entry = processor.Pending[i];
        TGUI_Window* window = entry.Window;
        if (window == nullptr)
            continue;
        switch (entry.State) {
        case GUI_STATE_OPEN:
            window->Show();
            CallHandler(window, entry.State);
            window->State = GUI_STATE_ACTIVE;
            break;
        case GUI_STATE_CLOSE:
            CallHandler(window, entry.State);
            window->Hide();
            window->State = GUI_STATE_CLOSED;
            break;
        case GUI_STATE_DESTROY:
            CallHandler(window, entry.State);
            window->Destroy();
            break;
        case GUI_STATE_CLOSED:
            break;
        default:
            CallHandler(window, entry.State);
            window->State = entry.State;
            break;
        }
    }
}

} // namespace

int32_t GUI_KeyActions(int32_t key, int32_t now, int32_t interval)
{
    if (key < 0 || key >= GUI_KEY_COUNT || GUI_Keys[static_cast<size_t>(key)].Down == 0)
        return 0;
    TKeyRepeat& repeat = KeyRepeats[static_cast<size_t>(key)];
    const uint32_t press = KeyPresses[static_cast<size_t>(key)];
    if (!repeat.Counting || repeat.Press != press) {
        repeat = {true, press, now, 1};
        return 1;
    }
    const int32_t held = now - repeat.Since;
    const int32_t due = held < GUI_KEY_REPEAT_DELAY ? 1 : 2 + (held - GUI_KEY_REPEAT_DELAY) / std::max(interval, 1);
    const int32_t actions = std::max(due - repeat.Acted, 0);
    repeat.Acted = std::max(due, repeat.Acted);
    return actions;
}

int32_t GUI_Now()
{
    const TGUI_Processor* processor = GUI_Input.Processor;
    if (processor != nullptr && processor->TimeSource != nullptr)
        return processor->TimeSource(false);
    return GetTimeMs(false);
}

// ---------------------------------------------------------------------------
// Processor

TGUI_Processor::TGUI_Processor(const std::string& applicationName)
    : ApplicationName(applicationName), TimeSource(&GetTimeMs)
{
}

bool TGUI_Processor::IsAlreadyRunning()
{
    return ::IsAlreadyRunning(ApplicationName);
}

void GUI_ResetInput(TGUI_Processor* processor)
{
    GUI_Input.Processor = processor;
    GUI_Input.MouseOutside = 1;
    GUI_Input.SpriteCursor = 0;
    GUI_Input.SystemCursorHidden = 0;
    GUI_Keys.fill({});
    GUI_Input.TypedText.clear();
    WaitingInput.clear();
    FreshPress.fill(0);
    KeyRepeats.fill({});
}

void TGUI_Processor::Init(int32_t width, int32_t height, uint8_t windowed, T3D_Render* render)
{
    GUI_Input.Processor = this;
    Render = render;
    Windowed = windowed;
    CreateMainWindow(width, height, GUI_WindowProc, windowed == 0, ApplicationName);
    TPoint point;
    if (ReadCursor(point))
        SetClientPoint(point.X, point.Y);
    GUI_Input.LastX = GUI_Input.ClientX;
    GUI_Input.LastY = GUI_Input.ClientY;
    GUI_ResetInput(this);
}

void TGUI_Processor::SetCursorSprite(int32_t sprite)
{
    GUI_Input.SpriteCursor = 1;
    GUI_Input.CursorSprite = sprite;
    if (Render != nullptr)
        Render->SetCursor(sprite, &GUI_Input.VirtualX, &GUI_Input.VirtualY, &GUI_Input.SystemCursorHidden);
    if (Windowed != 0) {
        GUI_UpdateCursor();
    } else {
        ShowCursor(false);
        GUI_Input.SystemCursorHidden = 1;
    }
}

void TGUI_Processor::ShowSystemCursor(bool show)
{
    if (GUI_Input.CursorSprite == -1)
        return;
    const uint8_t hidden = show ? 0 : 1;
    if (Windowed != 0) {
        GUI_UpdateCursor();
        if (GUI_Input.MouseOutside != 0) {
            // Takes effect when the mouse comes back.
            GUI_Input.SpriteCursor = hidden;
            return;
        }
    }
    ShowCursor(show);
    GUI_Input.SpriteCursor = hidden;
    GUI_Input.SystemCursorHidden = hidden;
}

void TGUI_Processor::Run(TGUI_Window* firstWindow)
{
    GUI_OpenWindows.clear();
    firstWindow->Show();
    CallHandler(firstWindow, GUI_STATE_OPEN);
    firstWindow->State = GUI_STATE_ACTIVE;
    GUI_Input.LastX = GUI_Input.ClientX;
    GUI_Input.LastY = GUI_Input.ClientY;
    RunMessageLoop(GUI_ProcessFrame, 200);
}

// ---------------------------------------------------------------------------
// Messages and the cursor

void GUI_SetClientPoint(int32_t x, int32_t y)
{
    SetClientPoint(x, y);
}

void GUI_ReadMouseFromMessage(LPARAM lParam)
{
    SetClientPoint(LoWord(static_cast<uintptr_t>(lParam)), HiWord(static_cast<uintptr_t>(lParam)));
}

void GUI_UpdateCursor()
{
    const TGUI_Processor* processor = GUI_Input.Processor;
    if (processor == nullptr || processor->Windowed == 0)
        return;
    TPoint point;
    // Without a main window there is no client area to look at.
    if (!ReadCursor(point))
        return;
    if (IsPointInClient(point)) {
        if (GUI_Input.MouseOutside != 0 && GUI_Input.SpriteCursor != 0) {
            ShowCursor(false);
            GUI_Input.SystemCursorHidden = 1;
        }
        GUI_Input.MouseOutside = 0;
    } else {
        if (GUI_Input.MouseOutside == 0 && GUI_Input.SpriteCursor != 0) {
            ShowCursor(true);
            GUI_Input.SystemCursorHidden = 0;
        }
        GUI_Input.MouseOutside = 1;
    }
    // While input waits for a later step the mouse is where that input left
    // it: a press is hit-tested where it was made.
    if (WaitingInput.empty())
        SetClientPoint(point.X, point.Y);
}

bool GUI_HitTest(const TGUI_Object* object)
{
    if (object == nullptr || object->Enabled == 0)
        return false;
    const int32_t x = GUI_Input.VirtualX, y = GUI_Input.VirtualY;
    return x >= object->X && x <= object->X + object->Width && y >= object->Y && y <= object->Y + object->Height;
}

void GUI_Deactivate()
{
    PauseTimer();
    LoopActive = false;
    LoopInactive = true;
}

void GUI_Activate()
{
    if (LoopInactive)
        ResumeTimer();
    LoopActive = true;
    LoopInactive = false;
}

namespace {

// The input tables' side of an input message.
void ApplyInput(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        // Only the 256 key codes have a place in the table.
        if (wParam < 256 && GUI_Keys[wParam].Swallowed == 0)
            PressKey(static_cast<int32_t>(wParam));
        break;
    case WM_KEYUP:
        if (wParam < 256) {
            TGUI_KeyState& key = GUI_Keys[wParam];
            key.Down = 0;
            key.Released = key.Swallowed == 0 ? 1 : 0;
            key.Swallowed = 0;
        }
        break;
    case WM_CHAR:
        // The window layer delivers UTF-16 code units.
        if (wParam >= 32)
            GUI_Input.TypedText.push_back(static_cast<char16_t>(wParam & 0xFFFF));
        break;
    case WM_MOUSEMOVE:
        GUI_ReadMouseFromMessage(lParam);
        break;
    case WM_LBUTTONDOWN:
        PressKey(GUI_KEY_LBUTTON);
        GUI_ReadMouseFromMessage(lParam);
        break;
    case WM_LBUTTONUP:
        ReleaseButton(GUI_KEY_LBUTTON);
        GUI_ReadMouseFromMessage(lParam);
        break;
    case WM_RBUTTONDOWN:
        PressKey(GUI_KEY_RBUTTON);
        GUI_ReadMouseFromMessage(lParam);
        break;
    case WM_RBUTTONUP:
        ReleaseButton(GUI_KEY_RBUTTON);
        GUI_ReadMouseFromMessage(lParam);
        break;
    case WM_MOUSEWHEEL:
        GUI_Input.Wheel += GetWheelDeltaWParam(wParam);
        break;
    default:
        break;
    }
}

void TakeInput(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (WaitingInput.empty() && !MustWait(message, wParam)) {
        ApplyInput(message, wParam, lParam);
        return;
    }
    if (WaitingInput.size() >= WaitingInputLimit) {
        const TWaitingInput oldest = WaitingInput.front();
        WaitingInput.pop_front();
        ApplyInput(oldest.Message, oldest.WParam, oldest.LParam);
    }
    WaitingInput.push_back({message, wParam, lParam});
}

// After a frame step: the waiting input up to the next message that would
// undo what this step's successor has not seen.
void TakeWaitingInput()
{
    FreshPress.fill(0);
    while (!WaitingInput.empty() && !MustWait(WaitingInput.front().Message, WaitingInput.front().WParam)) {
        const TWaitingInput next = WaitingInput.front();
        WaitingInput.pop_front();
        ApplyInput(next.Message, next.WParam, next.LParam);
    }
}

} // namespace

LRESULT GUI_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsInputMessage(message)) {
        TakeInput(message, wParam, lParam);
        return 0;
    }
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        if (wParam == WA_INACTIVE)
            GUI_Deactivate();
        else if (wParam == WA_ACTIVE || wParam == WA_CLICKACTIVE)
            GUI_Activate();
        break;
    case WM_SETFOCUS:
        GUI_Activate();
        break;
    case WM_KILLFOCUS:
        GUI_Deactivate();
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_SCREENSAVE)
            return 0;
        break;
    default:
        break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// The frame step

void GUI_ProcessFrame()
{
    TGUI_Processor* processor = GUI_Input.Processor;
    if (processor == nullptr)
        return;
    // A device that can't draw now: everything waits, input keeps piling up.
    if (processor->Render != nullptr && processor->Render->Device != nullptr && !processor->Render->CheckDevice())
        return;
    GUI_FrameStartHook();
    const int32_t now = processor->TimeSource != nullptr ? processor->TimeSource(true) : GetTimeMs(true);
    GUI_UpdateCursor();
    processor->PreFrameHook();

    // Commands posted before this point (between steps, by the pre-frame
    // hook) are dropped here.
    processor->Pending.clear();
    for (TGUI_Window* window : GUI_OpenWindows)
        processor->Pending.push_back({window, window->State});

    if (processor->ActiveWindow != nullptr)
        DispatchInput(*processor, *processor->ActiveWindow, now);
    WalkWindows(*processor);
    processor->PostFrameHook();

    GUI_Input.TypedText.clear();
    for (size_t k = 0; k < GUI_Keys.size(); k++) {
        if (GUI_Keys[k].Released != 0)
            GUI_Keys[k] = {};
        // A step that saw the key up ends its repeats, also where the key
        // table is written without messages (a replayed record).
        if (GUI_Keys[k].Down == 0)
            KeyRepeats[k].Counting = false;
    }
    GUI_Input.LastX = GUI_Input.ClientX;
    GUI_Input.LastY = GUI_Input.ClientY;
    GUI_Input.Wheel = 0;
    TakeWaitingInput();
}

void QX9_GUI_Initialization()
{
    GUI_Keys.fill({});
    WaitingInput.clear();
    FreshPress.fill(0);
    KeyRepeats.fill({});
    GUI_Input = TGUI_InputState{};
    GUI_ResetFocusHooks();
    GUI_OpenWindows.clear();
    GUIProcessor = nullptr;
    GUI_FrameStartHook = GUI_EmptyHook;
}
