// The mini-map in the real game: a new game of the sample, past its opening
// event, to the map with its scroll open, then M opens the journal with the
// opening's quest and M closes it again. The map scene's picture from above
// fills the scroll's mini-map and the journal's map, fading into their
// paper at the edges. The shots stay in the build folder for a reviewer.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

// The mini-map's and the journal's map's pictures, probed at their places
// on the screen: the small screen does for them.
constexpr TPlayScreen JournalPlayScreen = SmallScreen;

std::string JournalPlayScript(const TPlayScreen& s)
{
    return ScriptNewGameOfTheSample(s) + DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT "click b_Close\n"
                                         "wait-window Map_Window 300\n"
                                         "frames 5\n"
                                         "shot map_minimap\n"
                                         "press m\n"
                                         "wait-window Journal_Window 300\n"
                                         "frames 3\n"
                                         "shot journal_game\n"
                                         "press m\n"
                                         "wait-window Map_Window 300\n"
                                         "frames 2\n"
                                         "quit\n";
}

// Land seen from above: green over red and blue, unlike the paper (red
// over green over blue) and the dark panels. Counted over the points of the
// 1600 x 1200 screen's box, at their places on the screen drawn.
int32_t LandPixels(const TPlacer& at, const TPngPicture& picture, int32_t left, int32_t top, int32_t right,
                   int32_t bottom)
{
    int32_t count = 0;
    for (int32_t y = top; y < bottom; y++)
        for (int32_t x = left; x < right; x++) {
            const TPngPicture::TColour c = at.At(picture, x, y);
            count += c.G > c.R + 8 && c.G > c.B + 8 ? 1 : 0;
        }
    return count;
}

TEST(JournalPlay, TheMiniMapShowsTheMapSceneInTheScrollAndTheJournal)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a drawn map frame takes seconds in the sanitizer build";
    TXvfb x{false, JournalPlayScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work, home;
    const std::string shots = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    const std::string script = work.WriteFile("journal.dmrp", JournalPlayScript(JournalPlayScreen));
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(), {"--script", script, "--shots", shots, "--seed", "7"});
    ASSERT_TRUE(game.WaitExit(240000)) << "the script ends the run";
    EXPECT_EQ(game.ExitCode, 0) << game.Stderr();

    // The scroll's mini-map: 300 x 300 at (1290, 37) of the 1600 x 1200
    // screen, on the panel at the top right.
    const TPlacer scroll{JournalPlayScreen, TPlacer::TopRight}, centred{JournalPlayScreen, TPlacer::Centred};
    TPngPicture map;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/map_minimap.png"), map));
    EXPECT_GT(LandPixels(scroll, map, 1300, 50, 1580, 320), 280 * 270 / 3) << "the land fills the mini-map";
    const TPngPicture::TColour margin = scroll.At(map, 1291, 190);
    EXPECT_GT(margin.R, margin.G) << "the paper at the mini-map's edge";
    EXPECT_GT(margin.G, margin.B + 20);

    // The journal's map: "s_Map", 600 x 600 at (910, 240) of the centred
    // journal.
    TPngPicture journal;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/journal_game.png"), journal));
    EXPECT_GT(LandPixels(centred, journal, 930, 260, 1490, 820), 560 * 560 / 3) << "the land fills the journal's map";
    const TPngPicture::TColour edge = centred.At(journal, 911, 540);
    EXPECT_GT(edge.R, edge.G);
    EXPECT_GT(edge.G, edge.B + 20);
}

} // namespace
