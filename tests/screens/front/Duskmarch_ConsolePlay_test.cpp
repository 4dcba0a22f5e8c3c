// The developer console in a real run of the program on its own X server: a
// new game on the sample map, the console key, three typed lines, and Esc
// while the console is down (the map keeps it). The shots stay in the build
// folder for a reviewer. A drawn map frame takes seconds on the software
// rasteriser: the script keeps to the frames it needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/GameProcess.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int ConsolePlayRunMs = 900000;
#else
constexpr int ConsolePlayRunMs = 420000;
#endif

// From the menu to the map with the plain sample, level 3, personal names
// and the knight, then the console. One frame is 20 ms: 11 frames see a
// slide through. A typed text takes its frame before Enter is pressed. The
// map draws its panels after the console, so the resource panel covers a
// part of the statistics.
constexpr const char* ConsolePlayScript =
    DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE "click b_DL3\n"
                                            "frames 1\n"
                                            "click cb_SUP\n"
                                            "frames 3\n"
                                            "click b_Yes\n"
                                            "wait-window SelectHero_Window 300\n"
                                            "frames 2\n"
                                            "click b_Yes\n"
                                            "wait-window Map_Window 1200\n"
                                            "wait-window Event_Window 300\n"
                                            "frames 3\n"
                                            "click b_Close\n"
                                            "wait-window Map_Window 300\n"
                                            "move 800 700\n"
                                            "press console\n"
                                            "frames 11\n"
                                            "shot console\n"
                                            "text \"varset 1 5\"\n"
                                            "frames 1\n"
                                            "press enter\n"
                                            "text \"varscan 1 1\"\n"
                                            "frames 1\n"
                                            "press enter\n"
                                            "text \"armyinfo 99999\"\n"
                                            "frames 1\n"
                                            "press enter\n"
                                            "press esc\n"
                                            "frames 1\n"
                                            "shot console_commands\n"
                                            // Esc went to the console's edit: no menu covers the map.
                                            "wait-window Map_Window 2\n"
                                            "quit\n";

std::string ConsolePlayShots()
{
    return BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
}

int32_t CountPixels(const TPngPicture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    const std::function<bool(const TPngPicture::TColour&)>& test)
{
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (test(picture.At(x, y)))
                ++n;
    return n;
}

TEST(ConsolePlay, SlidesOverTheMapAndRunsTypedLines)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, "1600x1200x24"};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work;
    TTempFolder home;
    const std::string shots = ConsolePlayShots();
    const std::string script = work.WriteFile("console.dmrp", ConsolePlayScript);
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(), {"--script", script, "--shots", shots, "--seed", "7"});
    ASSERT_TRUE(game.WaitExit(ConsolePlayRunMs)) << "the script ends the run";
    ASSERT_EQ(game.ExitCode, 0) << game.Stdout() << game.Stderr();

    TPngPicture shown, commands;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/console.png"), shown));
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/console_commands.png"), commands));
    auto light = [](const TPngPicture::TColour& c) { return c.R > 200 && c.G > 200 && c.B > 200; };
    auto slate = [](const TPngPicture::TColour& c) { return c.R < 70 && c.G < 80 && c.B < 100 && c.B >= c.R; };
    auto red = [](const TPngPicture::TColour& c) { return c.R > 180 && c.G < 70 && c.B < 70; };
    // The small letters are smoothed: their colours show in their middles.
    auto yellow = [](const TPngPicture::TColour& c) {
        return c.R > 150 && c.G > 150 && c.B < 100 && c.R - c.G < 40 && c.G - c.R < 40;
    };
    auto green = [](const TPngPicture::TColour& c) { return c.G > 150 && c.G > c.R + 60 && c.G > c.B + 60; };

    // Down: the statistics at the left and the object pane at the right,
    // white labels on the dark slate, and the version label at the top right.
    EXPECT_GT(CountPixels(shown, 10, 0, 190, 150, light), 60);
    EXPECT_GT(CountPixels(shown, 10, 0, 190, 150, slate), 5000);
    EXPECT_GT(CountPixels(shown, 1410, 0, 1590, 150, light), 20);
    EXPECT_GT(CountPixels(shown, 1500, 0, 1600, 24, light), 15);
    // The typed lines: the set value in green, the listed one in yellow,
    // the refused army in red, all in the log pane's left part (the map's
    // cream "Paused" caption stands in its middle).
    EXPECT_GT(CountPixels(commands, 212, 0, 700, 127, green), 10);
    EXPECT_GT(CountPixels(commands, 212, 0, 700, 127, yellow), 20);
    EXPECT_GT(CountPixels(commands, 212, 0, 1388, 127, red), 20);
}

} // namespace
