// Shared by the files of platform/window only.
#pragma once

#include <atomic>

#include "platform/window/WindowSDL.h"

struct TWindowObject {
    SDL_Window* Sdl = nullptr;
    uint32_t SdlId = 0;
    std::string ClassName;
    std::string Title;
    TWindowStyle Style = TWindowStyle::Captioned;
    WNDPROC Procedure = nullptr;
    // Read by PostMessage on any thread; the object itself lives until
    // Window_Shutdown.
    std::atomic<bool> Destroyed{false};
    // A WM_CLOSE from the system is waiting in the queue: SDL reports a close
    // twice (the window's close, then the application's quit).
    bool CloseQueued = false;
    // Activation as the procedure last heard of it.
    bool Active = false;
    bool Minimised = false;
    bool ActiveBeforeMinimise = false;
    // The window's place among those the X server is watched for; -1 none.
    int XSlot = -1;
    bool LossHandled = false; // its loss is known to SDL and closes it
};

// Appends a message to the queue (any thread).
void Window_QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The first live window: where the application's quit and raise requests go.
HWND Window_FirstLive();
// Turns one SDL event into the messages a Windows window would get, queued in
// order (Window_Input.cpp).
void Window_TranslateSDLEvent(const SDL_Event& event);
// Scripted input: the cursor's client point while it is on (false when off).
bool Window_ScriptedCursor(TPoint& client);
// A shown window that must count as active (DUSKMARCH_FORCE_ACTIVE) gets its
// activation messages now.
void Window_ActivateForced(HWND window);
// Forgets the input state (held Alt) between runs.
void Window_ResetInputState();
// The program icon as 32 x 32 RGBA pixels (Window_Icon.cpp).
const uint32_t* Window_ProgramIconPixels(int& width, int& height);

// The X server's side (Window_X11.cpp). After the video subsystem started:
// watch for our windows' loss (when the driver is X11).
void Window_X11Started();
// A created window is watched from now on.
void Window_X11Watch(TWindowObject& window);
// The X server no longer has the window (destroyed from outside).
bool Window_X11Lost(const TWindowObject& window);
// Tells SDL that a lost window is off the screen (main thread).
void Window_X11TellHidden(const TWindowObject& window);
// Notes a window's destruction among the system's events.
void Window_X11Event(const SDL_Event& event);
// Before the video subsystem ends: takes the errors still due on lost windows.
void Window_X11Settle();
// With the windows gone: watches nothing.
void Window_X11Forget();
