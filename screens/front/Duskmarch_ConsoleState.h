// The developer console's state: its slide, its commands, its panes and edit
// line and the pictures and fonts it draws with. Written by the console
// (screens/front/Duskmarch_Console.cpp) only; tests read it.
//
// Threads: filled by CreateConsole on the start-up loader thread, then the
// main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gui/QX9_GUI_Console.h"
#include "screens/front/Duskmarch_Console.h"

struct TConsoleScreenState {
    uint8_t State = ConsoleNone;       // a TConsoleState
    int32_t SlideStart = 0;            // frame time at which the current slide began
    TGUI_Window* LastWindow = nullptr; // the active window of the last shown frame
    std::vector<TConsoleCommand> Commands;
    // The three panes; nullptr before they are made.
    std::unique_ptr<TGUI_ConsoleHelper> StatsPane;
    std::unique_ptr<TGUI_ConsoleHelper> ObjectPane;
    std::unique_ptr<TGUI_ConsoleHelper> LogPane;
    // The edit line (every screen's window shows it: ConsoleEditObject); nullptr before it is made.
    TGUI_Edit* Edit = nullptr;
    // The backgrounds behind the statistics, object and log panes, the edit
    // and the version label, the version text, and the two fonts.
    int32_t Backgrounds[5] = {-1, -1, -1, -1, -1};
    int32_t VersionSprite = -1;
    int32_t RegularFont = -1;
    int32_t EmphasisFont = -1;
};
extern TConsoleScreenState ConsoleScreen;
