// SDL input and window events turned into the messages a Windows window gets:
// keys with Windows' virtual-key codes (system keys while Alt is held, and
// F10), typed text as UTF-16 characters, mouse moves, buttons and wheel in
// client pixels, activation and focus, and the close request.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/window/Window_Internal.h"

namespace {

// Held Alt (without Ctrl) as the last key event told: text typed meanwhile
// comes as system characters.
bool AltHeld = false;
// Called straight from the translation, not through the message queue, so it hears of a focus
// change before the window procedure handles the queued messages. Null means nobody listens.
TWindowFocusListener FocusListener = nullptr;
// Buttons held, as our own button events told (the mouse messages' wParam).
WPARAM ButtonsHeld = 0;
// Test runs' scripted devices.
bool Scripted = false;
// Client point of the last scripted move; scripted buttons and wheel turns take their position
// from it.
TPoint ScriptedPoint;

// Every translator asks this before it queues. The null check covers SDL events whose window is
// none of ours; the Destroyed check covers windows whose object outlives them.
bool AcceptsInput(HWND window)
{
    return window != nullptr && !window->Destroyed.load();
}

// May give nullptr, so the result goes through AcceptsInput before it is used.
HWND Target(uint32_t windowId)
{
    return Window_FromSDLWindowID(windowId);
}

// Keypad digits and the decimal key: numbers with NumLock on, the navigation
// keys printed on them otherwise.
uint8_t KeypadKey(SDL_Scancode code, bool numLock)
{
    // Indexed by the digit on the key: 7 gives VK_HOME, 0 gives VK_INSERT.
    static const uint8_t navigation[10] = {VK_INSERT, VK_END,   VK_DOWN, VK_NEXT, VK_LEFT,
                                           VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
    int digit = -1;
    // SDL orders these scancodes 1 to 9 and then 0, so 0 needs its own test. Keypad 7 lies 6 after
    // KP_1, which makes digit 7: VK_NUMPAD0 + 7 with NumLock on, VK_HOME with it off.
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        digit = 1 + (code - SDL_SCANCODE_KP_1);
    else if (code == SDL_SCANCODE_KP_0)
        digit = 0;
    if (digit >= 0)
        return numLock ? static_cast<uint8_t>(VK_NUMPAD0 + digit) : navigation[digit];
    if (code == SDL_SCANCODE_KP_PERIOD)
        return numLock ? VK_DECIMAL : VK_DELETE;
    // 0 tells the caller to go on looking; the keypad's operators and Enter are found by
    // KeyByPosition.
    return 0;
}

// Keys found by their position on the keyboard.
uint8_t KeyByPosition(SDL_Scancode code)
{
    // The navigation keys here are the separate ones, which keep their meaning whatever NumLock
    // says. The keypad's share of the same codes comes from KeypadKey.
    switch (code) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return VK_RETURN;
    case SDL_SCANCODE_ESCAPE:
        return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE:
        return VK_BACK;
    case SDL_SCANCODE_TAB:
        return VK_TAB;
    case SDL_SCANCODE_SPACE:
        return VK_SPACE;
    case SDL_SCANCODE_CAPSLOCK:
        return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK:
        return VK_SCROLL;
    case SDL_SCANCODE_PAUSE:
        return VK_PAUSE;
    case SDL_SCANCODE_INSERT:
        return VK_INSERT;
    case SDL_SCANCODE_HOME:
        return VK_HOME;
    case SDL_SCANCODE_PAGEUP:
        return VK_PRIOR;
    case SDL_SCANCODE_DELETE:
        return VK_DELETE;
    case SDL_SCANCODE_END:
        return VK_END;
    case SDL_SCANCODE_PAGEDOWN:
        return VK_NEXT;
    case SDL_SCANCODE_RIGHT:
        return VK_RIGHT;
    case SDL_SCANCODE_LEFT:
        return VK_LEFT;
    case SDL_SCANCODE_DOWN:
        return VK_DOWN;
    case SDL_SCANCODE_UP:
        return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE:
        return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS:
        return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS:
        return VK_ADD;
    case SDL_SCANCODE_APPLICATION:
        return VK_APPS;
    case SDL_SCANCODE_LGUI:
        return VK_LWIN;
    case SDL_SCANCODE_RGUI:
        return VK_RWIN;
    // Windows' key messages carry the generic codes, not the left/right ones.
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return VK_CONTROL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return VK_SHIFT;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return VK_MENU;
    // Punctuation keys by position, with the US layout's codes (the console
    // key is the one left of "1" on every layout).
    case SDL_SCANCODE_GRAVE:
        return VK_OEM_3;
    case SDL_SCANCODE_MINUS:
        return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS:
        return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET:
        return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
        return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON:
        return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE:
        return VK_OEM_7;
    case SDL_SCANCODE_COMMA:
        return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD:
        return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return VK_OEM_102;
    default:
        return 0;
    }
}

} // namespace

// The Windows virtual-key code of a key; 0 for keys Windows has no code for.
// Letters follow the layout (as Windows does); keys whose symbol is no Latin
// letter (other alphabets) fall back on their position.
uint8_t Window_VirtualKeyOf(const SDL_Keysym& key)
{
    // Has to come before the position lookups: on a French layout the key in the US Q position
    // types "a" and must give 'A', not 'Q'.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return static_cast<uint8_t>('A' + (key.sym - SDLK_a));
    SDL_Scancode code = key.scancode;
    // Digits go by position, so the top row still gives '1' to '9' on layouts where those keys
    // type other symbols unshifted. As on the keypad, SDL places 0 after 9.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return static_cast<uint8_t>('1' + (code - SDL_SCANCODE_1));
    if (code == SDL_SCANCODE_0)
        return '0';
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return static_cast<uint8_t>(VK_F1 + (code - SDL_SCANCODE_F1));
    // SDL's scancodes for F13 to F24 do not follow on from F12, while the Windows codes run
    // without a gap: F13 becomes VK_F1 + 12.
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F24)
        return static_cast<uint8_t>(VK_F1 + 12 + (code - SDL_SCANCODE_F13));
    if (uint8_t keypad = KeypadKey(code, (key.mod & KMOD_NUM) != 0))
        return keypad;
    if (uint8_t positional = KeyByPosition(code))
        return positional;
    // Reached when the symbol was no Latin letter. With a Cyrillic layout, the key in the US W
    // position gives 'W' here, so key bindings keep working.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return static_cast<uint8_t>('A' + (code - SDL_SCANCODE_A));
    return 0;
}

namespace {

// Queues one key message for a press, repeat or release. AltHeld is brought up to date before the
// early return, so even a key without a Windows code, or one for a window that takes no input,
// keeps it current for the text that follows.
void TranslateKey(const SDL_KeyboardEvent& key, bool down)
{
    HWND window = Target(key.windowID);
    uint8_t vk = Window_VirtualKeyOf(key.keysym);
    bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    bool isAlt = vk == VK_MENU;
    // Alt with Ctrl (AltGr on many layouts) types ordinary keys, as on Windows.
    AltHeld = !ctrl && (isAlt ? down : alt);
    if (!AcceptsInput(window) || vk == 0)
        return;
    // Alt counts as a system key by itself, because on its release the modifier state may no
    // longer contain it. Ctrl turns all of this off, F10 included.
    bool system = !ctrl && (alt || isAlt || vk == VK_F10);
    // The low word of lParam is the repeat count; each SDL event stands for one press, so it is 1.
    LPARAM lParam = 1;
    if (alt)
        lParam |= KF_ALTDOWN_BIT;
    // This bit says the key was already down before the message, which holds for an automatic
    // repeat and for every release.
    if (!down || key.repeat)
        lParam |= KF_REPEAT_BIT;
    if (!down)
        lParam |= KF_UP_BIT;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    Window_QueueMessage(window, message, vk, lParam);
}

// Queues one message per UTF-16 unit, so a character outside the basic plane, such as an emoji,
// arrives as two messages, high surrogate first. Whether they are system characters depends on
// AltHeld, set by the key event before.
void TranslateText(const SDL_TextInputEvent& text)
{
    HWND window = Target(text.windowID);
    if (!AcceptsInput(window))
        return;
    std::u16string units = OS_MultiByteToWide(CP_UTF8, std::string(text.text));
    UINT message = AltHeld ? WM_SYSCHAR : WM_CHAR;
    for (char16_t unit : units)
        Window_QueueMessage(window, message, unit, 1);
}

// Reads the modifiers as SDL knows them at the time of translation, since SDL's mouse events carry
// none of their own.
WPARAM ModifierKeys()
{
    SDL_Keymod mod = SDL_GetModState();
    WPARAM keys = 0;
    if (mod & KMOD_SHIFT)
        keys |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        keys |= MK_CONTROL;
    return keys;
}

// 0 for further buttons, such as the side buttons. Such a flag leaves ButtonsHeld unchanged, and
// TranslateButton drops the event.
WPARAM ButtonFlag(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return MK_LBUTTON;
    case SDL_BUTTON_RIGHT:
        return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
        return MK_MBUTTON;
    default:
        return 0;
    }
}

// Takes the buttons from the event itself rather than from ButtonsHeld, so they match the moment
// of the move.
void TranslateMotion(const SDL_MouseMotionEvent& motion)
{
    HWND window = Target(motion.windowID);
    if (!AcceptsInput(window))
        return;
    WPARAM keys = ModifierKeys();
    if (motion.state & SDL_BUTTON_LMASK)
        keys |= MK_LBUTTON;
    if (motion.state & SDL_BUTTON_RMASK)
        keys |= MK_RBUTTON;
    if (motion.state & SDL_BUTTON_MMASK)
        keys |= MK_MBUTTON;
    Window_QueueMessage(window, WM_MOUSEMOVE, keys, MakeLParam(motion.x, motion.y));
}

// A double click arrives as a second plain button-down: the window class asks
// for no double-click messages.
void TranslateButton(const SDL_MouseButtonEvent& button, bool down)
{
    // ButtonsHeld is updated before the window is checked; otherwise a release that reaches no
    // live window would leave the button held in later messages. A press therefore carries its own
    // flag and a release does not: letting go of left with right still down sends MK_RBUTTON
    // alone.
    WPARAM flag = ButtonFlag(button.button);
    if (down)
        ButtonsHeld |= flag;
    else
        ButtonsHeld &= ~flag;
    HWND window = Target(button.windowID);
    if (!AcceptsInput(window) || flag == 0)
        return;
    UINT message = 0;
    switch (button.button) {
    case SDL_BUTTON_LEFT:
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    // Only the middle button can get here, as other buttons had flag 0 and returned above.
    default:
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    }
    Window_QueueMessage(window, message, ButtonsHeld | ModifierKeys(), MakeLParam(button.x, button.y));
}

// 120 per notch, positive away from the user; finer wheels give their share.
void TranslateWheel(const SDL_MouseWheelEvent& wheel)
{
    HWND window = Target(wheel.windowID);
    if (!AcceptsInput(window))
        return;
    // The precise value is preferred for wheels that report parts of a notch; the whole count
    // serves when it is 0.
    double notches = wheel.preciseY != 0.0f ? wheel.preciseY : static_cast<double>(wheel.y);
    // A flipped wheel reports its directions reversed, so the sign is turned back to keep positive
    // away from the user.
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    // A quarter notch gives 0.25 * 120 = 30. The result is clamped because the delta travels as a
    // signed 16-bit value in the high word of wParam, and a turn that rounds to 0 sends nothing.
    long delta = std::lround(notches * WHEEL_DELTA);
    delta = std::clamp(delta, -32768L, 32767L);
    if (delta == 0)
        return;
    // Windows gives the wheel's position in screen pixels.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window->Sdl, &wx, &wy);
    Window_QueueMessage(window, WM_MOUSEWHEEL, MakeWParam(static_cast<int32_t>(ButtonsHeld | ModifierKeys()), delta),
                        MakeLParam(wheel.mouseX + wx, wheel.mouseY + wy));
}

void TellFocus(HWND window, bool focused)
{
    if (FocusListener != nullptr)
        FocusListener(window, focused);
}

// Shared by real focus, restoring and forced activation. Active is set first, so a second focus
// event finds the window active and sends no duplicate messages. The listener is told last, once
// both messages are queued.
void Activate(HWND window, WPARAM how)
{
    window->Active = true;
    Window_QueueMessage(window, WM_ACTIVATE, how, 0);
    Window_QueueMessage(window, WM_SETFOCUS, 0, 0);
    TellFocus(window, true);
}

// Only ever grows. Relaxed order is enough because the number guards no other data.
std::atomic<uint64_t> ContentLosses{0};

// Window events after which the drawn picture may have to be drawn again: the window came into
// view, was uncovered or changed size.
bool LosesContent(uint8_t event)
{
    switch (event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        return true;
    default:
        return false;
    }
}

// Keeps Active, Minimised and CloseQueued in step with the messages queued, and uses them to drop
// repeated reports, since SDL may tell one change through several events.
void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    HWND window = Target(event.windowID);
    if (!AcceptsInput(window))
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!window->Active)
            Activate(window, WA_ACTIVE);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Under forced activity the loss is ignored altogether, so the window stays Active and
        // neither the procedure nor the listener hears of it.
        if (window->Active && !Window_ForceActive()) {
            window->Active = false;
            Window_QueueMessage(window, WM_ACTIVATE, WA_INACTIVE, 0);
            Window_QueueMessage(window, WM_KILLFOCUS, 0, 0);
            TellFocus(window, false);
        }
        break;
    // Focus loss and minimising can come in either order. If the loss came first, Active is
    // already false and only the WM_ACTIVATE with the minimised flag is sent; if this comes first,
    // the later loss finds Active false and does nothing.
    case SDL_WINDOWEVENT_MINIMIZED:
        if (window->Minimised || Window_ForceActive())
            break;
        window->Minimised = true;
        // Must be noted before Active is cleared below; restoring uses it to decide whether to
        // activate again.
        window->ActiveBeforeMinimise = window->Active;
        // Inactive with the minimised flag in the high word.
        Window_QueueMessage(window, WM_ACTIVATE, MakeWParam(WA_INACTIVE, 1), 0);
        if (window->Active) {
            window->Active = false;
            Window_QueueMessage(window, WM_KILLFOCUS, 0, 0);
            TellFocus(window, false);
        }
        break;
    // A minimised window can come back maximised, so both events end the minimised state. For a
    // window that was not minimised they change nothing here.
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (!window->Minimised)
            break;
        window->Minimised = false;
        // Some systems keep the focus on a minimised window and never report
        // it gained again: the window would stay paused.
        if (!window->Active &&
            (window->ActiveBeforeMinimise || (SDL_GetWindowFlags(window->Sdl) & SDL_WINDOW_INPUT_FOCUS) != 0))
            Activate(window, MakeWParam(WA_ACTIVE, 1));
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // While a close request is waiting, further ones are dropped, so the procedure is not
        // asked twice.
        if (!window->CloseQueued) {
            window->CloseQueued = true;
            Window_QueueMessage(window, WM_CLOSE, 0, 0);
        }
        break;
    default:
        break;
    }
}

} // namespace

void Window_SetFocusListener(TWindowFocusListener listener)
{
    FocusListener = listener;
}

// The focus listener and the count of content losses are left as they are.
void Window_ResetInputState()
{
    AltHeld = false;
    ButtonsHeld = 0;
    Scripted = false;
    ScriptedPoint = {};
}

// Reads the environment on each call; only the exact value "1" turns it on.
bool Window_ForceActive()
{
    return OS_GetEnv("DUSKMARCH_FORCE_ACTIVE") == "1";
}

// Does nothing for a window that is already active, so repeated calls queue the activation
// messages once.
void Window_ActivateForced(HWND window)
{
    if (AcceptsInput(window) && !window->Active && Window_ForceActive())
        Activate(window, WA_ACTIVE);
}

void Window_SetScriptedInput(bool on)
{
    Scripted = on;
}

bool Window_ScriptedInput()
{
    return Scripted;
}

// Leaves the point untouched when scripted input is off, so the caller must look at the result
// before using it.
bool Window_ScriptedCursor(TPoint& client)
{
    if (Scripted)
        client = ScriptedPoint;
    return Scripted;
}

// The point is kept even if the window takes no messages, so later buttons and wheel turns still
// use the newest position.
void Window_ScriptedMove(HWND window, int32_t clientX, int32_t clientY)
{
    ScriptedPoint = {clientX, clientY};
    if (AcceptsInput(window))
        Window_QueueMessage(window, WM_MOUSEMOVE, ButtonsHeld, MakeLParam(clientX, clientY));
}

// Clicks at the point of the last scripted move, so a script moves first and then presses.
// ButtonsHeld changes before the window check, for the same reason as with real buttons. Unlike
// those, scripted messages carry no Shift or Ctrl flags, which keeps the real keyboard out of
// them.
void Window_ScriptedButton(HWND window, bool right, bool down)
{
    const WPARAM flag = right ? MK_RBUTTON : MK_LBUTTON;
    if (down)
        ButtonsHeld |= flag;
    else
        ButtonsHeld &= ~flag;
    if (!AcceptsInput(window))
        return;
    const UINT message = right ? (down ? WM_RBUTTONDOWN : WM_RBUTTONUP) : (down ? WM_LBUTTONDOWN : WM_LBUTTONUP);
    Window_QueueMessage(window, message, ButtonsHeld, MakeLParam(ScriptedPoint.X, ScriptedPoint.Y));
}

// Only F10 becomes a system key here, as scripted keys do not track a held Alt. A press has lParam
// 1; a release adds the bits for "was down" and "going up".
void Window_ScriptedKey(HWND window, uint8_t virtualKey, bool down)
{
    if (!AcceptsInput(window) || virtualKey == 0)
        return;
    const bool system = virtualKey == VK_F10;
    LPARAM lParam = 1;
    if (!down)
        lParam |= KF_REPEAT_BIT | KF_UP_BIT;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    Window_QueueMessage(window, message, virtualKey, lParam);
}

// The text is UTF-16 already and is sent unit by unit, always as ordinary characters whatever
// AltHeld says.
void Window_ScriptedText(HWND window, const std::u16string& text)
{
    if (!AcceptsInput(window))
        return;
    for (char16_t unit : text)
        Window_QueueMessage(window, WM_CHAR, unit, 1);
}

// The delta is in Windows units, 120 for a notch, and not in notches as SDL counts them. It is
// limited to 16 bits, and the client point is moved to screen pixels, as for a real wheel.
void Window_ScriptedWheel(HWND window, int32_t delta)
{
    if (!AcceptsInput(window))
        return;
    delta = std::clamp(delta, -32768, 32767);
    if (delta == 0)
        return;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window->Sdl, &wx, &wy);
    Window_QueueMessage(window, WM_MOUSEWHEEL, MakeWParam(static_cast<int32_t>(ButtonsHeld), delta),
                        MakeLParam(ScriptedPoint.X + wx, ScriptedPoint.Y + wy));
}

// Entry point for SDL events. Window events and the quit request still pass during a scripted run,
// so focus, minimising and closing go on working.
void Window_TranslateSDLEvent(const SDL_Event& event)
{
    // A scripted run hears nothing from the real devices.
    if (Scripted && (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT ||
                     event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
                     event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL))
        return;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key, event.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT:
        TranslateText(event.text);
        break;
    case SDL_MOUSEMOTION:
        TranslateMotion(event.motion);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateButton(event.button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL:
        TranslateWheel(event.wheel);
        break;
    case SDL_WINDOWEVENT:
        // Counted before the window is looked up, so an event for a window that takes no input
        // counts as well.
        if (LosesContent(event.window.event))
            ContentLosses.fetch_add(1, std::memory_order_relaxed);
        TranslateWindowEvent(event.window);
        break;
    case SDL_QUIT:
        // The application is asked to end (last window closed, or a signal):
        // the main window gets the same close request as from its frame.
        if (HWND window = Window_FirstLive(); window != nullptr && !window->CloseQueued) {
            // Shares the flag with the window's own close event: when SDL reports the close and
            // then the quit, the second finds it set and adds no other WM_CLOSE.
            window->CloseQueued = true;
            Window_QueueMessage(window, WM_CLOSE, 0, 0);
        }
        break;
    default:
        break;
    }
}

// A running total; a caller compares it with the value it saw before to learn whether content was
// lost in between.
uint64_t Window_ContentLosses()
{
    return ContentLosses.load(std::memory_order_relaxed);
}
