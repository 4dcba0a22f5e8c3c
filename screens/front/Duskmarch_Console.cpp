#include "screens/front/Duskmarch_Console.h"

#include <cctype>

std::vector<TConsoleCommand> ConsoleCommands;
std::unique_ptr<TGUI_ConsoleHelper> ConsoleLogPane;

namespace {

std::string ConsoleTrimLower(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    std::string result = text.substr(first, last - first);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

void ConsoleWrite(const std::string& text, uint8_t emphasis, uint32_t colour)
{
    if (ConsoleLogPane != nullptr)
        ConsoleLogPane->Write(text, emphasis, colour);
}

void ConsoleNewLine()
{
    if (ConsoleLogPane != nullptr)
        ConsoleLogPane->NewLine();
}

void ConsoleCommandClear(const std::string&)
{
    if (ConsoleLogPane == nullptr)
        return;
    ConsoleLogPane->Clear();
    ConsoleLogPane->SetCursor(0, -1);
    ConsoleWrite("Console cleared.", 0, ConsoleGrey);
}

void ConsoleCommandHelp(const std::string&)
{
    ConsoleNewLine();
    ConsoleNewLine();
    ConsoleWrite("Wellcome to developers console!", 1, ConsoleWhite);
    ConsoleNewLine();
    ConsoleWrite("Registered commands:", 1, ConsoleWhite);
    ConsoleNewLine();
    for (size_t i = 0; i < ConsoleCommands.size(); ++i) {
        if (i == 15 || i == 31)
            ConsoleNewLine();
        ConsoleWrite("  " + ConsoleCommands[i].Name, 0, ConsoleWhite);
    }
}

} // namespace

void CreateConsoleLog(T3D_Render* render, int32_t regularFont, int32_t emphasisFont)
{
    ConsoleLogPane = std::make_unique<TGUI_ConsoleHelper>(render, regularFont, emphasisFont);
    ConsoleCommands.clear();
    RegisterConsoleCommand("clear", ConsoleCommandClear);
    RegisterConsoleCommand("help", ConsoleCommandHelp);
}

void RegisterConsoleCommand(const std::string& name, void (*handler)(const std::string& arguments))
{
    ConsoleCommands.push_back({ConsoleTrimLower(name), handler});
}

void ExecuteConsoleLine(const std::string& line)
{
    const std::string text = ConsoleTrimLower(line);
    std::string command = text;
    std::string arguments;
    const size_t blank = text.find(' ');
    if (blank != std::string::npos) {
        command = text.substr(0, blank);
        arguments = ConsoleTrimLower(text.substr(blank + 1));
    }
    if (command == "clr")
        command = "clear";
    else if (command == "?")
        command = "help";

    ConsoleNewLine();
    ConsoleWrite("console>", 0, ConsoleGrey);
    ConsoleWrite(" " + command + " " + arguments, 0, ConsoleWhite);

    bool matched = false;
    // A handler may register or clear commands; walk by index over a copy.
    const std::vector<TConsoleCommand> commands = ConsoleCommands;
    for (const TConsoleCommand& entry : commands) {
        if (entry.Name == command && entry.Handler != nullptr) {
            matched = true;
            entry.Handler(arguments);
        }
    }
    if (matched)
        return;
    ConsoleNewLine();
    ConsoleWrite("Unknown command:", 1, ConsoleWhite);
    ConsoleWrite(" " + command, 0, ConsoleRed);
    ConsoleNewLine();
    ConsoleWrite("  Use", 0, ConsoleGrey);
    ConsoleWrite(" ?", 1, ConsoleWhite);
    ConsoleWrite(" or", 0, ConsoleGrey);
    ConsoleWrite(" help", 1, ConsoleWhite);
    ConsoleWrite(" for detailed information about console commands.", 0, ConsoleGrey);
}

std::string ConsoleLineText(const TGUI_ConsoleLine& line)
{
    std::string text;
    for (const TGUI_ConsoleSegment& segment : line.Segments)
        text += segment.Text;
    return text;
}
