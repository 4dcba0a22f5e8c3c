// The map scene drawn by the map render worker and drawn inline at the
// frame's render step: the same scripted game (a new game of the sample, the
// first story event closed, a march ordered) ends in one digest either way,
// and the map's pictures match pixel for pixel within a small tolerance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

// Generous: the software rasteriser shares the machine with other tests.
constexpr int MapRenderRunMs = 600000;

// A test of the two renders' agreement, not of the map's layout: the
// smallest screen, where the march's click lands on the same place of the
// view.
constexpr TPlayScreen MapRenderScreen = SmallScreen;

std::string MapRenderScript()
{
    return ScriptNewGameOfTheSample(MapRenderScreen) +
           DUSKMARCH_SCRIPT_THE_MYSTIC_TO_THE_OPENING_EVENT
           "frames 3\n"
           "click b_Close\n"
           "wait-window Map_Window 300\n"
           "frames 5\n"
           "shot map\n"
           "click cb_Go\n" +
           ScriptMove(MapRenderScreen.ViewX(700), MapRenderScreen.ViewY(700)) +
           "frames 3\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "frames 20\n"
           "shot map_route\n"
           "quit\n";
}

struct TMapRenderRun {
    std::string Mode;
    std::string Digest;
    std::string Shots;
};

// Pixels whose channels differ by more than 8 anywhere, and the largest
// difference of a channel.
void CompareShots(const TPngPicture& a, const TPngPicture& b, int64_t& differing, int& largest)
{
    differing = 0;
    largest = 0;
    for (size_t i = 0; i + 2 < a.Rgb.size() && i + 2 < b.Rgb.size(); i += 3) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(static_cast<int>(a.Rgb[i + c]) - static_cast<int>(b.Rgb[i + c])));
        largest = std::max(largest, worst);
        differing += worst > 8 ? 1 : 0;
    }
}

TEST(MapRender, WorkerAndInlineGiveOneGameAndOnePicture)
{
    // Two whole games on the software rasteriser take many minutes in a
    // sanitizer build; the worker's own sanitizer check is its thread test.
    if (SanitizerBuild())
        GTEST_SKIP() << "a play test of the normal build";
    TXvfb x{false, MapRenderScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work;
    const std::string script = work.WriteFile("maprender.dmrp", MapRenderScript());
    const std::string shotsParent = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    // Each mode's own repeatability is another test's: the inline render's
    // the new game play test's, the worker's the save play test's.
    std::vector<TMapRenderRun> runs = {{"worker", {}, {}}, {"inline", {}, {}}};
    for (size_t r = 0; r < runs.size(); ++r) {
        TMapRenderRun& run = runs[r];
        run.Shots = shotsParent + "/map_render_" + run.Mode;
        TTempFolder home;
        TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(),
                          {"--script", script, "--shots", run.Shots, "--seed", "7", "--map-render", run.Mode});
        ASSERT_TRUE(game.WaitExit(MapRenderRunMs)) << run.Mode << ": the script ends the run";
        EXPECT_EQ(game.ExitCode, 0) << run.Mode << ": " << game.Stderr();
        run.Digest = ReplayDigestLine(game.Stdout());
        ASSERT_FALSE(run.Digest.empty()) << run.Mode << ": " << game.Stdout() << game.Stderr();
    }
    EXPECT_EQ(runs[1].Digest, runs[0].Digest);

    for (const char* name : {"map", "map_route"}) {
        TPngPicture worker, inlined;
        ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(runs[0].Shots + "/" + name + ".png"), worker)) << name;
        ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(runs[1].Shots + "/" + name + ".png"), inlined)) << name;
        ASSERT_EQ(worker.Width, inlined.Width);
        ASSERT_EQ(worker.Height, inlined.Height);
        int64_t differing = 0;
        int largest = 0;
        CompareShots(worker, inlined, differing, largest);
        // The same frame: at most a few pixels of rounding apart.
        EXPECT_LE(differing, static_cast<int64_t>(worker.Width) * worker.Height / 1000)
            << name << ": largest difference " << largest;
        // Not a blank frame that would match anything: the map's grass and
        // the panels' paper are there.
        EXPECT_GT(worker.Brightest(0, 0, worker.Width - 1, worker.Height - 1).Sum(), 300) << name;
    }
}

} // namespace
