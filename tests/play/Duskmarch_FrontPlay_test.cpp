// The front end played by a script on its own X server: the three option
// pages, a change applied through the window and found in the user's
// options file, and the credits rising over the candle.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/GameProcess.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int FrontRunMs = 300000;
#else
constexpr int FrontRunMs = 120000;
#endif

// The screen is 1600 x 1200. The music bar's knob stands at 0.7 at x 636;
// dropped at x 477 it gives 0.3. Credits: 150 frames of 20 ms are the 3 s
// in which the lines rise 200 px.
constexpr const char* FrontScript = "DMRP 1\n"
                                    "wait-window MainMenu_Window 900\n"
                                    "click Btn_Options\n"
                                    "wait-window Options_Window 300\n"
                                    "frames 3\n"
                                    "shot options_page1\n"
                                    "click b_DL4\n"
                                    "frames 1\n"
                                    "click cb_AutoSave\n"
                                    "frames 1\n"
                                    "click cb_AutoSave\n"
                                    "frames 1\n"
                                    "click b_Page2\n"
                                    "frames 3\n"
                                    "move 636 423\n"
                                    "down left\n"
                                    "frames 1\n"
                                    "move 560 423\n"
                                    "frames 1\n"
                                    "move 477 423\n"
                                    "frames 2\n"
                                    "up left\n"
                                    "frames 2\n"
                                    "shot options_page2\n"
                                    "click b_Page3\n"
                                    "frames 3\n"
                                    "shot options_page3\n"
                                    "click b_Yes\n"
                                    "wait-window MainMenu_Window 300\n"
                                    "click Btn_Credits\n"
                                    "wait-window ScenarioEnd_Window 300\n"
                                    "frames 1\n"
                                    "shot credits_start\n"
                                    "frames 150\n"
                                    "shot credits\n"
                                    "press esc\n"
                                    "wait-window MainMenu_Window 300\n"
                                    "quit\n";

// The rows of the credits' text: rows of the right half holding a pixel of
// the white lines, brighter than the book's paper under them.
int TextRows(const TPngPicture& picture, int32_t y0, int32_t y1)
{
    int rows = 0;
    for (int32_t y = y0; y <= y1; y += 2)
        if (picture.Brightest(960, y, 1500, y).Sum() > 650)
            rows++;
    return rows;
}

TEST(FrontPlay, OptionsApplyAndCreditsThroughTheWindows)
{
    TXvfb x{false, "1600x1200x24"};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work;
    TTempFolder home;
    const std::string shots = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    const std::string script = work.WriteFile("front.dmrp", FrontScript);
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(), {"--script", script, "--shots", shots, "--seed", "3"});
    ASSERT_TRUE(game.WaitExit(FrontRunMs)) << "the script ends the run";
    ASSERT_EQ(game.ExitCode, 0) << game.Stderr();

    // Apply wrote the three changes as the options file spells them.
    const std::string options = ReadWholeFile(home.Path() + "Duskmarch/Options_Game.ini");
    for (const char* line : {"Game_DifficultyLevel=4", "Music_MusicVolume=300", "AutoSave=Yes"})
        EXPECT_NE(options.find(line), std::string::npos) << line << "\n" << options;

    for (const char* name : {"options_page1", "options_page2", "options_page3", "credits_start", "credits"}) {
        TPngPicture picture;
        ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/" + name + ".png"), picture)) << name;
        EXPECT_EQ(picture.Width, 1600);
        EXPECT_EQ(picture.Height, 1200);
    }
    TPngPicture start, credits;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/credits_start.png"), start));
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/credits.png"), credits));
    // The candle's flame burns on its wick at the screen's middle, and no
    // flame strays beside it (the effect drawn with the picture's scale
    // applied twice stood a quarter of the screen off).
    EXPECT_GT(credits.Brightest(780, 540, 820, 600).Sum(), 650);
    EXPECT_LT(credits.Brightest(960, 700, 1040, 780).Sum(), 400);
    // The lines start below the screen and have risen into it 3 s later.
    EXPECT_EQ(TextRows(start, 960, 1190), 0);
    EXPECT_GT(TextRows(credits, 960, 1190), 10);
}

} // namespace
