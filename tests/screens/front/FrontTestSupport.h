// What the front end's screen tests share: a row of a screen's input table
// (its id, the player's input, what must follow); the windows a screen goes
// on to, standing in for the real ones (each draws the "2D" scene and, while
// asked, closes itself: a request must come from inside a frame); and a
// screen's window taken down as a test leaves it.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/QX9_Render_Scenes.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/kit/Duskmarch_Base.h"

// Drive and Check take the test itself, so that they reach its fixture.
template <typename TTest> struct TInputRow {
    const char* Row;
    void (*Drive)(TTest&);
    void (*Check)(TTest&);
};

// Out of the open windows, its handler told of its end, its screen freed
// and the window deleted.
inline void DestroyScreenWindow(TGUI_Window* window, void (*freeScreen)())
{
    GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), window), GUI_OpenWindows.end());
    window->Handler(GUI_STATE_DESTROY, window);
    freeScreen();
    delete window;
}

struct TStandInWindows {
    static inline bool Closing = false;

    static void Handler(int32_t state, TGUI_Window* window)
    {
        if (state != GUI_STATE_ACTIVE)
            return;
        RenderAndPresentScene(window->DrawScene);
        if (Closing)
            RequestScreenClose(window);
    }

    // A stand-in of the slot's kind of window put in the slot the screen
    // opens.
    template <typename TWindow> void Put(TWindow*& slot, const char* name)
    {
        auto* window = new TWindow(MainRender, name);
        window->Handler = Handler;
        window->DrawScene = MainRender->Scene_Find("2D")->Index;
        slot = window;
        Slots.push_back([&slot] {
            if (slot == nullptr)
                return;
            GUI_OpenWindows.erase(std::remove(GUI_OpenWindows.begin(), GUI_OpenWindows.end(), slot),
                                  GUI_OpenWindows.end());
            delete slot;
            slot = nullptr;
        });
    }

    // Out of the open windows and freed, each slot emptied.
    void Free()
    {
        for (const std::function<void()>& free : Slots)
            free();
        Slots.clear();
    }

    std::vector<std::function<void()>> Slots;
};
