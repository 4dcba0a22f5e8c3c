// The map menu's state: one record that Duskmarch_MapMenu.cpp owns. Only the
// map group's files (and tests) include this header.
//
// Threads: main thread only.
#pragma once

class TGUI_GraphicWindow;

struct TMapMenuState {
    TGUI_GraphicWindow* Window = nullptr;
    bool HotkeyHeld = false;
};
extern TMapMenuState MapMenuState;
