// Our windows as the X server sees them. A window can vanish from outside:
// a tool or a window manager destroys it, and the program is never asked.
// Xlib's own answer to the errors that follow (drawing into the window, input
// set-up on it) is to print them and exit from inside the failing call, on
// whatever thread made it, with the program's locks held: the program may
// stay behind without a window, holding its single-instance name. Here a
// window of ours that the server no longer has is marked lost, the errors it
// causes are passed over, and the pump closes it as its frame's close button
// would, so the program ends in its own order.
#include <atomic>

#include "platform/window/Window_Internal.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <SDL_syswm.h>

namespace {

constexpr int SlotCount = 32;
// The X ids of our windows (0: free) and whether the server lost them. Read
// by the error handler on any thread.
std::atomic<unsigned long> SlotIds[SlotCount];
std::atomic<bool> SlotLost[SlotCount];
std::atomic<bool> AnyLost{false};
std::atomic<Display*> OurDisplay{nullptr};
XErrorHandler PreviousHandler = nullptr;

bool MarkLost(unsigned long id)
{
    if (id == 0)
        return false;
    for (int i = 0; i < SlotCount; ++i)
        if (SlotIds[i].load() == id) {
            SlotLost[i] = true;
            AnyLost = true;
            return true;
        }
    return false;
}

// Runs inside Xlib with the display locked: no Xlib calls, no allocation.
int OnXError(Display* display, XErrorEvent* error)
{
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && MarkLost(error->resourceid))
        return 0;
    // Once a window is lost, what still refers to it (its drawing surface,
    // its destruction at the end) fails in ways of its own.
    if (AnyLost)
        return 0;
    // SDL keeps the handler it found as its own fall-back: after the video
    // subsystem started again, the chain could lead back here.
    static thread_local bool passing = false;
    if (passing || PreviousHandler == nullptr)
        return 0;
    passing = true;
    const int result = PreviousHandler(display, error);
    passing = false;
    return result;
}

} // namespace

void Window_X11Started()
{
    if (SDL_strcmp(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "", "x11") != 0)
        return;
    // SDL's events carry the X events we need (a window's destruction).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    XErrorHandler previous = XSetErrorHandler(OnXError);
    if (previous != OnXError)
        PreviousHandler = previous;
}

void Window_X11Watch(TWindowObject& window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window.Sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    OurDisplay = info.info.x11.display;
    for (int i = 0; i < SlotCount; ++i) {
        unsigned long free = 0;
        if (SlotIds[i].compare_exchange_strong(free, info.info.x11.window)) {
            SlotLost[i] = false;
            window.XSlot = i;
            return;
        }
    }
}

bool Window_X11Lost(const TWindowObject& window)
{
    return AnyLost && window.XSlot >= 0 && SlotLost[window.XSlot];
}

void Window_X11TellHidden(const TWindowObject& window)
{
    Display* display = OurDisplay.load();
    if (display == nullptr || window.XSlot < 0)
        return;
    // SDL believes the window is still on the screen, and hiding or
    // destroying it would wait for the server to report it unmapped, which
    // it never will: the report is made here, for SDL's next look.
    XEvent event{};
    event.xunmap.type = UnmapNotify;
    event.xunmap.display = display;
    event.xunmap.event = SlotIds[window.XSlot].load();
    event.xunmap.window = event.xunmap.event;
    event.xunmap.from_configure = False;
    XPutBackEvent(display, &event);
}

void Window_X11Event(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify)
        MarkLost(x.xdestroywindow.window);
}

void Window_X11Settle()
{
    // The errors of destroying a lost window come back later: they are taken
    // here, while the handler that passes over them is still in place. The
    // round trip also brings in every event the server still had for the
    // windows just destroyed, so that whoever drains the queue next (a new
    // window on the same connection) finds none of them arriving later.
    if (Display* display = OurDisplay.load(); display != nullptr)
        XSync(display, False);
}

void Window_X11Forget()
{
    for (int i = 0; i < SlotCount; ++i) {
        SlotIds[i] = 0;
        SlotLost[i] = false;
    }
    AnyLost = false;
    OurDisplay = nullptr;
}
