// The sample's castle road played through the real program on its own X
// server: a new game (the knight, the plain sample) marches from the gate
// toward the milestone, where the pedlar asks a yes or no; the two roads
// follow as a choice list, the rest at the tavern (a page with a picture)
// lets the clock fly behind the fades, a rider comes when it is over and the
// company marches to Thornwall's gate on its own, where the castellan's man
// greets it and the map is given back. The shots stay in the build folder
// for a reviewer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int RoadPlayRunMs = 900000;
#else
constexpr int RoadPlayRunMs = 600000;
#endif

std::string RoadPlayShots()
{
    return BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
}

// The road's events are rules and flow (the question's answer, the list's
// follow-ups, the flight, the march's end); the pictures are probed
// through the places of the screen: the small screen does for them.
constexpr TPlayScreen RoadPlayScreen = SmallScreen;

// The map opens on the company at the gate: the milestone's ground lies at
// 1018,668 of the 1600 x 1200 screen. The choice list shows the follow-ups
// last to first, then the list's own answer: "The castle road", "A rest at
// the Gilded Goose" (at 586,658; on a screen narrower than the layout's the
// question wraps to a third line and the list lies half a line lower),
// "Stay by the milestone". A long frame step lets the company walk in few
// frames.
std::string RoadPlayScript(const TPlayScreen& s)
{
    const int32_t restY = s.Virtual().Width < LayoutScreen.Width ? 677 : 658;
    return ScriptNewGameOfTheSample(s) + DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT
           "click b_Close\n"
           "wait-window Map_Window 300\n"
           "frames 3\n"
           "click cb_Go\n" +
           ScriptMove(s.ViewX(1018), s.ViewY(668)) +
           "frames 4\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "wait-window Event_Window 80\n"
           "frames 2\n"
           "click b_Close\n"
           "frames 2\n"
           "shot road_pedlar\n"
           "click b_Close\n"
           "frames 2\n"
           "shot road_yesno\n"
           "click b_Yes\n"
           "frames 3\n"
           "wait-window Event_Window 20\n"
           "frames 3\n" +
           ScriptMove(s.CentredX(586), s.CentredY(restY)) +
           "frames 1\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "frames 2\n"
           "shot road_choices\n"
           "click b_Close\n"
           "frames 3\n"
           "wait-window Event_Window 20\n"
           "frames 3\n"
           "shot road_rest\n"
           "click b_Close\n"
           "frames 2\n"
           "shot road_fade\n"
           "wait-window Event_Window 40\n"
           "frames 2\n"
           "click b_Close\n"
           "frames 2\n"
           "shot road_rider\n"
           "click b_Close\n"
           "frames 3\n"
           "shot road_march\n"
           "wait-window Event_Window 60\n"
           "frames 2\n"
           "shot road_gate\n"
           "click b_Close\n"
           "wait-window Map_Window 20\n"
           "frames 4\n"
           "shot road_at_gate\n"
           "quit\n";
}

bool RoadShot(const std::string& name, TPngPicture& picture)
{
    return ReadTruecolourPng(ReadWholeFile(RoadPlayShots() + "/" + name + ".png"), picture) &&
           picture.Width == RoadPlayScreen.Width && picture.Height == RoadPlayScreen.Height;
}

TEST(RoadPlay, TheCastleRoadFromTheGate)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, RoadPlayScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work;
    TTempFolder home;
    const std::string script = work.WriteFile("road.dmrp", RoadPlayScript(RoadPlayScreen));
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(),
                      {"--script", script, "--shots", RoadPlayShots(), "--seed", "12345", "--frame-ms", "250"});
    ASSERT_TRUE(game.WaitExit(RoadPlayRunMs)) << "the script ends the run";
    // The script waits for each window in turn: the pedlar's question, the
    // list of roads, the rest, the rider after the flight, and at last the
    // castle's window.
    ASSERT_EQ(game.ExitCode, 0) << game.Stderr();

    // The pictures, probed at the places of the 1600 x 1200 screen: the
    // event's plate and picture stand in the middle of the interface, the
    // speakers and the map in the view.
    const TPlacer centred{RoadPlayScreen, TPlacer::Centred}, view{RoadPlayScreen, TPlacer::View};

    // The question's page: the hero on the left in front of the map, the
    // paper in the middle, and the two answers.
    TPngPicture yesNo;
    ASSERT_TRUE(RoadShot("road_yesno", yesNo));
    EXPECT_GT(centred.At(yesNo, 800, 500).Sum(), 500) << "the paper";
    TPngPicture pedlar;
    ASSERT_TRUE(RoadShot("road_pedlar", pedlar));
    EXPECT_GT(ChangedPoints(view, yesNo, pedlar, 150, 500, 350, 1000), 500) << "the hero speaks the last page";

    // The list's answer took gold and gave the salve: the results panel
    // stands above the choice list, at the screen's top.
    TPngPicture choices;
    ASSERT_TRUE(RoadShot("road_choices", choices));
    const TPlacer top{RoadPlayScreen, TPlacer::Top};
    const auto ground = top.At(choices, 800, 200);
    EXPECT_LT(ground.Sum(), 130) << "the results panel's dark parchment";
    EXPECT_GT(ground.R, ground.B + 10) << "the results panel's dark parchment";

    // The rest's page shows its picture, the swan on the mill-pond, at the
    // left of the screen; the text stands right of the middle.
    TPngPicture rest;
    ASSERT_TRUE(RoadShot("road_rest", rest));
    int32_t swanPixels = 0;
    for (int32_t y = 200; y < 1000; y += 4)
        for (int32_t x0 = 100; x0 < 800; x0 += 4) {
            const TPngPicture::TColour c = centred.At(rest, x0, y);
            swanPixels += c.R > 200 && c.G > 200 && c.B > 190 ? 1 : 0;
        }
    EXPECT_GT(swanPixels, 120) << "the swan's white";

    // Mid-fade the map darkens: the fade's black over the lit grass.
    TPngPicture fade, march;
    ASSERT_TRUE(RoadShot("road_fade", fade));
    ASSERT_TRUE(RoadShot("road_march", march));
    EXPECT_LT(view.At(fade, 800, 1000).Sum(), view.At(march, 800, 1000).Sum() - 30);

    // The rider's page after the flight, with its speaker on the right.
    TPngPicture rider;
    ASSERT_TRUE(RoadShot("road_rider", rider));
    EXPECT_GT(centred.At(rider, 800, 500).Sum(), 500) << "the paper";
    EXPECT_GT(ChangedPoints(view, rider, march, 1250, 500, 1450, 1000), 500) << "the rider speaks on the right";

    // The greeting at the gate ended the march: the map is given back,
    // lit again.
    TPngPicture gate, atGate;
    ASSERT_TRUE(RoadShot("road_gate", gate));
    ASSERT_TRUE(RoadShot("road_at_gate", atGate));
    EXPECT_GT(centred.At(gate, 800, 500).Sum(), 500) << "the greeting's paper";
    EXPECT_GT(view.At(atGate, 800, 1000).G, view.At(atGate, 800, 1000).B + 10) << "the lit grass";
}

} // namespace
