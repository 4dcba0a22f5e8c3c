// The game under its crash reporter with the freeze watchdog on: in test
// mode the main thread stands still inside one frame step (the stall the
// test environment asks for), the watchdog reports the frozen main thread
// with its stack, and the game goes on to the script's end. The program is
// the game built with the watchdog's settings (a 30 s timeout), put in place
// of the game in a copy of the installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/EnvOverride.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;

constexpr int FreezeRunMs = 300000;

// The main menu's frames are cheap: the stall falls among them, far from
// any long frame the watchdog could take for a freeze of its own.
constexpr const char* FreezeScript = "DMRP 1\n"
                                     "wait-window MainMenu_Window 900\n"
                                     "frames 60\n"
                                     "quit\n";

TEST(GameFreeze, AStalledMainThreadIsReportedByTheWatchdogAndTheGameGoesOn)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "the normal build runs the game's process tests";
    // A test of the watchdog, not of the menu's layout: the smallest screen.
    TXvfb x{false, SmallScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TGameInstallation installation(DUSKMARCH_PROGRAM, {"duskmarch.zor"}, DUSKMARCH_FREEZE_PROGRAM);
    std::error_code ec;
    ASSERT_TRUE(fs::exists(installation.Program, ec)) << "the freeze build in the program's place";
    fs::copy_file(std::string(DUSKMARCH_FREEZE_PROGRAM) + ".zor", installation.Program + ".zor", ec);
    ASSERT_FALSE(ec) << ec.message();

    TTempFolder work, home;
    const std::string script = work.WriteFile("freeze.dmrp", FreezeScript);
    TEnvOverride env;
    env.Set("DUSKMARCH_TEST_STALL_FRAME", "");
    TGameProcess plain(installation.Program, x.Name, home.Path(), {"--script", script, "--shots", work.Path()});
    ASSERT_TRUE(plain.WaitExit(FreezeRunMs));
    ASSERT_EQ(plain.ExitCode, 0) << plain.Stderr();
    EXPECT_FALSE(fs::exists(installation.Folder.Path() + "bugreport.txt"))
        << "without the stall the watchdog has nothing to report";

    env.Set("DUSKMARCH_TEST_STALL_FRAME", "40");
    TGameProcess game(installation.Program, x.Name, home.Path(), {"--script", script, "--shots", work.Path()});
    ASSERT_TRUE(game.WaitExit(FreezeRunMs)) << "the game goes on after the report";
    EXPECT_EQ(game.ExitCode, 0) << game.Stdout() << game.Stderr();
    EXPECT_NE(game.Stderr().find("test stall: over, 1 freeze report(s)"), std::string::npos) << game.Stderr();

    const std::string report = ReadWholeFile(installation.Folder.Path() + "bugreport.txt");
    ASSERT_FALSE(report.empty()) << game.Stdout() << game.Stderr();
    EXPECT_NE(report.find("The application seems to be frozen."), std::string::npos) << report.substr(0, 2000);
    EXPECT_EQ(report.find("exception number"), report.rfind("exception number")) << "one report";
    // The main thread's section holds the stall with its callers.
    const size_t main = report.find("\nmain thread ($");
    ASSERT_NE(main, std::string::npos) << report;
    const std::string stack = report.substr(main, report.find("\r\n\r\n", main) - main);
    const size_t stall = stack.find("StallMainThreadForWatchdog");
    EXPECT_NE(stall, std::string::npos) << stack;
    EXPECT_NE(stack.find("MainProgram", stall), std::string::npos) << stack;
}

} // namespace
