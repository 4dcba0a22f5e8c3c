// The tutorials' state: the page shown, browser or pop-up, and the texts.
// Written by the tutorials (screens/front/menus/Duskmarch_Tutorials.cpp) only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/files/QX9_System_Ini.h"
#include "screens/front/menus/Duskmarch_Tutorials.h"

struct TTutorialsState {
    // The browser's or the pop-up's window, nullptr while none is shown.
    TGUI_Window* Window = nullptr;
    TTutorialState Page;
    uint8_t FromList = 0;          // the window shows the browser (1) or a pop-up (0)
    std::unique_ptr<TIniFile> Ini; // kept for the list texts
};
extern TTutorialsState TutorialsState;
