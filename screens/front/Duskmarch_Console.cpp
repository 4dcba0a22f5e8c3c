/*
 * Runs a text console that slides down over the game: a log with a command line, between a
 * statistics pane and a pane on the object under the mouse. ExecuteConsoleLine splits a typed
 * line, looks its first word up in ConsoleScreen.Commands and calls the handler, which answers
 * through the log pane. The parts share ConsoleScreen, whose State goes from hidden through
 * showing, shown and hiding back to hidden. CreateConsole has to come first, UpdateConsoleFrame
 * then moves and draws everything frame by frame, and FreeConsole ends it. Commands that touch a
 * scenario ask ConsoleCheckScenarioAccess before they read its tables.
 */
#include "screens/front/Duskmarch_Console.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "engine/QX9_System.h"
#include "engine/files/QX9_System_Ini.h"
#include "model/Support.h"
#include "model/personage/Personage_Rules.h"
#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Access.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/gui/QX9_GUI_GraphicWindow.h"
#include "render/QX9_Render.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "render/QX9_Render_Scenes.h"
#include "render/QX9_Render_Sprites.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/front/Duskmarch_ConsoleState.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/Duskmarch_LoadingState.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/Duskmarch_Map.h"

TConsoleScreenState ConsoleScreen;
// Length of a slide, in the units of GetFrameTime; ConsolePaneY divides by it, so it must not be
// 0.
const int32_t ConsoleSlideTime = 200;

namespace {

// The renderer goes at the program's end, before this unit's globals: a
// pane whose renderer is gone forgets it, and with it the text sprites that
// went with the renderer. Made after the panes, so undone before them.
struct TConsoleExitGuard {
    TConsoleExitGuard() = default;
    TConsoleExitGuard(const TConsoleExitGuard&) = delete;
    TConsoleExitGuard& operator=(const TConsoleExitGuard&) = delete;
    ~TConsoleExitGuard()
    {
        for (std::unique_ptr<TGUI_ConsoleHelper>* pane :
             {&ConsoleScreen.StatsPane, &ConsoleScreen.ObjectPane, &ConsoleScreen.LogPane})
            if (*pane != nullptr && (*pane)->Render != MainRender)
                (*pane)->Render = nullptr;
    }
};
// Globals of one unit are destroyed in the reverse order of their definition, so this must stay
// below ConsoleScreen for its destructor to find the panes still alive.
TConsoleExitGuard ConsoleExitGuard;

// Indexes into ConsoleScreen.Backgrounds. CreateConsole fills five entries by number, so a new
// value here also needs its loop and the array to grow.
enum TConsoleBackground { ConsoleBkgStats, ConsoleBkgObject, ConsoleBkgLog, ConsoleBkgEdit, ConsoleBkgVersion };

// Where the version label and its background stand (set at creation).
int32_t ConsoleVersionX = 0;
// The background is drawn at height 0 and made 8 taller than the text, so 4 leaves the same margin
// above and below it.
int32_t ConsoleVersionY = 4;
int32_t ConsoleVersionBkgX = 0;

// Cuts blanks and control characters from both ends and lowers A to Z only. The bytes are compared
// as unsigned, since code page letters above 127 would be negative in a signed char and be cut off
// as blanks.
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

// Text written before the log pane is made or after it is freed is dropped, so commands can report
// without testing the pane themselves.
void ConsoleWrite(const std::string& text, uint8_t emphasis, uint32_t colour)
{
    if (ConsoleScreen.LogPane != nullptr)
        ConsoleScreen.LogPane->Write(text, emphasis, colour);
}

void ConsoleNewLine()
{
    if (ConsoleScreen.LogPane != nullptr)
        ConsoleScreen.LogPane->NewLine();
}

void ConsoleDone()
{
    ConsoleNewLine();
    ConsoleWrite("Done.", 0, ConsoleGrey);
}

// Game texts are wide; the panes print in the fonts' code page.
std::string ConsoleAnsi(const std::u16string& text)
{
    // Goes through the system's ANSI code page, so characters that page lacks do not survive the
    // conversion.
    return OS_WideToMultiByte(OS_AnsiCodePage(), text);
}

// The console's own Russian texts are UTF-8 here; the panes print in the
// fonts' code page, where they read right in a Russian game.
void ConsoleWriteNative(const char* utf8, uint8_t emphasis, uint32_t colour)
{
    ConsoleWrite(ConsoleAnsi(TIniFile::BytesToWide(utf8)), emphasis, colour);
}

void ConsoleError(const std::string& text)
{
    ConsoleNewLine();
    ConsoleWrite("Error:", 1, ConsoleWhite);
    ConsoleWrite(" " + text, 0, ConsoleRed);
}

// ---------------------------------------------------------------------------
// Arguments

bool ConsoleIsHelpRequest(const std::string& arguments)
{
    // A command typed with nothing after it counts as asking for help, so handlers using this test
    // can rely on at least one argument being there. The word is searched for anywhere in the
    // text, not just as the first argument.
    return arguments.empty() || arguments.find("help") != std::string::npos || arguments.find('?') != std::string::npos;
}

// The blank-separated field (0-based) read leniently; a missing field gives
// the default.
int64_t ConsoleArgument(const std::string& arguments, size_t index, int64_t fallback)
{
    // Steps over any run of blanks before each field, so "500  3" has the fields "500" and "3"
    // however many blanks part them. Index 1 gives 3 here and index 2 gives the fallback. Tabs do
    // not separate fields.
    size_t position = 0;
    size_t field = 0;
    while (position < arguments.size()) {
        while (position < arguments.size() && arguments[position] == ' ')
            ++position;
        if (position >= arguments.size())
            break;
        size_t end = arguments.find(' ', position);
        if (end == std::string::npos)
            end = arguments.size();
        if (field == index)
            return StrToInt64Lenient(arguments.substr(position, end - position));
        ++field;
        position = end;
    }
    return fallback;
}

void ConsoleHelp(const char* description, const char* syntax)
{
    ConsoleNewLine();
    ConsoleWrite("  Description:", 1, ConsoleGrey);
    ConsoleWriteNative(description, 0, ConsoleWhite);
    ConsoleNewLine();
    ConsoleWrite("  Syntax:", 1, ConsoleGrey);
    ConsoleWrite(syntax, 0, ConsoleWhite);
}

std::string ConsoleArmyName(int32_t army)
{
    // The player's army gets its fixed label before the table is consulted. Any other number is
    // checked against the bounds of ArmyTexts first, and one outside them gives an empty name
    // instead of a read past the table.
    if (army == PlayerArmy)
        return "PLAYER_ARMY";
    return TRangeArray<TTextInfo, 0, MapArmyMax>::InRange(army) ? ConsoleAnsi(ArmyTexts[army].Name) : std::string();
}

// An army the typed number may name: a map army or a garrison that exists.
bool ConsoleArmyInRange(int64_t army)
{
    // Works on the 64-bit number as typed, so a huge value fails the range test before the cast
    // could wrap it into a valid army. With 10 armies and 5 garrisons, 0 to 15 pass on to
    // IsWorldArmy. Callers narrow the number only after this has returned true.
    return army >= 0 && army <= int64_t{ArmyCount} + GarrisonCount && IsWorldArmy(static_cast<int32_t>(army));
}

// ---------------------------------------------------------------------------
// The commands

void ConsoleCommandClear(const std::string&)
{
    if (ConsoleScreen.LogPane == nullptr)
        return;
    ConsoleScreen.LogPane->Clear();
    ConsoleScreen.LogPane->SetCursor(0, -1);
    ConsoleWrite("Console cleared.", 0, ConsoleGrey);
}

void ConsoleCommandHelp(const std::string&)
{
    ConsoleNewLine();
    ConsoleNewLine();
    ConsoleWrite("Welcome to developers console!", 1, ConsoleWhite);
    ConsoleNewLine();
    ConsoleWrite("Registered commands:", 1, ConsoleWhite);
    ConsoleNewLine();
    for (size_t i = 0; i < ConsoleScreen.Commands.size(); ++i) {
        // Breaks the list into rows: commands 0 to 14 share the first, 15 to 30 the second. With
        // the 18 that RegisterConsoleCommands adds, the last three land on the second row.
        if (i == 15 || i == 31)
            ConsoleNewLine();
        ConsoleWrite("  " + ConsoleScreen.Commands[i].Name, 0, ConsoleWhite);
    }
}

void ConsoleCommandInfo(const std::string&)
{
    // An empty value leaves the label alone on its line, which is how the headings of the
    // directive lists are printed.
    auto line = [](const char* label, const std::string& value) {
        ConsoleNewLine();
        ConsoleWrite(label, 1, ConsoleWhite);
        if (!value.empty())
            ConsoleWrite(value, 0, ConsoleWhite);
    };
    ConsoleNewLine();
    ConsoleNewLine();
    ConsoleWrite("Information:", 1, ConsoleWhite);
    line("  Program:", " Duskmarch v.1.0");
    ConsoleNewLine();
    ConsoleWrite("  Build status:", 1, ConsoleWhite);
    ConsoleWrite(" STABLE_BUILD", 1, ConsoleGreen);
    line("  Screen dimensions:",
         " " + std::to_string(RenderSettings.ScreenWidth) + " x " + std::to_string(RenderSettings.ScreenHeight));
    line("  GUI virtual screen dimensions:",
         " " + std::to_string(GUIVirtualSize.Width) + " x " + std::to_string(GUIVirtualSize.Height));
    line("  Debug directives:", "");
    line("  Configuration directives:", "");
    // These follow on the heading's line; the leading blanks in each text are what keeps them
    // apart.
    for (const char* directive :
         {"  DDS_TEXTURES", "  ENABLE_SOUND", "  ENABLE_CONSOLE", "  TUTORIALS", "  BETATEST", "  USE_XML_PARSER"})
        ConsoleWrite(directive, 0, ConsoleYellow);
    line("  Other directives:", "");
}

void ConsoleCommandExpand(const std::string&)
{
    // Only the height changes here. UpdateConsoleFrame reads it from the pane each frame, so the
    // edit and its background follow the new lower edge.
    SetConsoleLogHeight(GUIVirtualSize.Height / 2);
    ConsoleNewLine();
    ConsoleWrite("Console expanded.", 0, ConsoleGrey);
}

void ConsoleCommandCollapse(const std::string&)
{
    // Goes back to the height CreateConsole gave the pane, whatever it is now.
    SetConsoleLogHeight(ConsoleLogHeight);
    ConsoleNewLine();
    ConsoleWrite("Console collapsed.", 0, ConsoleGrey);
}

// The commands that only answer their help, or refuse outside a scenario.
template <const char* Description, const char* Syntax> void ConsoleCommandHelpOnly(const std::string& arguments)
{
    if (ConsoleIsHelpRequest(arguments)) {
        ConsoleHelp(Description, Syntax);
        return;
    }
    // The check prints the refusal itself, so its result is not needed here.
    ConsoleCheckScenarioAccess();
}

// Named arrays instead of literals in the registration, because a template argument cannot point
// at a string literal.
constexpr char AddGoldText[] = " добавить золота";
constexpr char AddGoldSyntax[] = " addgold amount [army]";
constexpr char AddPersText[] = " добавить перса";
constexpr char AddPersSyntax[] = " addpers persindex [army]";
constexpr char EventScanText[] = " показать названия событий с номера до номера";
constexpr char EventScanSyntax[] = " eventscan begin end";
constexpr char EventInfoText[] = " показать информацию по событию";
constexpr char EventInfoSyntax[] = " eventinfo number";
constexpr char BuildInfoText[] = " показать информацию по зданию";
constexpr char BuildInfoSyntax[] = " buildinfo number";
constexpr char ArmyHealText[] = " вылечить указанную армию";
constexpr char ArmyHealSyntax[] = " armyheal army";
constexpr char EventApplyText[] = " пометить событие как сработавшее";
constexpr char EventApplySyntax[] = " eventapplyresult number";

void ConsoleCommandAddExp(const std::string& arguments)
{
    if (ConsoleIsHelpRequest(arguments)) {
        ConsoleHelp(" добавить экспы", " addexp amount [army] [pers]");
        return;
    }
    if (!ConsoleCheckScenarioAccess())
        return;
    // Missing fields fall back to the player's army and to slot 0, which stands for everyone. So
    // "addexp 500" gives 500 to each personage of the player's army, while "addexp 500 3 2" gives
    // it to slot 2 of army 3 alone.
    const int64_t amount = ConsoleArgument(arguments, 0, 0);
    const int64_t army = ConsoleArgument(arguments, 1, PlayerArmy);
    const int64_t slot = ConsoleArgument(arguments, 2, 0);
    if (amount > 0) {
        // Typed numbers name tables: out of range, nothing is read or written.
        if (!ConsoleArmyInRange(army)) {
            ConsoleError("army " + std::to_string(army) + " out of range");
            return;
        }
        // Only the upper bound is tested, because 0 and negative slots are taken below as the
        // whole army.
        if (slot > ArmySlotCount) {
            ConsoleError("pers " + std::to_string(slot) + " out of range 1.." + std::to_string(ArmySlotCount));
            return;
        }
        // The limit is applied while the amount is still 64 bits wide, so the narrowing to int32_t
        // cannot turn a large number into a negative one.
        const int32_t grant = static_cast<int32_t>(std::min<int64_t>(amount, ConsoleMaxExperience));
        const int32_t a = static_cast<int32_t>(army);
        if (slot <= 0) {
            // The stored count is capped at the number of slots, which keeps the loop inside the
            // army's array even if the count is larger. Empty slots among them are skipped by
            // ConsoleAddExperience.
            const int32_t count = std::min<int32_t>(GameArmies[static_cast<size_t>(a)].PersonageCount, ArmySlotCount);
            for (int32_t s = 1; s <= count; ++s)
                ConsoleAddExperience(a, s, grant);
        } else {
            ConsoleAddExperience(a, static_cast<int32_t>(slot), grant);
        }
    }
    ConsoleDone();
}

// Prints the army's name and then one line for each filled slot, such as "#2 Name hit: 30/45(1)
// debt:5 pos: 1.3". The bracket holds the wounds and, like the debt, appears only when it is above
// 0.
void ConsoleCommandArmyInfo(const std::string& arguments)
{
    if (ConsoleIsHelpRequest(arguments)) {
        ConsoleHelp(" показать информацию по армии", " armyinfo army");
        return;
    }
    if (!ConsoleCheckScenarioAccess())
        return;
    const int64_t army = ConsoleArgument(arguments, 0, 0);
    if (!ConsoleArmyInRange(army)) {
        ConsoleError("army " + std::to_string(army) + " out of range");
        return;
    }
    const int32_t a = static_cast<int32_t>(army);
    ConsoleNewLine();
    ConsoleWrite(ConsoleArmyName(a), 0, ConsoleWhite);
    const int32_t count = std::min<int32_t>(GameArmies[static_cast<size_t>(a)].PersonageCount, ArmySlotCount);
    for (int32_t n = 1; n <= count; ++n) {
        const TPersonage& p = ArmyUnits[static_cast<size_t>(a)][n];
        // An empty slot is passed over without renumbering the rest, so the number after "#" is
        // the slot that addexp expects.
        if (p.UnitType == 0)
            continue;
        ConsoleNewLine();
        ConsoleWrite("#" + std::to_string(n) + " ", 0, ConsoleGrey);
        ConsoleWrite(p.Name.Str(), 0, ConsoleWhite);
        ConsoleWrite(" hit: ", 0, ConsoleGrey);
        ConsoleWrite(std::to_string(p.Hits), 0, ConsoleWhite);
        ConsoleWrite("/", 0, ConsoleGrey);
        ConsoleWrite(std::to_string(p.Stats[statHits]), 0, ConsoleWhite);
        if (p.Wounds > 0)
            ConsoleWrite("(" + std::to_string(p.Wounds) + ")", 0, ConsoleWhite);
        if (p.UpkeepDebt > 0) {
            ConsoleWrite(" debt:", 0, ConsoleGrey);
            ConsoleWrite(std::to_string(p.UpkeepDebt), 0, ConsoleWhite);
        }
        ConsoleWrite(" pos: ", 0, ConsoleGrey);
        ConsoleWrite(std::to_string(p.FormationRow) + "." + std::to_string(p.FormationColumn), 0, ConsoleWhite);
    }
}

void ConsoleCommandMapInfo(const std::string&)
{
    if (!ConsoleCheckScenarioAccess())
        return;
    auto line = [](const char* label, const std::string& value) {
        ConsoleNewLine();
        ConsoleWrite(label, 1, ConsoleWhite);
        if (!value.empty())
            ConsoleWrite(value, 0, ConsoleWhite);
    };
    static const char* const sizes[] = {" 512x512", " 640x640", " 768x768", " 1024x1024", " 1280x1280"};
    // Indexes the five sizes above; a class of 5 or more prints the label without a value instead
    // of reading past the table.
    const uint8_t sizeClass = MapStoryPreview.SizeClass;
    ConsoleNewLine();
    ConsoleNewLine();
    ConsoleWrite("Information about current scenario:", 1, ConsoleWhite);
    line("  Name:", " " + ConsoleAnsi(MapStory.Name));
    line("  File:", " " + LastScenarioName);
    line("  Size:", sizeClass < 5 ? sizes[sizeClass] : "");
    line("  Difficulty:", " " + std::to_string(GameDifficulty));
    line("  Events:", " 1..." + std::to_string(StoryEventCount));
    line("  Armies:", " 0..." + std::to_string(ArmyCount));
    line("  Buildings:", " 1..." + std::to_string(MapBuildings.Count));
    line("  Unical named personages:", " -1..." + std::to_string(NpcTypeCount));
    line("  Event variables:", " 1..." + std::to_string(ScenarioVariableCount));
}

void ConsoleCommandEventRun(const std::string& arguments)
{
    if (ConsoleIsHelpRequest(arguments)) {
        ConsoleHelp(" запустить событие на выполнение", " eventrun UID");
        return;
    }
    if (!ConsoleCheckScenarioAccess())
        return;
    // The argument is compared with each event's Uid, not with its place in the table. The place
    // found is what gets requested and what is printed between the brackets.
    const int64_t uid = ConsoleArgument(arguments, 0, 0);
    bool matched = false;
    // Events are numbered from 1 and entry 0 is not used, so a table of 41 entries holds events 1
    // to 40. An empty table gives -1 and the loop does not run.
    const int32_t count = std::min<int32_t>(StoryEventCount, static_cast<int32_t>(StoryEvents.size()) - 1);
    for (int32_t i = 1; i <= count; ++i) {
        // The search goes on after a match, so every event that carries this Uid is requested and
        // listed.
        if (StoryEvents[static_cast<size_t>(i)].Uid != uid)
            continue;
        matched = true;
        // The map screen opens the event at its next live frame.
        RequestStoryEvent(i);
        RequestMapEventCheck();
        // Titles live in a table of their own that may be shorter than the events; an event beyond
        // its end is shown with an empty title.
        const std::u16string title =
            static_cast<size_t>(i) < StoryEventTexts.size() ? StoryEventTexts[static_cast<size_t>(i)].Title : u"";
        ConsoleNewLine();
        ConsoleWrite("  Events[", 0, ConsoleGrey);
        ConsoleWrite(std::to_string(i), 0, ConsoleWhite);
        ConsoleWrite("] \"", 0, ConsoleGrey);
        ConsoleWrite(ConsoleAnsi(title), 0, ConsoleWhite);
        ConsoleWrite("\"", 0, ConsoleGrey);
        ConsoleWrite(" activated", 0, ConsoleGreen);
    }
    if (matched)
        ConsoleDone();
}

// One variable's segments, its value in the given colour.
void ConsoleWriteVariable(int32_t index, uint32_t valueColour)
{
    // Name and value are looked up in two separate vectors, each with its own bounds test, so a
    // variable without a name still shows its value. A negative index becomes a huge size_t and
    // fails both tests. The result reads like EventsVar[7] "Name" = 3.
    const std::u16string name = static_cast<size_t>(index) < ScenarioVariableNames.size()
                                    ? ScenarioVariableNames[static_cast<size_t>(index)]
                                    : u"";
    const int32_t value =
        static_cast<size_t>(index) < ScenarioVariables.size() ? ScenarioVariables[static_cast<size_t>(index)] : 0;
    ConsoleWrite("  EventsVar[", 0, ConsoleGrey);
    ConsoleWrite(std::to_string(index), 0, ConsoleWhite);
    ConsoleWrite("] \"", 0, ConsoleGrey);
    ConsoleWrite(ConsoleAnsi(name), 0, ConsoleWhite);
    ConsoleWrite("\"", 0, ConsoleGrey);
    ConsoleWrite(" = " + std::to_string(value), 0, valueColour);
}

// Variables that the table really holds (a count beyond the array is not
// trusted).
int32_t ConsoleVariableCount()
{
    // Entry 0 is not used, so 101 stored values mean variables 1 to 100. An empty vector gives -1,
    // which the max below lifts to 0.
    const int32_t held = static_cast<int32_t>(ScenarioVariables.size()) - 1;
    return std::max(0, std::min(ScenarioVariableCount, held));
}

void ConsoleCommandVarScan(const std::string& arguments)
{
    // Does not use ConsoleIsHelpRequest, because here an empty argument list is a real request: it
    // lists all the variables.
    if (arguments.find("help") != std::string::npos || arguments.find('?') != std::string::npos) {
        ConsoleHelp(" показать названия сценарных переменных с номера до номера", " varscan [begin] [end]");
        return;
    }
    if (!ConsoleCheckScenarioAccess())
        return;
    const int32_t count = ConsoleVariableCount();
    int64_t begin = ConsoleArgument(arguments, 0, 1);
    int64_t end = ConsoleArgument(arguments, 1, count);
    // The range is cut to what exists. With 40 variables, "varscan 38 90" lists 38 to 40 and
    // "varscan 0 2" lists 1 and 2. A beginning past the end lists nothing and still answers Done.
    if (begin <= 0)
        begin = 1;
    if (end > count)
        end = count;
    for (int64_t i = begin; i <= end; ++i) {
        ConsoleNewLine();
        ConsoleWriteVariable(static_cast<int32_t>(i), ConsoleYellow);
    }
    ConsoleDone();
}

void ConsoleCommandVarSet(const std::string& arguments)
{
    if (ConsoleIsHelpRequest(arguments)) {
        ConsoleHelp(" установить значение заданной сценарной переменной", " varset number value");
        return;
    }
    if (!ConsoleCheckScenarioAccess())
        return;
    const int64_t number = ConsoleArgument(arguments, 0, 0);
    const int64_t value = ConsoleArgument(arguments, 1, 0);
    // The upper limit comes from the vector's real size as well as the scenario's count, so the
    // write below stays inside the vector. Any other number changes nothing.
    if (number >= 1 && number <= ConsoleVariableCount()) {
        ScenarioVariables[static_cast<size_t>(number)] = static_cast<int32_t>(value);
        // Reads the value back from the table, so the line shows what was stored after the
        // narrowing to 32 bits.
        ConsoleWriteVariable(static_cast<int32_t>(number), ConsoleGreen);
    }
    ConsoleDone();
}

// ---------------------------------------------------------------------------
// The window side

T3D_Sprite* ConsoleSprite(int32_t sprite)
{
    // Negative numbers mean no sprite, and without a renderer there is none to find. Both give
    // null, which callers test instead of checking the renderer themselves.
    return MainRender != nullptr && sprite >= 0 ? MainRender->Sprite_Get(sprite) : nullptr;
}

void ConsoleSizeBackground(int32_t index, int32_t width, int32_t height)
{
    if (T3D_Sprite* sprite = ConsoleSprite(ConsoleScreen.Backgrounds[index]))
        sprite->SetSize(-1, static_cast<float>(width), static_cast<float>(height));
}

// The edit back in service: usable, seen, and taking the keyboard with its
// caret restarted.
void ConsoleActivateEdit()
{
    if (ConsoleScreen.Edit == nullptr)
        return;
    ConsoleScreen.Edit->Enabled = 1;
    ConsoleScreen.Edit->Visible = 1;
    ConsoleScreen.Edit->MouseUp();
    ConsoleScreen.Edit->ReleaseTime = GUI_Now();
}

void ConsoleDeactivateEdit()
{
    if (ConsoleScreen.Edit == nullptr)
        return;
    ConsoleScreen.Edit->Enabled = 0;
    ConsoleScreen.Edit->Visible = 0;
    // The focus is given up only when this edit holds it, so an edit of another window keeps the
    // keyboard. UpdateConsoleFrame calls this on each frame of the hiding slide, so it has to be
    // harmless when repeated.
    if (GUI_Input.FocusedEdit == ConsoleScreen.Edit)
        GUI_OnFocusLost();
}

int32_t ConsoleScene()
{
    // Gives the scene the active window draws in, since the console has none of its own. With no
    // processor or no active window it is -1, and UpdateConsoleFrame then leaves the panes' text
    // undrawn.
    const TGUI_Processor* processor = GUI_Input.Processor;
    return processor != nullptr && processor->ActiveWindow != nullptr ? processor->ActiveWindow->DrawScene : -1;
}

// Rewrites the figures each frame while the console is open. It dereferences StatsPane without a
// test; UpdateConsoleFrame has checked the pane before the call.
void ConsoleFillStats()
{
    TGUI_ConsoleHelper& pane = *ConsoleScreen.StatsPane;
    pane.SetCursor(0, -1);
    auto line = [&pane](const char* label, const std::string& value, bool newLine) {
        if (newLine)
            pane.NewLine();
        pane.Write(label, 1, ConsoleWhite);
        pane.Write(" " + value, 0, ConsoleWhite);
    };
    // Without a renderer the counts and sizes are shown as 0. The division by 1048576 drops the
    // fraction, so 5.5 megabytes are shown as 5.
    const int64_t meshBytes = MainRender != nullptr ? MainRender->MeshBytes : 0;
    const int64_t textureBytes = MainRender != nullptr ? MainRender->TextureBytes : 0;
    line("Meshes =",
         std::to_string(MainRender != nullptr ? MainRender->MeshCount : 0) + " (" +
             std::to_string(meshBytes / 1048576) + " Mb)",
         false);
    line("Textures =",
         std::to_string(MainRender != nullptr ? MainRender->TextureObjects : 0) + " (" +
             std::to_string(textureBytes / 1048576) + " Mb)",
         true);
    const T3D_Scene* scene = MainRender != nullptr ? MainRender->Scene_Get(-1) : nullptr;
    // Copies the scene's figures, or takes default ones when there is no scene, so the lines below
    // need no further test.
    const T3D_SceneStats stats = scene != nullptr ? scene->Stats : T3D_SceneStats{};
    line("FPS =", std::to_string(stats.FramesPerSecond), true);
    line("Passes =", std::to_string(stats.PassesRendered), true);
    line("Shaders =", std::to_string(stats.ShaderChanges), true);
    line("Textures =", std::to_string(stats.TextureChanges), true);
    line("DIPs =", std::to_string(stats.DrawCalls), true);
    line("Faces =", std::to_string(stats.Primitives), true);
}

void ConsoleFillObject()
{
    TGUI_ConsoleHelper& pane = *ConsoleScreen.ObjectPane;
    pane.Clear();
    const TGUI_Processor* processor = GUI_Input.Processor;
    TGUI_Window* window = processor != nullptr ? processor->ActiveWindow : nullptr;
    // -1 stands for no object under the mouse. The pane then shows that number and stops at the
    // null test below.
    const int32_t index = window != nullptr ? window->Hovered : -1;
    pane.Write("Object =", 1, ConsoleWhite);
    pane.Write(" " + std::to_string(index), 0, ConsoleWhite);
    TGUI_Object* object = index >= 0 && window != nullptr ? window->GetObject(index) : nullptr;
    if (object == nullptr)
        return;
    // Object names are asked for through TGUI_GraphicWindow, so for another kind of window the
    // cast gives null and the name stays empty.
    auto* graphic = dynamic_cast<TGUI_GraphicWindow*>(window);
    pane.NewLine();
    pane.Write("Object.Name = " + (graphic != nullptr ? graphic->GetObjectName(index) : std::string()), 0,
               ConsoleWhite);
    pane.NewLine();
    pane.Write(std::string("Object.Enable = ") + (object->Enabled != 0 ? "Yes" : "No"), 0, ConsoleWhite);
    pane.NewLine();
    pane.Write(std::string("Object.Visible = ") + (object->Visible != 0 ? "Yes" : "No"), 0, ConsoleWhite);
    pane.NewLine();
    pane.Write("Object.Body = " + std::to_string(object->Sprite), 0, ConsoleWhite);
    pane.NewLine();
    pane.Write("X=" + std::to_string(object->X) + ",Y=" + std::to_string(object->Y) +
                   ",sX=" + std::to_string(object->Width) + ",sY=" + std::to_string(object->Height),
               0, ConsoleWhite);
}

} // namespace

// ---------------------------------------------------------------------------
// Commands and lines

void CreateConsoleLog(T3D_Render* render, int32_t regularFont, int32_t emphasisFont)
{
    ConsoleScreen.LogPane = std::make_unique<TGUI_ConsoleHelper>(render, regularFont, emphasisFont);
    ConsoleScreen.Commands.clear();
    RegisterConsoleCommand("clear", ConsoleCommandClear);
    RegisterConsoleCommand("help", ConsoleCommandHelp);
}

void RegisterConsoleCommands()
{
    // Emptied first, because ExecuteConsoleLine runs every entry of a matching name and a second
    // registration would make each command run twice. The order below is also the order in which
    // help lists them.
    ConsoleScreen.Commands.clear();
    RegisterConsoleCommand("clear", ConsoleCommandClear);
    RegisterConsoleCommand("help", ConsoleCommandHelp);
    RegisterConsoleCommand("info", ConsoleCommandInfo);
    RegisterConsoleCommand("addgold", ConsoleCommandHelpOnly<AddGoldText, AddGoldSyntax>);
    RegisterConsoleCommand("addexp", ConsoleCommandAddExp);
    RegisterConsoleCommand("addpers", ConsoleCommandHelpOnly<AddPersText, AddPersSyntax>);
    RegisterConsoleCommand("eventscan", ConsoleCommandHelpOnly<EventScanText, EventScanSyntax>);
    RegisterConsoleCommand("eventinfo", ConsoleCommandHelpOnly<EventInfoText, EventInfoSyntax>);
    RegisterConsoleCommand("buildinfo", ConsoleCommandHelpOnly<BuildInfoText, BuildInfoSyntax>);
    RegisterConsoleCommand("expand", ConsoleCommandExpand);
    RegisterConsoleCommand("collapse", ConsoleCommandCollapse);
    RegisterConsoleCommand("armyinfo", ConsoleCommandArmyInfo);
    RegisterConsoleCommand("armyheal", ConsoleCommandHelpOnly<ArmyHealText, ArmyHealSyntax>);
    RegisterConsoleCommand("mapinfo", ConsoleCommandMapInfo);
    RegisterConsoleCommand("eventrun", ConsoleCommandEventRun);
    RegisterConsoleCommand("eventapplyresult", ConsoleCommandHelpOnly<EventApplyText, EventApplySyntax>);
    RegisterConsoleCommand("varscan", ConsoleCommandVarScan);
    RegisterConsoleCommand("varset", ConsoleCommandVarSet);
}

void RegisterConsoleCommand(const std::string& name, void (*handler)(const std::string& arguments))
{
    // The name is trimmed and lowered just as the typed line is; without that, a name registered
    // with a capital letter could not be matched. Nothing looks for duplicates here.
    ConsoleScreen.Commands.push_back({ConsoleTrimLower(name), handler});
}

void ExecuteConsoleLine(const std::string& line)
{
    // Lowering the whole line makes arguments case-blind too, so "AddExp HELP" is answered. A line
    // "  AddExp   500 3 " becomes the command "addexp" and the arguments "500 3", the blanks
    // between them cut by the second trim.
    const std::string text = ConsoleTrimLower(line);
    std::string command = text;
    std::string arguments;
    const size_t blank = text.find(' ');
    if (blank != std::string::npos) {
        command = text.substr(0, blank);
        arguments = ConsoleTrimLower(text.substr(blank + 1));
    }
    // The short forms are replaced before the echo, so the log shows the full name of the command
    // that runs.
    if (command == "clr")
        command = "clear";
    else if (command == "?")
        command = "help";

    // The line is echoed before its handler runs, so the answer stands below it. With clear the
    // echo is wiped along with the rest.
    ConsoleNewLine();
    ConsoleWrite("console>", 0, ConsoleGrey);
    ConsoleWrite(" " + command + " " + arguments, 0, ConsoleWhite);

    bool matched = false;
    // A handler may register or clear commands; walk a copy.
    const std::vector<TConsoleCommand> commands = ConsoleScreen.Commands;
    // There is no stop at the first match: if a name has been registered twice, both handlers run,
    // in the order of registration.
    for (const TConsoleCommand& entry : commands) {
        if (entry.Name == command && entry.Handler != nullptr) {
            matched = true;
            entry.Handler(arguments);
        }
    }
    if (matched)
        return;
    // An empty line ends up here as well, as an unknown command with no name.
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

void ConsoleEditEnter(TGUI_Object*)
{
    if (ConsoleScreen.Edit == nullptr)
        return;
    // The text is copied before the edit is emptied. SavedText goes with it, so the edit holds no
    // old copy of a line that has already run.
    const std::string line = OS_WideToMultiByte(OS_AnsiCodePage(), ConsoleScreen.Edit->Text);
    ConsoleScreen.Edit->Text.clear();
    ConsoleScreen.Edit->SavedText.clear();
    ExecuteConsoleLine(line);
    // Takes the keyboard back for the next command. During a slide it does not, so a closing
    // console is not switched on again by the line just entered.
    if (ConsoleScreen.State == ConsoleShown)
        ConsoleActivateEdit();
}

// True when the start-up loader has been joined and none of the listed windows is open. On refusal
// it writes the error itself, so a command only has to return.
bool ConsoleCheckScenarioAccess()
{
    // The windows outside a running scenario, by name: the battle's loading
    // window belongs to a screen that may not be built.
    static const char* const closedTo[] = {"Loading_Window",  "MainMenu_Window",    "ScenarioLoading_Window",
                                           "Transfer_Window", "ScenarioEnd_Window", "BattleLoading_Window"};
    bool allowed = LoadingState.Stage.load() == TLoaderThreadState::Joined;
    for (const TGUI_Window* window : GUI_OpenWindows) {
        if (!allowed)
            break;
        // An inactive window still counts as open. The main menu lying behind another window
        // therefore keeps the scenario commands closed, while a window in any other state is
        // ignored.
        if (window == nullptr || (window->State != GUI_STATE_ACTIVE && window->State != GUI_STATE_INACTIVE))
            continue;
        for (const char* name : closedTo)
            if (window->Name == name)
                allowed = false;
    }
    if (allowed)
        return true;
    ConsoleNewLine();
    ConsoleWrite("Error:", 1, ConsoleWhite);
    ConsoleWriteNative(" нет доступа к активному игровому сценарию!", 0, ConsoleRed);
    return false;
}

void ConsoleAddExperience(int32_t army, int32_t slot, int32_t amount)
{
    TArmyUnits* units = FindArmyUnits(army);
    // Looks the army and the slot up again although addexp has checked them, because this function
    // can also be called from outside the console's commands.
    if (units == nullptr || !TArmyUnits::InRange(slot))
        return;
    TPersonage& p = (*units)[slot];
    // An empty slot has nobody to learn.
    if (p.UnitType == 0)
        return;
    ConsoleNewLine();
    ConsoleWrite("  Army[", 0, ConsoleGrey);
    ConsoleWrite(ConsoleArmyName(army), 0, ConsoleWhite);
    ConsoleWrite("].Pers[", 0, ConsoleGrey);
    ConsoleWrite(p.Name.Str(), 0, ConsoleWhite);
    ConsoleWrite("].Exp", 0, ConsoleGrey);
    ConsoleWrite(" +" + std::to_string(amount), 0, ConsoleGreen);
    amount = std::min(amount, ConsoleMaxExperience);
    while (amount > 0) {
        // The grant is paid out in parts of at most 50: 120 becomes 50, 50 and 20, with a LevelUp
        // call after each. One call after the whole sum would check the level only once.
        const int32_t step = std::min(amount, 50);
        // The sum is made in 64 bits and capped at INT32_MAX, so experience that is already high
        // stops there instead of wrapping to a negative number.
        p.Experience = static_cast<int32_t>(std::min<int64_t>(int64_t{p.Experience} + step, INT32_MAX));
        // The level check after each step, with the automatic choice.
        TIntArray removed;
        LevelUp(army, slot, -1, removed);
        // With no points left to spend, the mark of a waiting level-up is taken off; if points
        // remain, it stays.
        if (p.UpgradePoints == 0)
            p.LevelUpFlag = 0;
        // Takes off a full 50 even after a shorter last part. 20 then becomes -30, which ends the
        // loop just as 0 would.
        amount -= 50;
    }
}

// Joins the segments with nothing between them, since each carries its own blanks. Colours and
// emphasis are lost.
std::string ConsoleLineText(const TGUI_ConsoleLine& line)
{
    std::string text;
    for (const TGUI_ConsoleSegment& segment : line.Segments)
        text += segment.Text;
    return text;
}

// ---------------------------------------------------------------------------
// The window side

int32_t ConsolePaneY(uint8_t state, int32_t elapsed, int32_t height)
{
    // Clamping lets callers pass any time after the slide's start and get its end position. For a
    // height of 300 at time 50, showing gives 300 * 50 / 200 - 300 = -225 and hiding gives -75;
    // from 200 on they give 0 and -300. Multiplying before dividing keeps the integer steps fine.
    const int32_t e = std::clamp(elapsed, 0, ConsoleSlideTime);
    if (state == ConsoleShowing)
        return height * e / ConsoleSlideTime - height;
    if (state == ConsoleHiding)
        return -(height * e) / ConsoleSlideTime;
    return state == ConsoleShown ? 0 : -height;
}

// Resizes the log together with what hangs on its height: the background, 20 larger to leave 10 on
// each side, and the edit below it. The side panes keep their size.
void SetConsoleLogHeight(int32_t height)
{
    if (ConsoleScreen.LogPane == nullptr)
        return;
    ConsoleScreen.LogPane->Height = height;
    ConsoleSizeBackground(ConsoleBkgLog, ConsoleScreen.LogPane->Width + 20, height + 20);
    if (ConsoleScreen.Edit != nullptr)
        ConsoleScreen.Edit->Y = ConsoleScreen.LogPane->Y + height + 11;
}

void CreateConsole()
{
    T3D_Render* render = MainRender;
    const int32_t guiWidth = GUIVirtualSize.Width;
    // The console can be built without a renderer. Panes, edit and commands are then made all the
    // same, and only sprites and fonts are left out.
    if (render != nullptr) {
        ConsoleScreen.VersionSprite = GUI_CreateTextSprite(render, 2);
        ConsoleScreen.Backgrounds[0] = LoadSprite(InterfaceFolder + "Console\\Bkg.tga", 1);
        // One picture serves all five backgrounds, but each needs a sprite of its own because they
        // are given different sizes below.
        for (int32_t i = 1; i < 5; ++i)
            ConsoleScreen.Backgrounds[i] = CloneSprite(ConsoleScreen.Backgrounds[0]);
        ConsoleScreen.RegularFont = render->Font_Load(InterfaceFolder + "Console\\SanSerif_11px.ini");
        ConsoleScreen.EmphasisFont = render->Font_Load(InterfaceFolder + "Console\\SanSerif_11px_Bold.ini");
    }

    ConsoleScreen.StatsPane =
        std::make_unique<TGUI_ConsoleHelper>(render, ConsoleScreen.RegularFont, ConsoleScreen.EmphasisFont);
    ConsoleScreen.ObjectPane =
        std::make_unique<TGUI_ConsoleHelper>(render, ConsoleScreen.RegularFont, ConsoleScreen.EmphasisFont);
    ConsoleScreen.LogPane =
        std::make_unique<TGUI_ConsoleHelper>(render, ConsoleScreen.RegularFont, ConsoleScreen.EmphasisFont);
    ConsoleScreen.StatsPane->X = 10;
    ConsoleScreen.StatsPane->Width = ConsolePaneWidth;
    ConsoleScreen.StatsPane->Height = ConsoleSideHeight;
    ConsoleScreen.ObjectPane->X = guiWidth - ConsolePaneWidth - 10;
    ConsoleScreen.ObjectPane->Width = ConsolePaneWidth;
    ConsoleScreen.ObjectPane->Height = ConsoleSideHeight;
    // The 22 is the 10 by which each of the two backgrounds reaches out past its pane, and 2 left
    // open between them.
    ConsoleScreen.LogPane->X = 10 + ConsolePaneWidth + 22;
    // On a screen 1024 wide with side panes of 200, the object pane stands at 814 and the log at
    // 232, which leaves 814 - 232 - 22 = 560. On a very narrow screen the result would be
    // negative, so it stops at 0.
    ConsoleScreen.LogPane->Width = std::max(ConsoleScreen.ObjectPane->X - ConsoleScreen.LogPane->X - 22, 0);
    ConsoleScreen.LogPane->Height = ConsoleLogHeight;
    ConsoleSizeBackground(ConsoleBkgStats, ConsolePaneWidth + 20, ConsoleSideHeight + 20);
    ConsoleSizeBackground(ConsoleBkgObject, ConsolePaneWidth + 20, ConsoleSideHeight + 20);
    ConsoleSizeBackground(ConsoleBkgLog, ConsoleScreen.LogPane->Width + 20, ConsoleLogHeight + 20);
    ConsoleSizeBackground(ConsoleBkgEdit, ConsoleScreen.LogPane->Width + 20, ConsoleEditHeight);

    // A plain pointer owned by ConsoleScreen and deleted in FreeConsole. Calling CreateConsole
    // again without FreeConsole would lose the old edit.
    ConsoleScreen.Edit = new TGUI_Edit(render);
    ConsoleScreen.Edit->SetFont(ConsoleScreen.RegularFont);
    ConsoleScreen.Edit->Color = 0xFFFFFFFFu;
    ConsoleScreen.Edit->X = ConsoleScreen.LogPane->X;
    ConsoleScreen.Edit->Width = ConsoleScreen.LogPane->Width;
    ConsoleScreen.Edit->Height = ConsoleEditHeight;
    ConsoleScreen.Edit->OnCommit = ConsoleEditEnter;
    // The console draws the edit over its own background.
    ConsoleScreen.Edit->DrawnByWindow = 0;
    // A command typed and left keeps its text when the focus goes.
    ConsoleScreen.Edit->RestoreOnFocusLoss = 0;

    if (T3D_Font* font = render != nullptr ? render->Font_Get(ConsoleScreen.EmphasisFont) : nullptr) {
        // The label has to be printed before its size is read below, because the positions and the
        // background are worked out from the finished text.
        font->PrintText("v.1.0 #" + LanguageName(), ConsoleScreen.VersionSprite, -1000, 0);
        if (T3D_Sprite* text = ConsoleSprite(ConsoleScreen.VersionSprite)) {
            const int32_t w = static_cast<int32_t>(text->Width);
            const int32_t h = static_cast<int32_t>(text->Height);
            // The text stands 6 in from the right edge. Its background starts 6 further left and
            // is 12 wider than the text, so it ends exactly at the edge.
            ConsoleVersionX = guiWidth - w - 6;
            ConsoleVersionBkgX = guiWidth - w - 12;
            ConsoleSizeBackground(ConsoleBkgVersion, w + 12, h + 8);
        }
    }

    ConsoleScreen.State = ConsoleHidden;
    ConsoleScreen.SlideStart = 0;
    ConsoleScreen.LastWindow = nullptr;
    // The starting places equal what ConsolePaneY gives for a hidden pane, just above the screen,
    // so the first slide starts without a jump.
    ConsoleScreen.StatsPane->Y = -ConsoleScreen.StatsPane->Height;
    ConsoleScreen.ObjectPane->Y = -ConsoleScreen.ObjectPane->Height;
    ConsoleScreen.LogPane->Y = -ConsoleScreen.LogPane->Height;
    ConsoleScreen.Edit->Y = ConsoleScreen.LogPane->Y + ConsoleScreen.LogPane->Height + 11;
    ConsoleScreen.Edit->Enabled = 0;
    ConsoleScreen.Edit->Visible = 0;

    RegisterConsoleCommands();
}

TGUI_Object* ConsoleEditObject()
{
    // Null before CreateConsole and after FreeConsole; the object stays the console's, and the
    // caller must not delete it.
    return ConsoleScreen.Edit;
}

void FreeConsole()
{
    // The focus must go before the edit is deleted, or GUI_Input would keep a pointer to freed
    // memory.
    if (ConsoleScreen.Edit != nullptr && GUI_Input.FocusedEdit == ConsoleScreen.Edit)
        GUI_OnFocusLost();
    delete ConsoleScreen.Edit;
    ConsoleScreen.Edit = nullptr;
    ConsoleScreen.StatsPane.reset();
    ConsoleScreen.ObjectPane.reset();
    ConsoleScreen.LogPane.reset();
    for (int32_t& sprite : ConsoleScreen.Backgrounds)
        FreeSprite(sprite);
    FreeSprite(ConsoleScreen.VersionSprite);
    ConsoleScreen.Commands.clear();
    // With this state UpdateConsoleFrame returns at once and ConsoleIsOpen gives false, so both
    // may still be called after the console is gone.
    ConsoleScreen.State = ConsoleNone;
    ConsoleScreen.SlideStart = 0;
    ConsoleScreen.LastWindow = nullptr;
}

bool ConsoleIsOpen()
{
    // Both slides count as open, so this is true from the key's release until the hiding slide has
    // ended.
    return ConsoleScreen.State != ConsoleNone && ConsoleScreen.State != ConsoleHidden;
}

// One frame of the console: the key and the clock settle the state, the state gives the positions,
// and the drawing comes last. The steps depend on this order, as each uses what the one before has
// set.
void UpdateConsoleFrame()
{
    if (ConsoleScreen.State == ConsoleNone || ConsoleScreen.LogPane == nullptr || ConsoleScreen.StatsPane == nullptr ||
        ConsoleScreen.ObjectPane == nullptr)
        return;
    const TGUI_Processor* processor = GUI_Input.Processor;
    TGUI_Window* active = processor != nullptr ? processor->ActiveWindow : nullptr;
    const int32_t now = GetFrameTime(false);

    // A change of active window while the console is shown would leave the edit without the
    // keyboard, so it is taken again once for each change.
    if (ConsoleScreen.State == ConsoleShown && active != ConsoleScreen.LastWindow) {
        ConsoleScreen.LastWindow = active;
        ConsoleActivateEdit();
    }
    if (GUI_Keys[ConsoleKey].Released != 0) {
        if (ConsoleScreen.State == ConsoleHidden)
            ConsoleScreen.State = ConsoleShowing;
        else if (ConsoleScreen.State == ConsoleShown)
            ConsoleScreen.State = ConsoleHiding;
        ConsoleScreen.SlideStart = now;
    }
    // A hidden console ends here, before any drawing, so the version label is not drawn either.
    if (ConsoleScreen.State == ConsoleHidden)
        return;

    const int32_t elapsed = now - ConsoleScreen.SlideStart;
    const int32_t h1 = ConsoleScreen.StatsPane->Height;
    const int32_t h3 = ConsoleScreen.LogPane->Height;
    if (ConsoleScreen.State == ConsoleShowing && elapsed > ConsoleSlideTime) {
        ConsoleScreen.State = ConsoleShown;
        // The window is noted here together with the activation, so the check at the top of the
        // next frame does not activate the edit a second time.
        ConsoleScreen.LastWindow = active;
        ConsoleActivateEdit();
    } else if (ConsoleScreen.State == ConsoleHiding && elapsed > ConsoleSlideTime) {
        if (ConsoleScreen.Edit != nullptr) {
            // A half-typed command lasts until the slide has ended, and the next opening starts
            // with an empty line.
            ConsoleScreen.Edit->Text.clear();
            ConsoleScreen.Edit->SavedText.clear();
        }
        ConsoleScreen.State = ConsoleHidden;
    }
    // A finished slide draws its last position once.
    uint8_t sliding = ConsoleScreen.State;
    if (ConsoleScreen.State == ConsoleShown)
        sliding = ConsoleShowing;
    else if (ConsoleScreen.State == ConsoleHidden)
        sliding = ConsoleHiding;
    ConsoleScreen.StatsPane->Y = ConsolePaneY(sliding, elapsed, h1);
    ConsoleScreen.ObjectPane->Y = ConsolePaneY(sliding, elapsed, h1);
    ConsoleScreen.LogPane->Y = ConsolePaneY(sliding, elapsed, h3);
    if (ConsoleScreen.Edit != nullptr) {
        ConsoleScreen.Edit->X = ConsoleScreen.LogPane->X;
        ConsoleScreen.Edit->Y = ConsoleScreen.LogPane->Y + h3 + 11;
        // The edit is switched off from the first frame of hiding, so typing stops reaching it
        // while the panes are still moving.
        if (sliding == ConsoleHiding)
            ConsoleDeactivateEdit();
    }

    const int32_t scene = ConsoleScene();
    // The backgrounds come before the text, each 10 left of and above its pane, which matches the
    // 20 added to their sizes.
    DrawSpriteAt(ConsoleScreen.Backgrounds[ConsoleBkgStats], ConsoleScreen.StatsPane->X - 10,
                 ConsoleScreen.StatsPane->Y - 10, 210);
    DrawSpriteAt(ConsoleScreen.Backgrounds[ConsoleBkgObject], ConsoleScreen.ObjectPane->X - 10,
                 ConsoleScreen.ObjectPane->Y - 10, 210);
    DrawSpriteAt(ConsoleScreen.Backgrounds[ConsoleBkgLog], ConsoleScreen.LogPane->X - 10, ConsoleScreen.LogPane->Y - 10,
                 210);
    // The log's background ends at the pane's Y + h3 + 10, so this one starts right below it,
    // level with the edit.
    DrawSpriteAt(ConsoleScreen.Backgrounds[ConsoleBkgEdit], ConsoleScreen.LogPane->X - 10,
                 ConsoleScreen.LogPane->Y + h3 + 11, 210);

    ConsoleFillStats();
    if (scene >= 0) {
        ConsoleScreen.StatsPane->Draw(scene);
        ConsoleScreen.LogPane->Draw(scene);
        if (ConsoleScreen.Edit != nullptr)
            ConsoleScreen.Edit->Draw(scene);
    }
    // Filled after the panes have been moved and just before its own drawing, so it describes the
    // object hovered in this frame.
    ConsoleFillObject();
    if (scene >= 0)
        ConsoleScreen.ObjectPane->Draw(scene);
    DrawSpriteAt(ConsoleScreen.Backgrounds[ConsoleBkgVersion], ConsoleVersionBkgX, 0, 160);
    DrawSpriteAt(ConsoleScreen.VersionSprite, ConsoleVersionX, ConsoleVersionY, -1);
}
