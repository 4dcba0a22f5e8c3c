// The console's eighteen commands on a small world in memory: what each
// prints and what it changes, the access rule, the slide of the panes and
// the edit line's life across windows. No renderer: the panes keep text only.
#include "screens/front/Duskmarch_Console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/scenario/ScenarioMap_Tables.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "render/gui/QX9_GUI.h"
#include "render/gui/QX9_GUI_Controls.h"
#include "render/resources/QX9_Render_Fonts.h"
#include "scenes/Duskmarch_RenderSetup.h"
#include "screens/Duskmarch_PlayServices.h"
#include "screens/front/Duskmarch_ConsoleState.h"
#include "screens/front/Duskmarch_GameWiring.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/front/Duskmarch_LoadingState.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "screens/map/Duskmarch_Map.h"
#include "tests/support/GameStateReset.h"
#include "tests/support/WorldBuilder.h"
#include "screens/map/events/Duskmarch_EventState.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

// A console with a text-only log pane is set up on a small world built in memory, and its commands
// are run by line. SetUp fills the globals the commands read, and each test changes what it needs,
// passes a line to Run or Echo, and compares the printed lines and the globals left behind. The
// state is global, so TearDown puts it back for the next test. The access rule reads the loader's
// stage and the open windows, so SetUp leaves both in the condition that lets commands through.
class ConsoleWorldTest : public ::testing::Test {
protected:
    // The log pane has to exist before a line is run, because Run and Echo go straight to
    // ConsoleScreen.LogPane. The world is reset and built first, then the variables are laid over
    // it.
    void SetUp() override
    {
        ResetGameState();
        BuildScreenWorld();
        ScenarioVariableCount = 6;
        // Variables are numbered from 1, so index 0 is a filler and six variables take seven
        // elements. Variable n holds n * 10, which the varscan test uses to work out its expected
        // values.
        ScenarioVariables = {0, 10, 20, 30, 40, 50, 60};
        ScenarioVariableNames = {u"", u"gate", u"bridge", u"well", u"mill", u"tower", u"ferry"};
        // Joined is the stage at which commands are let through; Finished is still refused, as the
        // access test shows. The empty window list matters too, since an open menu or loading
        // window would also refuse them.
        LoadingState.Stage = TLoaderThreadState::Joined;
        GUI_OpenWindows.clear();
        CreateConsoleLog(nullptr, 0, 1);
        RegisterConsoleCommands();
        // eventrun writes this and the check request, so both start from zero for a test to see
        // that they changed or stayed.
        EventState.CurrentStoryEvent = 0;
        MapState.EventCheckRequest = 0;
    }
    void TearDown() override
    {
        ConsoleScreen.LogPane.reset();
        ConsoleScreen.Commands.clear();
        LoadingState.Stage = TLoaderThreadState::NotStarted;
        GUI_OpenWindows.clear();
        EventState.CurrentStoryEvent = 0;
        MapState.EventCheckRequest = 0;
        ResetGameState();
    }
    // The lines a command printed after its echo.
    static std::vector<std::string> Run(const std::string& line)
    {
        // Clearing first fixes the positions: the cleared pane's own line is at 0, the echo at 1
        // and the command's output from 2 on. The erase below depends on that, and its min keeps
        // it within range if fewer than two lines are there.
        ConsoleScreen.LogPane->Clear();
        ExecuteConsoleLine(line);
        std::vector<std::string> lines;
        for (const TGUI_ConsoleLine& l : ConsoleScreen.LogPane->Lines)
            lines.push_back(ConsoleLineText(l));
        // The cleared pane's first line and the echo.
        lines.erase(lines.begin(), lines.begin() + std::min<size_t>(2, lines.size()));
        return lines;
    }
    // Returns the echo line itself, which Run drops. It is needed for a command that adds its
    // result to the echo, as varset does. The at(1) throws if nothing was echoed.
    static std::string Echo(const std::string& line)
    {
        ConsoleScreen.LogPane->Clear();
        ExecuteConsoleLine(line);
        return ConsoleLineText(ConsoleScreen.LogPane->Lines.at(1));
    }
    // A search that may start no later than position 0 can match just the beginning, so whatever
    // follows the given text on the line is left unchecked.
    static bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start)
    {
        for (const std::string& line : lines)
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }
};

// The order is part of the check, because the listing prints the names as they were registered.
TEST_F(ConsoleWorldTest, TheEighteenCommandsInTheirOrderAndTheListingBreaks)
{
    const std::vector<std::string> names = {
        "clear",     "help",      "info",      "addgold",          "addexp",   "addpers",
        "eventscan", "eventinfo", "buildinfo", "expand",           "collapse", "armyinfo",
        "armyheal",  "mapinfo",   "eventrun",  "eventapplyresult", "varscan",  "varset"};
    std::vector<std::string> registered;
    for (const TConsoleCommand& command : ConsoleScreen.Commands)
        registered.push_back(command.Name);
    EXPECT_EQ(registered, names);

    // Three lines come before the names, which then take two more. Fifteen names fill a line: the
    // first ends with eventrun (index 14), and the second holds eventapplyresult, varscan and
    // varset.
    const std::vector<std::string> lines = Run("?");
    ASSERT_EQ(lines.size(), 5u);
    std::string first, second;
    for (size_t i = 0; i < names.size(); ++i)
        (i < 15 ? first : second) += "  " + names[i];
    EXPECT_EQ(lines[3], first); // the 16th name starts the next line
    EXPECT_EQ(lines[4], second);
}

TEST_F(ConsoleWorldTest, InfoPrintsTheScreenAndGuiSizes)
{
    // Both sizes are globals shared with other tests, so they are copied here and put back before
    // the expectations. The four numbers all differ, so a mix-up of the screen's size with the
    // GUI's would show.
    const TRenderSettings savedRender = RenderSettings;
    const TGUIVirtualSize savedGui = GUIVirtualSize;
    RenderSettings.ScreenWidth = 1280;
    RenderSettings.ScreenHeight = 720;
    GUIVirtualSize.Width = 1600;
    GUIVirtualSize.Height = 900;
    const std::vector<std::string> lines = Run("info");
    RenderSettings = savedRender;
    GUIVirtualSize = savedGui;
    EXPECT_TRUE(HasLineStarting(lines, "  Screen dimensions: 1280 x 720"));
    EXPECT_TRUE(HasLineStarting(lines, "  GUI virtual screen dimensions: 1600 x 900"));
    EXPECT_TRUE(HasLineStarting(lines, "  Configuration directives:  DDS_TEXTURES  ENABLE_SOUND"));
    EXPECT_TRUE(HasLineStarting(lines, "  Build status: STABLE_BUILD"));
}

// The level rule runs on the grant (level 1 at the threshold set here, the
// next at the small world's 150): a personage that crosses its threshold
// gains a level and an upgrade to choose; the mark stays on a personage with
// an upgrade to choose and goes from one without.
TEST_F(ConsoleWorldTest, AddExpGivesEveryPersonageItsAmountWithTheLevelRuleAfterEachStep)
{
    const struct {
        // Set before the grant. Each personage also starts with 7 experience, so 120 more brings
        // it to 127 before any threshold is taken off.
        int32_t NextLevelExp, UpgradePoints, Mark;
        // Expected after the grant. Crossing takes the old threshold off the experience: 127 - 100
        // = 27 in the first row and 127 - 50 = 77 in the last. Without a crossing the full 127
        // stays, as do the level and the threshold.
        int32_t Level, Experience, NextAfter, PointsAfter, MarkAfter;
    } rows[] = {
        {100, 0, 0, 1, 27, 150, 1, 1},   // crosses its threshold
        {1000, 1, 1, 0, 127, 1000, 1, 1}, // an upgrade to choose: the mark stays
        {1000, 0, 1, 0, 127, 1000, 0, 0}, // a mark without an upgrade goes
        {50, 0, 0, 1, 77, 150, 1, 1},    // crosses it on the first step
    };
    // Slots count from 1 and the rows from 0, hence the slot - 1 throughout.
    for (int32_t slot = 1; slot <= 4; ++slot) {
        TPersonage& p = ArmyUnits[PlayerArmy][slot];
        p.Experience = 7;
        p.NextLevelExp = rows[slot - 1].NextLevelExp;
        p.UpgradePoints = rows[slot - 1].UpgradePoints;
        p.LevelUpFlag = static_cast<uint8_t>(rows[slot - 1].Mark);
    }
    // No army is named, so the grant goes to the player's army, and with no personage named it
    // reaches all four slots.
    const std::vector<std::string> lines = Run("addexp 120");

    for (int32_t slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        const TPersonage& p = ArmyUnits[PlayerArmy][slot];
        EXPECT_EQ(p.ExpLevel, rows[slot - 1].Level);
        EXPECT_EQ(p.Experience, rows[slot - 1].Experience);
        EXPECT_EQ(p.NextLevelExp, rows[slot - 1].NextAfter);
        EXPECT_EQ(p.UpgradePoints, rows[slot - 1].PointsAfter);
        EXPECT_EQ(p.LevelUpFlag, rows[slot - 1].MarkAfter);
    }
    // One line for each of the four personages, then the closing "Done.".
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "  Army[PLAYER_ARMY].Pers[Knight].Exp +120");
    EXPECT_EQ(lines[4], "Done.");
}

TEST_F(ConsoleWorldTest, AddExpTable)
{
    // Each line is run on army 1, whose slot 1 is filled and slot 2 empty. A zero or negative
    // amount ends in "Done." like a real grant but adds nothing, while a number out of range ends
    // in an error and changes nothing.
    struct TCase {
        const char* Line;
        const char* LastLine;
        int64_t Gained; // experience added to army 1's personage
    } cases[] = {
        {"addexp 120 1", "Done.", 120},
        {"addexp 30 1 1", "Done.", 30},
        {"addexp 0 1", "Done.", 0},
        {"addexp -50 1", "Done.", 0},
        // A huge grant is cut to a million.
        {"addexp 9999999999 1 1", "Done.", 1000000},
        {"addexp 10 99999", "Error: army 99999 out of range", 0},
        {"addexp 10 1 99", "Error: pers 99 out of range 1..15", 0},
        // The empty slot 2 of army 1 is skipped.
        {"addexp 10 1 2", "Done.", 0},
        {"addexp help", "  Syntax: addexp amount [army] [pers]", 0},
    };
    // A personage whose level curve starts at nothing keeps all it is given.
    UnitTypes[ArmyUnits[1][1].UnitType].StartExpirience = 0;
    // The unit type's start value, the personage's own and its next threshold are all zeroed. With
    // a threshold in force, the million would raise levels and have thresholds taken off, and the
    // experience would no longer equal the amount granted.
    ArmyUnits[1][1].StartExpirience = 0;
    ArmyUnits[1][1].NextLevelExp = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // Put back to zero for each case, so that Gained is that line's grant alone and not a
        // running total.
        ArmyUnits[1][1].Experience = 0;
        const std::vector<std::string> lines = Run(c.Line);
        // Stops the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.LastLine);
        EXPECT_EQ(ArmyUnits[1][1].Experience, c.Gained);
        EXPECT_EQ(ArmyUnits[1][1].ExpLevel, 0);
        // Slot 2 is empty and must stay untouched, also when the line names it or names the whole
        // army.
        EXPECT_EQ(ArmyUnits[1][2].Experience, 0);
    }
}

TEST_F(ConsoleWorldTest, ArmyInfoListsTheArmyAndRefusesWhatIsNotThere)
{
    // These values turn up in the line for slot 1: 60 after the slash, the wounds in brackets, the
    // debt, then row and column as 1.2.
    ArmyUnits[PlayerArmy][1].Stats[statHits] = 60;
    ArmyUnits[PlayerArmy][1].Wounds = 2;
    ArmyUnits[PlayerArmy][1].UpkeepDebt = 3;
    ArmyUnits[PlayerArmy][1].FormationRow = 1;
    ArmyUnits[PlayerArmy][1].FormationColumn = 2;
    // A count past the filled slots: the empty fifth is skipped.
    GameArmies[PlayerArmy].PersonageCount = 5;
    const std::vector<std::string> lines = Run("armyinfo 0");
    // The army's name and four personages make five lines; unlike addexp, the listing has no
    // closing "Done.".
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "PLAYER_ARMY");
    EXPECT_EQ(lines[1], "#1 Knight hit: 50/60(2) debt:3 pos: 1.2");
    // The rest of the archer's line comes from the built world, so it is not spelled out here.
    EXPECT_EQ(lines[2].rfind("#2 Archer hit: 50/", 0), 0u);

    // A missing army number brings the help, while a number outside the table, on either side,
    // brings the range error.
    EXPECT_EQ(Run("armyinfo").back(), "  Syntax: armyinfo army");
    EXPECT_EQ(Run("armyinfo 99999").back(), "Error: army 99999 out of range");
    EXPECT_EQ(Run("armyinfo -1").back(), "Error: army -1 out of range");
}

TEST_F(ConsoleWorldTest, VarScanTable)
{
    // Both bounds are inclusive and optional: a missing begin means 1 and a missing end means the
    // last variable. Bounds outside the table are drawn in, so 0 to 999 lists 1 to 6, and a begin
    // past the end, as in 5 2, lists nothing.
    struct TCase {
        const char* Line;
        std::vector<int32_t> Listed;
    } cases[] = {
        {"varscan", {1, 2, 3, 4, 5, 6}}, {"varscan 5 2", {}},  {"varscan 0 999", {1, 2, 3, 4, 5, 6}},
        {"varscan 3", {3, 4, 5, 6}},     {"varscan 2 2", {2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const std::vector<std::string> lines = Run(c.Line);
        // The extra line is the closing "Done.", printed even when nothing is listed.
        ASSERT_EQ(lines.size(), c.Listed.size() + 1);
        for (size_t i = 0; i < c.Listed.size(); ++i) {
            const int32_t n = c.Listed[i];
            // The names are UTF-16 and are narrowed one unit at a time, which holds for plain
            // ASCII names such as those in SetUp.
            EXPECT_EQ(lines[i], "  EventsVar[" + std::to_string(n) + "] \"" +
                                    std::string(ScenarioVariableNames[static_cast<size_t>(n)].begin(),
                                                ScenarioVariableNames[static_cast<size_t>(n)].end()) +
                                    "\" = " + std::to_string(n * 10));
        }
        EXPECT_EQ(lines.back(), "Done.");
    }
    EXPECT_EQ(Run("varscan ?").back(), "  Syntax: varscan [begin] [end]");
}

TEST_F(ConsoleWorldTest, VarSetChangesOnlyANamedVariableAndAlwaysSaysDone)
{
    // varset writes its result on the echo line, right after the typed text, so Echo is used here
    // and not Run.
    EXPECT_EQ(Echo("varset 2 77"), "console> varset 2 77  EventsVar[2] \"bridge\" = 77");
    EXPECT_EQ(ScenarioVariables[2], 77);
    // Refers to a line in the pane left by the Echo call above. The next Run clears the pane, so
    // the reference must not be used after that.
    const TGUI_ConsoleLine& echo = ConsoleScreen.LogPane->Lines.at(1);
    EXPECT_EQ(echo.Segments.back().Colour, ConsoleGreen);
    EXPECT_EQ(ConsoleLineText(ConsoleScreen.LogPane->Lines.at(2)), "Done.");

    const std::vector<int32_t> before = ScenarioVariables;
    // The three numbers are the filler at index 0, one past the six variables, and a negative one.
    // None of them writes a value or prints an error.
    for (const char* line : {"varset 0 5", "varset 7 5", "varset -1 5"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Run(line), std::vector<std::string>{"Done."});
        EXPECT_EQ(ScenarioVariables, before);
    }
    // A count the table does not hold is not trusted.
    ScenarioVariableCount = 50;
    // Number 40 is within the count of 50 but far past the seven elements the vector has, so the
    // vector's own size has to bound the write as well.
    EXPECT_EQ(Run("varset 40 5"), std::vector<std::string>{"Done."});
    EXPECT_EQ(ScenarioVariables, before);
}

TEST_F(ConsoleWorldTest, EventRunActivatesEveryEventOfTheUidAndTheLastIsPending)
{
    StoryEventCount = 3;
    // Events are numbered from 1, so three events need four elements and index 0 stays blank.
    StoryEvents.assign(4, TStoryEvent{});
    StoryEventTexts.assign(4, TStoryEventText{});
    StoryEvents[1].Uid = 5;
    StoryEvents[2].Uid = 9;
    StoryEvents[3].Uid = 5;
    StoryEventTexts[1].Title = u"The toll";
    StoryEventTexts[3].Title = u"The toll again";

    EXPECT_EQ(Run("eventrun 5"), (std::vector<std::string>{"  Events[1] \"The toll\" activated",
                                                           "  Events[3] \"The toll again\" activated", "Done."}));
    // The pending event is stored as its number negated. Events 1 and 3 both match uid 5, and the
    // later one overwrites the earlier, leaving -3.
    EXPECT_EQ(EventState.CurrentStoryEvent, -3);
    EXPECT_EQ(MapState.EventCheckRequest, 1);

    EventState.CurrentStoryEvent = 0;
    MapState.EventCheckRequest = 0;
    // A uid that no event has prints nothing at all, not even "Done.", and leaves both the pending
    // event and the check request alone.
    EXPECT_TRUE(Run("eventrun 42").empty());
    EXPECT_EQ(EventState.CurrentStoryEvent, 0);
    EXPECT_EQ(MapState.EventCheckRequest, 0);
}

TEST_F(ConsoleWorldTest, MapInfoDescribesTheScenario)
{
    MapStory.Name = u"The Sample March";
    MapStoryPreview.SizeClass = 1;
    LastScenarioName = "sample";
    GameDifficulty = 3;
    StoryEventCount = 2;
    const std::vector<std::string> lines = Run("mapinfo");
    // The output is compared whole, so its order and its empty first line count too. The upper
    // ends of the ranges are counts: 2 events as set above, and 6 variables from SetUp.
    EXPECT_EQ(lines, (std::vector<std::string>{"", "Information about current scenario:", "  Name: The Sample March",
                                               "  File: sample", "  Size: 640x640", "  Difficulty: 3",
                                               "  Events: 1...2", "  Armies: 0...1", "  Buildings: 1...2",
                                               "  Unical named personages: -1...0", "  Event variables: 1...6"}));
    // Size class 1 gave 640x640 above. A class with no known size leaves the text after the label
    // blank but keeps the line, so it is still at index 4.
    MapStoryPreview.SizeClass = 9;
    EXPECT_EQ(Run("mapinfo").at(4), "  Size:");
}

TEST_F(ConsoleWorldTest, AccessIsRefusedOutsideARunningScenario)
{
    // The windows are bare objects on the stack, told apart by their names and by the State each
    // case gives them.
    TGUI_Window menu(nullptr, "MainMenu_Window");
    TGUI_Window loading(nullptr, "ScenarioLoading_Window");
    TGUI_Window battleLoading(nullptr, "BattleLoading_Window");
    TGUI_Window map(nullptr, "Map_Window");
    // Printed in the fonts' code page.
    const std::string refusal =
        "Error:" + OS_WideToMultiByte(OS_AnsiCodePage(), u" нет доступа к активному игровому сценарию!");
    struct TCase {
        const char* Name;
        TLoaderThreadState LoaderState;
        TGUI_Window* Window;
        // The state counts as well as the name: a loading window that is merely inactive under
        // another still refuses, while a main menu already closed no longer does.
        int32_t WindowState;
        bool Allowed;
    } cases[] = {
        {"on the map", TLoaderThreadState::Joined, &map, GUI_STATE_ACTIVE, true},
        {"loader not done", TLoaderThreadState::Finished, &map, GUI_STATE_ACTIVE, false},
        {"main menu", TLoaderThreadState::Joined, &menu, GUI_STATE_ACTIVE, false},
        {"scenario loading under a window", TLoaderThreadState::Joined, &loading, GUI_STATE_INACTIVE, false},
        {"battle loading", TLoaderThreadState::Joined, &battleLoading, GUI_STATE_ACTIVE, false},
        {"main menu closing", TLoaderThreadState::Joined, &menu, GUI_STATE_CLOSED, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Finished is not enough; the loader has to be Joined before commands are let through,
        // even with the map active.
        LoadingState.Stage = c.LoaderState;
        c.Window->State = c.WindowState;
        // The map is in the list in each case, so a refusal comes from the loader's stage or from
        // the second window and not from the map being absent.
        GUI_OpenWindows = {&map, c.Window};
        // Set back before each run, so that 5 afterwards proves the write and 10 proves the
        // refusal.
        ScenarioVariables[1] = 10;
        const std::vector<std::string> lines = Run("varset 1 5");
        EXPECT_EQ(ScenarioVariables[1], c.Allowed ? 5 : 10);
        EXPECT_EQ(lines.back(), c.Allowed ? "Done." : refusal);
        // The commands that change nothing still say why they refuse.
        EXPECT_EQ(Run("addgold 100").empty(), c.Allowed);
    }
    // The list holds pointers to this test's local windows, which are gone by the time TearDown
    // runs, so it is emptied here.
    GUI_OpenWindows.clear();
}

TEST_F(ConsoleWorldTest, HelpOnlyCommandsAnswerTheirHelp)
{
    // A command that lacks an argument it needs answers with its help, just as it does for "?" or
    // "help". The help is two lines, description and then syntax; the wording of the description
    // is left open.
    const struct {
        const char* Line;
        const char* Syntax;
    } cases[] = {
        {"addgold", "  Syntax: addgold amount [army]"},
        {"addpers ?", "  Syntax: addpers persindex [army]"},
        {"eventscan", "  Syntax: eventscan begin end"},
        {"eventinfo help", "  Syntax: eventinfo number"},
        {"buildinfo", "  Syntax: buildinfo number"},
        {"armyheal", "  Syntax: armyheal army"},
        {"eventapplyresult", "  Syntax: eventapplyresult number"},
        {"eventrun", "  Syntax: eventrun UID"},
        {"varset", "  Syntax: varset number value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        const std::vector<std::string> lines = Run(c.Line);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("  Description: ", 0), 0u);
        EXPECT_EQ(lines[1], c.Syntax);
    }
}

TEST_F(ConsoleWorldTest, ExpandAndCollapseSetTheLogHeight)
{
    const TGUIVirtualSize saved = GUIVirtualSize;
    // An odd height shows the rounding: expanded, the log takes half the screen, and 1001 / 2 is
    // 500 in whole numbers.
    GUIVirtualSize.Height = 1001;
    EXPECT_EQ(Run("expand"), std::vector<std::string>{"Console expanded."});
    EXPECT_EQ(ConsoleScreen.LogPane->Height, 500);
    EXPECT_EQ(Run("collapse"), std::vector<std::string>{"Console collapsed."});
    EXPECT_EQ(ConsoleScreen.LogPane->Height, ConsoleLogHeight);
    GUIVirtualSize = saved;
}

// ---------------------------------------------------------------------------
// The slide and the edit line

int32_t SlideClock = 0;
// Stands in for the processor's clock, so time moves only when a test sets SlideClock. The
// argument is there for the signature and is ignored.
int32_t SlideTime(bool)
{
    return SlideClock;
}

// Runs a whole console, panes and edit line, against a clock set by hand. Frame plays one update
// at a chosen time, with or without the console key, and the tests then read the state, the
// positions and the edit's focus.
class ConsoleSlideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QX9_GUI_Initialization();
        Processor.TimeSource = SlideTime;
        Processor.ActiveWindow = &First;
        GUI_Input.Processor = &Processor;
        SavedGui = GUIVirtualSize;
        // The size has to be set before CreateConsole, since the panes' places and widths are
        // worked out from it before the first frame.
        GUIVirtualSize.Width = 1600;
        GUIVirtualSize.Height = 1200;
        InstallWiring("Console");
        CreateConsole();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the console is freed first, then its wiring goes, then the
        // GUI's size is put back.
        FreeConsole();
        UninstallWiring("Console");
        GUIVirtualSize = SavedGui;
        QX9_GUI_Initialization();
    }
    // One frame at time t, the console key released in it or not.
    void Frame(int32_t t, bool key = false)
    {
        // The key counts as released during this one update and is cleared right after, otherwise
        // the next frame would see the same press again and restart the slide.
        SlideClock = t;
        GUI_Keys[ConsoleKey].Released = key ? 1 : 0;
        UpdateConsole();
        GUI_Keys[ConsoleKey].Released = 0;
    }
    // The order is stats, object, log, edit, the same as in the expected lists below.
    std::vector<int32_t> PaneYs() const
    {
        return {ConsoleScreen.StatsPane->Y, ConsoleScreen.ObjectPane->Y, ConsoleScreen.LogPane->Y,
                ConsoleScreen.Edit->Y};
    }
    TGUI_Processor Processor{"ConsoleSlide"};
    TGUI_Window First{nullptr, "First_Window"};
    TGUI_Window Second{nullptr, "Second_Window"};
    TGUIVirtualSize SavedGui;
};

TEST_F(ConsoleSlideTest, PanesSlideDownAndUpAtTheirTimes)
{
    EXPECT_EQ(ConsoleScreen.State, ConsoleHidden);
    EXPECT_EQ(ConsoleEditLine(), ConsoleScreen.Edit);
    // Laid out from the right edge: 1600 - 180 - 10 puts the object pane at 1410. The log starts
    // at 212 and ends 22 short of that pane, which makes it 1176 wide.
    EXPECT_EQ(ConsoleScreen.ObjectPane->X, 1600 - 180 - 10);
    EXPECT_EQ(ConsoleScreen.LogPane->X, 212);
    EXPECT_EQ(ConsoleScreen.LogPane->Width, 1600 - 180 - 10 - 212 - 22);
    EXPECT_EQ(ConsoleScreen.Edit->Width, ConsoleScreen.LogPane->Width);
    Frame(1000);
    EXPECT_FALSE(IsConsoleOpen());
    EXPECT_EQ(PaneYs(), (std::vector<int32_t>{-150, -150, -127, 11}));

    // A slide lasts 200, and the distance covered is cut to a whole number. At 50 the stats pane
    // has moved 150 * 50 / 200 = 37, from -150 to -113, and the log 127 * 50 / 200 = 31, from -127
    // to -96. The edit stays 138 below the log's top. The state changes only once more than 200
    // has passed: at 2200 the panes have arrived but still count as showing, and at 2201 they are
    // shown.
    struct TStep {
        int32_t Time;
        bool Key;
        uint8_t State;
        std::vector<int32_t> Ys; // stats, object, log, edit
    } steps[] = {
        {2000, true, ConsoleShowing, {-150, -150, -127, 11}}, {2050, false, ConsoleShowing, {-113, -113, -96, 42}},
        {2100, false, ConsoleShowing, {-75, -75, -64, 74}},   {2200, false, ConsoleShowing, {0, 0, 0, 138}},
        {2201, false, ConsoleShown, {0, 0, 0, 138}},          {3000, false, ConsoleShown, {0, 0, 0, 138}},
        {4000, true, ConsoleHiding, {0, 0, 0, 138}},          {4050, false, ConsoleHiding, {-37, -37, -31, 107}},
        {4150, false, ConsoleHiding, {-112, -112, -95, 43}},  {4201, false, ConsoleHidden, {-150, -150, -127, 11}},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.Time);
        Frame(s.Time, s.Key);
        EXPECT_EQ(ConsoleScreen.State, s.State);
        EXPECT_EQ(PaneYs(), s.Ys);
        // The console counts as open during both slides, not just when it is fully shown.
        EXPECT_EQ(IsConsoleOpen(), s.State != ConsoleHidden);
    }
}

TEST_F(ConsoleSlideTest, AKeyMidSlideRestartsTheSlide)
{
    Frame(1000, true);
    Frame(1150);
    // After 150 of the 200 the pane has moved 150 * 150 / 200 = 112, so it stands at -38 when the
    // key comes again.
    EXPECT_EQ(ConsoleScreen.StatsPane->Y, -38);
    Frame(1160, true);
    // The second key does not turn the slide around: it keeps its direction and starts over from
    // the top with a new start time. The end moves accordingly, to 1361 and not 1201.
    EXPECT_EQ(ConsoleScreen.State, ConsoleShowing);
    EXPECT_EQ(ConsoleScreen.SlideStart, 1160);
    EXPECT_EQ(ConsoleScreen.StatsPane->Y, -150);
    Frame(1360);
    EXPECT_EQ(ConsoleScreen.State, ConsoleShowing);
    Frame(1361);
    EXPECT_EQ(ConsoleScreen.State, ConsoleShown);
    // Hiding, a key restarts the way up.
    Frame(2000, true);
    Frame(2100, true);
    EXPECT_EQ(ConsoleScreen.State, ConsoleHiding);
    EXPECT_EQ(ConsoleScreen.StatsPane->Y, 0);
    // Counted from the second key at 2100, this is 201, the first moment past the slide's length.
    Frame(2301);
    EXPECT_EQ(ConsoleScreen.State, ConsoleHidden);
}

TEST_F(ConsoleSlideTest, TheEditTakesTheKeyboardWhenShownAndForgetsItsTextOnceHidden)
{
    Frame(1000, true);
    // During the way down the edit is neither visible nor enabled; it gets the keyboard only when
    // the state becomes shown.
    EXPECT_EQ(ConsoleScreen.Edit->Visible, 0);
    EXPECT_EQ(ConsoleScreen.Edit->Enabled, 0);
    Frame(1201);
    EXPECT_EQ(ConsoleScreen.Edit->Visible, 1);
    EXPECT_EQ(ConsoleScreen.Edit->Enabled, 1);
    EXPECT_TRUE(ConsoleScreen.Edit->HasFocus());
    ConsoleScreen.Edit->Text = u"varscan 1";

    Frame(2000, true);
    // The edit loses sight and focus as soon as hiding is under way, but its text lasts until the
    // state becomes hidden.
    Frame(2100);
    EXPECT_EQ(ConsoleScreen.Edit->Visible, 0);
    EXPECT_FALSE(ConsoleScreen.Edit->HasFocus());
    EXPECT_EQ(ConsoleScreen.Edit->Text, u"varscan 1");
    Frame(2201);
    EXPECT_EQ(ConsoleScreen.State, ConsoleHidden);
    EXPECT_TRUE(ConsoleScreen.Edit->Text.empty());
}

TEST_F(ConsoleSlideTest, AnotherWindowWhileShownGetsTheEditBack)
{
    Frame(1000, true);
    Frame(1201);
    EXPECT_EQ(ConsoleScreen.LastWindow, &First);
    // The new window's first press took the keyboard away.
    GUI_OnFocusLost();
    // Together with the lost focus above, this leaves the edit as it would be after a press in the
    // other window, so the frame below has something to restore.
    ConsoleScreen.Edit->Enabled = 0;
    Processor.ActiveWindow = &Second;
    // No key is released here: the change of active window is by itself enough to give the edit
    // the keyboard back.
    Frame(1300);
    EXPECT_EQ(ConsoleScreen.LastWindow, &Second);
    EXPECT_EQ(ConsoleScreen.Edit->Enabled, 1);
    EXPECT_TRUE(ConsoleScreen.Edit->HasFocus());
    EXPECT_EQ(ConsoleScreen.Edit->ReleaseTime, GUI_Now());
}

TEST_F(ConsoleSlideTest, EnterRunsTheTypedLineAndKeepsTheKeyboard)
{
    Frame(1000, true);
    Frame(1201);
    // The capital letter is deliberate to the check: the name comes back in lower case in the hint
    // below.
    ConsoleScreen.Edit->Text = u"Frobnicate";
    ConsoleEditEnter(nullptr);
    EXPECT_TRUE(ConsoleScreen.Edit->Text.empty());
    EXPECT_TRUE(ConsoleScreen.Edit->HasFocus());
    bool hint = false;
    // All lines are searched, since the hint's place in the log is not what is being tested.
    for (const TGUI_ConsoleLine& line : ConsoleScreen.LogPane->Lines)
        hint = hint || ConsoleLineText(line) == "Unknown command: frobnicate";
    EXPECT_TRUE(hint);
}

// The play services' console entries stay wired while the console is freed
// (the program's end): they answer as a console that is not there, and the
// wiring's row takes them out.
TEST(ConsoleHooksTest, AFreedConsoleAnswersAsNoneAndItsRowTakesItsHooksOut)
{
    QX9_GUI_Initialization();
    InstallWiring("Console");
    CreateConsole();
    // Shows that the wiring filled the entry, so that its removal at the end means something.
    EXPECT_EQ(PlayServices.IsConsoleOpen, ConsoleIsOpen);
    EXPECT_NE(ConsoleEditLine(), nullptr);
    FreeConsole();
    EXPECT_EQ(ConsoleEditLine(), nullptr);
    EXPECT_FALSE(IsConsoleOpen());
    // There is nothing to compare here; the call just has to return with no console behind it
    // while the wiring is still in.
    UpdateConsole();
    UninstallWiring("Console");
    // The entries are checked one by one, as each has to be taken out by the same row that put it
    // in.
    EXPECT_FALSE(InterfaceEntryInstalled(PlayServices, &TPlayServices::IsConsoleOpen));
    EXPECT_FALSE(InterfaceEntryInstalled(PlayServices, &TPlayServices::UpdateConsole));
    EXPECT_FALSE(InterfaceEntryInstalled(PlayServices, &TPlayServices::ConsoleEditLine));
}

} // namespace
