// Duskmarch_Console: the developer console. It slides down from the top of
// the screen over whatever window is active: live render statistics at the
// left, the object under the mouse at the right, and between them the log
// pane with the one-line edit under it. Its commands inspect or change the
// running game (armies, experience, story events, scenario variables).
//
// Every screen's frame drives it through the screen kit's UpdateConsole and
// asks IsConsoleOpen before its hot keys; CreateConsole installs both.
//
// Threads: CreateConsole runs on the start-up loader thread before any
// screen is shown; everything else on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/gui/QX9_GUI_Console.h"

class TGUI_Edit;
class TGUI_Object;
class TGUI_Window;

// Colours of the console's text (alpha, red, green, blue).
inline constexpr uint32_t ConsoleGrey = 0xFF7F7F7Fu;
inline constexpr uint32_t ConsoleRed = 0xFFFF0000u;
inline constexpr uint32_t ConsoleGreen = 0xFF00FF00u;
inline constexpr uint32_t ConsoleYellow = 0xFFFFFF00u;
inline constexpr uint32_t ConsoleWhite = 0xFFFFFFFFu;

// The console's states.
enum TConsoleState : uint8_t {
    ConsoleNone = 0,    // not created
    ConsoleHidden = 1,  // above the screen
    ConsoleShown = 2,   // down, the edit takes the keyboard
    ConsoleHiding = 3,  // sliding up
    ConsoleShowing = 4, // sliding down
};

inline constexpr int32_t ConsoleKey = 192;       // the virtual key that toggles the console
inline constexpr int32_t ConsolePaneWidth = 180; // the statistics and object panes
inline constexpr int32_t ConsoleSideHeight = 150;
inline constexpr int32_t ConsoleLogHeight = 127; // the log pane, collapsed
inline constexpr int32_t ConsoleEditHeight = 22;
inline constexpr int32_t ConsoleMaxExperience = 1000000; // one "addexp" grant at most

extern const int32_t ConsoleSlideTime; // 200 ms

struct TConsoleCommand {
    std::string Name; // trimmed, lower case
    void (*Handler)(const std::string& arguments) = nullptr;
};

// Builds the panes, the edit, the sprites and fonts, registers the commands
// and installs the screen kit's console hooks.
void CreateConsole();
// Frees what CreateConsole made and takes the hooks out (the program's end;
// tests).
void FreeConsole();
// The console's edit line, nullptr before it is made (PlayServices.ConsoleEditLine).
TGUI_Object* ConsoleEditObject();
// The per-frame step behind the screen kit's UpdateConsole.
void UpdateConsoleFrame();
// Shown or sliding; behind the screen kit's IsConsoleOpen.
bool ConsoleIsOpen();

// Makes the log pane with the two fonts, empties the command list and
// registers "clear" and "help" (a log without the window; tests).
void CreateConsoleLog(T3D_Render* render, int32_t regularFont, int32_t emphasisFont);
// Empties the command list and registers the eighteen commands in order.
void RegisterConsoleCommands();

void RegisterConsoleCommand(const std::string& name, void (*handler)(const std::string& arguments));
// Lower-cases and trims the line, echoes it and runs every command of its
// name in registration order; an unknown command gets a two-line hint.
void ExecuteConsoleLine(const std::string& line);
// The edit's commit (Enter with text): the line runs, the edit is emptied
// and keeps the keyboard.
void ConsoleEditEnter(TGUI_Object* edit);
// Whether a scenario runs and may be touched; prints the refusal when not.
bool ConsoleCheckScenarioAccess();
// Gives experience to one personage in steps of 50, each followed by the
// level check, and logs the grant.
void ConsoleAddExperience(int32_t army, int32_t slot, int32_t amount);

// The log pane's height: 127 collapsed, half the GUI height expanded; the
// background and the edit follow it.
void SetConsoleLogHeight(int32_t height);

// A pane's y at e ms into a slide of the given direction (showing: from
// -height to 0; hiding: from 0 to -height), e clamped to the slide time.
int32_t ConsolePaneY(uint8_t state, int32_t elapsed, int32_t height);

// The text of a log pane line, its segments joined (tests, dumps).
std::string ConsoleLineText(const TGUI_ConsoleLine& line);
