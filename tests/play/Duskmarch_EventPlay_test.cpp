// The sample's opening event played through the real program on its own X
// server: a new game (the knight, the plain sample) reaches the map, whose
// first story event opens the event window over the blurred map with the
// hero talking on the left; Space answers it and the map comes back. The
// shots stay in the build folder for a reviewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int EventPlayRunMs = 600000;
#else
constexpr int EventPlayRunMs = 240000;
#endif

std::string EventPlayShots()
{
    return BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
}

// The event's flow over the map (the window, its backdrop, Space): the
// small screen does for it.
constexpr TPlayScreen EventPlayScreen = SmallScreen;

// The same way onto the map as a player's first game: the plain sample
// (the second scroll), the knight with his own name.
std::string EventPlayScript(const TPlayScreen& s)
{
    return ScriptNewGameOfTheSample(s) + DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT "shot event_dialogue\n"
                                         "key down space\n"
                                         "frames 2\n"
                                         "key up space\n"
                                         "wait-window Map_Window 300\n"
                                         "frames 3\n"
                                         "shot event_map_after\n"
                                         "quit\n";
}

TEST(EventPlay, TheOpeningEventOverTheMap)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, EventPlayScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work;
    TTempFolder home;
    const std::string shots = EventPlayShots();
    const std::string script = work.WriteFile("event.dmrp", EventPlayScript(EventPlayScreen));
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(),
                      {"--script", script, "--shots", shots, "--seed", "12345"});
    ASSERT_TRUE(game.WaitExit(EventPlayRunMs)) << "the script ends the run";
    ASSERT_EQ(game.ExitCode, 0) << game.Stderr();

    TPngPicture dialogue, map;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/event_dialogue.png"), dialogue));
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/event_map_after.png"), map));
    ASSERT_EQ(dialogue.Width, EventPlayScreen.Width);
    ASSERT_EQ(dialogue.Height, EventPlayScreen.Height);
    // Places of the 1600 x 1200 screen in the view, where the map and the
    // speakers are drawn; the areas are counted in its pixels.
    const TPlacer view{EventPlayScreen, TPlacer::View};
    // The blurred map fills the corners where the window has nothing: not
    // the black of an empty backdrop.
    for (const auto& [x0, y0] : {std::pair{60, 900}, std::pair{1500, 900}})
        EXPECT_GT(view.Brightest(dialogue, x0, y0, x0 + 40, y0 + 40).Sum(), 90) << x0 << "," << y0;
    // Where nothing stands in front (right of the text, below the map's
    // scroll at the top right), the backdrop is the map the player comes
    // back to; where the hero stands on the left, it is not.
    auto differing = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; y++)
            for (int32_t x = x0; x < x1; x++) {
                const TPngPicture::TColour a = view.At(dialogue, x, y), b = view.At(map, x, y);
                n += std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B) > 90 ? 1 : 0;
            }
        return n;
    };
    EXPECT_LT(differing(1300, 450, 1500, 650), 4000) << "the backdrop is the map";
    EXPECT_GT(differing(100, 400, 300, 700), 20000) << "the hero stands in front of it";
}

} // namespace
