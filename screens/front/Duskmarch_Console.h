// Duskmarch_Console: the developer console's command line: the registered
// commands, the parsing of a typed line and the log pane it writes to.
//
// Threads: the main thread (the console's frame step and its edit line).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/QX9_GUI_Console.h"

// Colours of the console's text (alpha, red, green, blue).
inline constexpr uint32_t ConsoleGrey = 0xFF7F7F7Fu;
inline constexpr uint32_t ConsoleRed = 0xFFFF0000u;
inline constexpr uint32_t ConsoleGreen = 0xFF00FF00u;
inline constexpr uint32_t ConsoleYellow = 0xFFFFFF00u;
inline constexpr uint32_t ConsoleWhite = 0xFFFFFFFFu;

struct TConsoleCommand {
    std::string Name; // trimmed, lower case
    void (*Handler)(const std::string& arguments) = nullptr;
};
extern std::vector<TConsoleCommand> ConsoleCommands;

// The log pane (command echo and output); nullptr before it is made.
extern std::unique_ptr<TGUI_ConsoleHelper> ConsoleLogPane;

// Makes the log pane with the two fonts, empties the command list and
// registers the commands built so far ("clear", "help").
void CreateConsoleLog(T3D_Render* render, int32_t regularFont, int32_t emphasisFont);

void RegisterConsoleCommand(const std::string& name, void (*handler)(const std::string& arguments));
// Lower-cases and trims the line, echoes it and runs every command of its
// name in registration order; an unknown command gets a two-line hint.
void ExecuteConsoleLine(const std::string& line);

// The text of a log pane line, its segments joined (tests, dumps).
std::string ConsoleLineText(const TGUI_ConsoleLine& line);
