// The sample's opening event played through the real program on its own X
// server: a new game (the knight, the plain sample) reaches the map, whose
// first story event opens the event window over the blurred map with the
// hero talking on the left; Space answers it and the map comes back. The
// shots stay in the build folder for a reviewer. And the paused map after
// the event, drawn in part over its passes' kept pictures, gives what a
// whole drawing gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/EnvOverride.h"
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

// Past the event onto the paused map, then the pointer wanders over the
// view and rests while the map's armies idle.
std::string PausedMapScript(const TPlayScreen& s)
{
    std::string script = ScriptNewGameOfTheSample(s) + DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT
        "key down space\n"
        "frames 2\n"
        "key up space\n"
        "wait-window Map_Window 300\n"
        "frames 3\n";
    for (const auto& [x, y] : {std::pair{300, 300}, std::pair{420, 330}, std::pair{500, 420}, std::pair{380, 460}})
        script += ScriptMove(x, y) + "frames 2\n";
    return script + "frames 8\n"
                    "shot paused_map_checked\n"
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

// The parts check of the map's scene: every frame of the run that drew the
// map in part, or over a kept picture, is drawn again whole and each pass's
// target compared (colour within 2 levels, the sun depth exactly). Only
// the pointer may differ: the whole drawing lays the 2D list, pointer and
// all, over what the frame drew, so the pointer's soft edge is blended twice.
TEST(EventPlay, ThePausedMapDrawnInPartIsTheWholeDrawing)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, EventPlayScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TEnvOverride env;
    env.Set("DUSKMARCH_CHECK_PARTS", "MAP");
    TTempFolder work;
    TTempFolder home;
    const std::string script = work.WriteFile("paused.dmrp", PausedMapScript(EventPlayScreen));
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(),
                      {"--script", script, "--shots", EventPlayShots(), "--seed", "12345"});
    ASSERT_TRUE(game.WaitExit(EventPlayRunMs)) << "the script ends the run";
    ASSERT_EQ(game.ExitCode, 0) << game.Stderr();
    const std::string output = game.Stderr();

    long frames = 0, mismatches = -1;
    const std::vector<std::string> counts = LinesOf(output, "parts-checks");
    ASSERT_EQ(counts.size(), 1u) << output;
    ASSERT_EQ(std::sscanf(counts[0].c_str(), "frames %ld mismatches %ld", &frames, &mismatches), 2) << counts[0];
    std::printf("parts-checks %s\n", counts[0].c_str());
    // The hand-over, the event's backdrop and the pointer's frames at least.
    EXPECT_GT(frames, 4) << counts[0];
    // The pointer's sprite, in the view's pixels or the interface's.
    constexpr int32_t Pointer = 64;
    for (const std::string& line : LinesOf(output, "parts mismatch")) {
        long differ = 0;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        char passes[64] = {};
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "MAP %63[^:]: %ld pixels differ, at most %*g, first at %*d,%*d, within %d,%d-%d,%d",
                              passes, &differ, &left, &top, &right, &bottom),
                  6)
            << line;
        EXPECT_LE(right - left, Pointer) << line;
        EXPECT_LE(bottom - top, Pointer) << line;
    }
}

} // namespace
