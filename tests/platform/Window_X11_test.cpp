// The window layer on a real X server (Xvfb): a window that another client
// destroys is lost to the program, which hears of it as the close request of
// its frame, and the requests the program still makes on it (moving it,
// hiding it, destroying it at the end) neither end the process nor wait for
// the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/WindowSDL.h"
#include "tests/support/EnvOverride.h"
#include "tests/support/Xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::vector<UINT> Heard;

LRESULT HearingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Heard.push_back(message);
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// The top-level window of that title, 0 when there is none.
Window FindTopLevel(Display* display, const std::string& title) {
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XTextProperty name{};
        if (XGetWMName(display, children[i], &name) != 0 && name.value != nullptr) {
            if (std::string(reinterpret_cast<const char*>(name.value), name.nitems) == title)
                found = children[i];
            XFree(name.value);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

} // namespace

TEST(WindowX11Test, AWindowDestroyedByAnotherClientGetsItsCloseRequest) {
    TXvfb server;
    if (server.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TEnvOverride environment;
    environment.Set("DISPLAY", server.Name);
    environment.Set("SDL_VIDEODRIVER", "x11");
    Window_SetOpenGL(false);
    Heard.clear();
    TWindowCreateParams params;
    params.ClassName = "Test";
    params.Title = "Lost window test";
    params.Width = 64;
    params.Height = 48;
    params.Procedure = HearingProc;
    HWND window = Window_Create(params);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);

    Display* other = XOpenDisplay(server.Name.c_str());
    ASSERT_NE(other, nullptr);
    Window id = 0;
    TMsg msg;
    // The server is another process: waited for by the clock.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (id == 0 && std::chrono::steady_clock::now() < until) {
        PeekMessage(msg, false);
        id = FindTopLevel(other, params.Title);
        if (id == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(id, 0u);
    XDestroyWindow(other, id);
    XSync(other, False);
    XCloseDisplay(other);

    // The program still moves its window before it has heard of the loss:
    // the server's error on it ends neither the process nor the test.
    SetWindowPos(window, 5, 5, 60, 40);
    bool quit = false;
    until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!quit && std::chrono::steady_clock::now() < until) {
        while (!quit && PeekMessage(msg, true)) {
            quit = msg.Message == WM_QUIT;
            DispatchMessage(msg);
        }
        if (!quit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(quit) << "the loss was not heard of";
    EXPECT_NE(std::find(Heard.begin(), Heard.end(), WM_CLOSE), Heard.end());
    EXPECT_FALSE(IsWindow(window));
    // Destroying the lost window at the end does not wait for the server.
    Window_Shutdown();
    Window_SetOpenGL(true);
}
