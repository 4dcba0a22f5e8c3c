/*
 * Feeds typed lines to the console and checks both the handlers they reach and the text left in
 * the log pane. Pane and command list live in the global ConsoleScreen, and the probe handlers
 * append to the global Recorded, so the fixture rebuilds or empties them around each of its tests.
 * ExecuteConsoleLine drives every case; its output is then read back as plain strings, and one
 * case repeats the run with no pane at all.
 */
#include "screens/front/Duskmarch_Console.h"
#include "screens/front/Duskmarch_ConsoleState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Recorded;
void RecordProbe(const std::string& arguments)
{
    Recorded.push_back("probe:" + arguments);
}
void RecordProbeAgain(const std::string& arguments)
{
    Recorded.push_back("again:" + arguments);
}
void RecordNothing(const std::string&) {}

// A log pane without a renderer (text only) and the built-in commands.
class ConsoleCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateConsoleLog(nullptr, 0, 1);
        Recorded.clear();
    }
    void TearDown() override
    {
        // Both members outlive the fixture, so a handler registered by one test would otherwise
        // still run in the next.
        ConsoleScreen.LogPane.reset();
        ConsoleScreen.Commands.clear();
    }
    static std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (const TGUI_ConsoleLine& line : ConsoleScreen.LogPane->Lines)
            lines.push_back(ConsoleLineText(line));
        // Trailing empty lines are dropped so that expectations hold only written text; leading
        // ones stay, and the help test counts on that.
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }
    static std::string LastLines(size_t count)
    {
        const std::vector<std::string> lines = Lines();
        std::string text;
        // With fewer lines than asked for, the start falls back to 0, since the unsigned
        // subtraction would wrap.
        for (size_t i = lines.size() >= count ? lines.size() - count : 0; i < lines.size(); ++i)
            text += lines[i] + "\n";
        return text;
    }
};

TEST_F(ConsoleCommandsTest, ClearInAnySpellingEmptiesThePane)
{
    for (const char* line : {"clear", "CLR", "  Clr  ", "clear now"}) {
        SCOPED_TRACE(line);
        ExecuteConsoleLine("whatever");
        ExecuteConsoleLine(line);
        EXPECT_EQ(Lines(), std::vector<std::string>{"Console cleared."});
    }
}

TEST_F(ConsoleCommandsTest, HelpListsTheCommandsWhateverItsArguments)
{
    for (int32_t i = 0; i < 20; ++i)
        RegisterConsoleCommand(" Extra" + std::to_string(i) + " ", RecordNothing);
    // Names 1..15 on one line, 16..31 on the next.
    std::string first;
    for (size_t i = 0; i < 15; ++i)
        first += "  " + ConsoleScreen.Commands[i].Name;
    std::string second;
    for (size_t i = 15; i < ConsoleScreen.Commands.size(); ++i)
        second += "  " + ConsoleScreen.Commands[i].Name;
    // Two built-in commands come first, so with the 20 extras there are 22 names: 15 on the first
    // line and 7 on the second. The stored name is trimmed and lower-cased.
    EXPECT_EQ(ConsoleScreen.Commands[2].Name, "extra0");

    for (const char* line : {"?", "? x", "help", "HELP me"}) {
        SCOPED_TRACE(line);
        ConsoleScreen.LogPane->Clear();
        ExecuteConsoleLine(line);
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], ""); // the echo starts a new line under the cleared one
        // Even a typed ? is echoed as help; only the start is compared because arguments may
        // follow.
        EXPECT_EQ(lines[1].rfind("console> help", 0), 0u);
        EXPECT_EQ(lines[2], "");
        EXPECT_EQ(lines[3], "Welcome to developers console!");
        EXPECT_EQ(lines[4], "Registered commands:");
        EXPECT_EQ(lines[5], first);
        EXPECT_EQ(lines[6], second);
    }
}

TEST_F(ConsoleCommandsTest, EchoAndUnknownCommandHint)
{
    ExecuteConsoleLine("  Frobnicate  A  B ");
    // The echo is lower-cased and loses its outer spaces and the extra one after the name, but
    // keeps the double space inside the arguments.
    EXPECT_EQ(LastLines(3), "console> frobnicate a  b\n"
                            "Unknown command: frobnicate\n"
                            "  Use ? or help for detailed information about console commands.\n");
    const TGUI_ConsoleLine& hint = ConsoleScreen.LogPane->Lines[ConsoleScreen.LogPane->Lines.size() - 2];
    ASSERT_EQ(hint.Segments.size(), 2u);
    EXPECT_EQ(hint.Segments[1].Colour, ConsoleRed);
}

TEST_F(ConsoleCommandsTest, EveryHandlerOfTheNameRunsInOrderWithTheTrimmedArguments)
{
    RegisterConsoleCommand("probe", RecordProbe);
    RegisterConsoleCommand("PROBE", RecordProbeAgain);
    ExecuteConsoleLine("probe   12 x  ");
    ExecuteConsoleLine("probe");
    // Names match regardless of case, and a second registration adds a handler instead of
    // replacing the first.
    EXPECT_EQ(Recorded, (std::vector<std::string>{"probe:12 x", "again:12 x", "probe:", "again:"}));
    EXPECT_EQ(LastLines(1), "console> probe \n");
}

// Stands outside the fixture because its SetUp would create a pane; the unknown command covers the
// path that would print a hint.
TEST(ConsoleTest, LinesWithoutAPaneAreRunSafely)
{
    ConsoleScreen.LogPane.reset();
    ConsoleScreen.Commands.clear();
    RegisterConsoleCommand("probe", RecordProbe);
    Recorded.clear();
    ExecuteConsoleLine("probe 1");
    ExecuteConsoleLine("nothing");
    EXPECT_EQ(Recorded, std::vector<std::string>{"probe:1"});
    ConsoleScreen.Commands.clear();
}

} // namespace
