// A new game played through the front end on its own X server: the main
// menu, the scenario selection (the plain sample, level 3, personal names),
// the hero selection (the mystic, the third coat, the name "Wren"), the
// loading window, which hands over to the strategic map, and a march order
// on the map. The shots stay in the build folder
// for a reviewer; the start save is checked field by field.
#include <gtest/gtest.h>

#include <vector>

#include <filesystem>
#include <utility>

#include "engine/files/QX9_System_DatFile.h"
#include "model/save/SavedGame.h"
#include "model/scenario/ScenarioMap.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

constexpr int NewGameRunMs = 240000;

std::string NewGameShotsParent()
{
    return std::filesystem::path(DUSKMARCH_PROGRAM).parent_path().parent_path().string();
}

// A test of the way from the menu to the map and of the start save, on the
// smallest screen: the sample's scroll and the march's place on the map are
// clicked where they lie there, and the probes look where the 1600 x 1200
// screen's places are found on it.
constexpr TPlayScreen NewGameScreen = SmallScreen;

std::string NewGameScript()
{
    return ScriptNewGameOfTheSample(NewGameScreen) +
           "click b_DL3\n"
           "frames 1\n"
           "click cb_SUP\n"
           "frames 3\n"
           "shot select_scenario\n"
           "click b_Yes\n"
           "wait-window SelectHero_Window 300\n"
           "frames 2\n"
           "click Btn_Mystic\n"
           "frames 2\n"
           "click b_ArrowRight\n"
           "frames 2\n"
           "click b_ArrowRight\n"
           "frames 2\n"
           "press backspace\n"
           "press backspace\n"
           "press backspace\n"
           "press backspace\n"
           "press backspace\n"
           "press backspace\n"
           "text \"Wren\"\n"
           "frames 3\n"
           "shot select_hero\n"
           "click b_Yes\n"
           "wait-window ScenarioLoading_Window 300\n"
           "shot scenario_loading\n"
           "wait-window Map_Window 900\n"
           "wait-window Event_Window 300\n"
           "frames 3\n"
           "shot map_event\n"
           "click b_Close\n"
           "wait-window Map_Window 300\n"
           "frames 5\n"
           "shot map\n"
           "click cb_Go\n" +
           ScriptMove(NewGameScreen.ViewX(700), NewGameScreen.ViewY(700)) +
           "frames 3\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "frames 20\n"
           "shot map_route\n"
           "quit\n";
}

TEST(NewGamePlay, FromTheMenuToTheMap)
{
    // The sanitizers watch this way through the program in the battle play
    // test, which takes it from the menu to the map and the march before its
    // battle; the choices made here on the way are the front screens' tests'.
    if (SanitizerBuild())
        GTEST_SKIP() << "the battle play test walks this way under the sanitizers";
    TXvfb x{false, NewGameScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work;
    const std::string shots = NewGameShotsParent() + "/shots";
    const std::string script = work.WriteFile("newgame.dmrp", NewGameScript());
    // Two runs end in one digest.
    std::vector<std::string> digests(2);
    std::string startSave;
    for (std::string& digest : digests) {
        TTempFolder home;
        TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(),
                          {"--script", script, "--shots", shots, "--seed", "7"});
        ASSERT_TRUE(game.WaitExit(NewGameRunMs)) << "the script ends the run";
        EXPECT_EQ(game.ExitCode, 0) << game.Stderr();
        digest = ReplayDigestLine(game.Stdout());
        ASSERT_FALSE(digest.empty()) << game.Stdout() << game.Stderr();
        // One start save in the per-user folder.
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(home.Path() + "Duskmarch"))
            if (entry.path().extension() == ".startscenario") {
                found++;
                startSave = ReadWholeFile(entry.path().string());
            }
        EXPECT_EQ(found, 1);
    }
    if (digests.size() == 2) {
        EXPECT_EQ(digests[0], digests[1]);
    }

    ASSERT_GE(startSave.size(), 4u);
    EXPECT_EQ(startSave.substr(0, 4), "GBDF");
    const std::string copy = work.WriteFile("start.startscenario", startSave);
    TDatFile save;
    ASSERT_TRUE(save.Open(OS_ToProgramPath(copy)));
    const TMapSection headSection = ViewSection(save, "GameHead", true);
    EXPECT_EQ(headSection.ElementSize, sizeof(TSaveHead));
    EXPECT_EQ(sizeof(TSaveHead), 616u);
    TSaveHead head{};
    ASSERT_TRUE(ReadSaveHead(save, head));
    EXPECT_EQ(head.Version, 4);
    EXPECT_EQ(head.HeroKind, 2); // the mystic
    EXPECT_EQ(SaveNameText(head.HeroName), u"Wren");
    EXPECT_EQ(head.GameDifficulty, 3);
    EXPECT_EQ(head.PersonalizationEnabled, 1);
    EXPECT_EQ(head.LastScenarioName.Str(), "sample");
    TGameArmy army{};
    const TMapSection armies = ViewSection(save, "GameArmy", true);
    ASSERT_TRUE(armies.CopyElements(0, 1, &army, sizeof army));
    EXPECT_EQ(army.Banner, 19); // the mystic's third coat

    for (const char* name : {"select_scenario", "select_hero", "scenario_loading", "map", "map_route"}) {
        TPngPicture picture;
        ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/" + name + ".png"), picture)) << name;
        EXPECT_EQ(picture.Width, NewGameScreen.Width);
        EXPECT_EQ(picture.Height, NewGameScreen.Height);
    }
    const TPlayScreen& s = NewGameScreen;
    // The open scroll's paper under the second scroll, and the mystic's
    // chosen frame glowing.
    TPngPicture scenario, hero;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/select_scenario.png"), scenario));
    EXPECT_GT(scenario.At(s.CentredX(270), s.CentredY(480)).Sum(), 500);
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/select_hero.png"), hero));
    EXPECT_GT(hero.Brightest(s.CentredX(1040), s.CentredY(210), s.CentredX(1050), s.CentredY(400)).Sum(), 550);

    // The map window's panels over the drawn map: the resource panel's brown
    // paper at the top left and the clock panel's at the bottom right, where
    // the grass (green over red) or the sky would show without them.
    TPngPicture map;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/map.png"), map));
    for (const auto& [x, y] : {std::pair{s.CornerX(200), s.CornerY(100)}, std::pair{s.RightX(1200), s.BottomY(1000)}}) {
        const TPngPicture::TColour c = map.At(x, y);
        EXPECT_GT(c.R, c.G + 5) << x << "," << y;
        EXPECT_GT(c.G, c.B + 5) << x << "," << y;
    }
    // Past the map's edge at the top left the view shows the haze of the
    // distance, not a blank white target.
    const TPngPicture::TColour corner = map.At(s.ViewX(4), s.ViewY(4));
    EXPECT_LT(corner.Sum(), 3 * 250) << "no blank white";
    EXPECT_GT(corner.B, corner.R) << "the haze is bluish";
    // The open scroll's light paper at the top right, at the mini-map's
    // lower margin where the map's picture has faded out.
    const TPngPicture::TColour paper = map.At(s.RightX(1440), s.CornerY(335));
    EXPECT_GT(paper.Sum(), 560) << "the scroll's paper";
    EXPECT_GT(paper.R, paper.B + 30);
    // Go takes the pause off: the light "Paused" caption at the top of the
    // map is gone from the route's picture.
    TPngPicture route;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/map_route.png"), route));
    const int32_t pauseLeft = s.CentredX(740), pauseRight = s.CentredX(860);
    EXPECT_GT(map.Brightest(pauseLeft, s.CornerY(20), pauseRight, s.CornerY(55)).Sum(), 550);
    EXPECT_LT(route.Brightest(pauseLeft, s.CornerY(20), pauseRight, s.CornerY(55)).Sum(), 450);
    // The route's orange arrows between the castle's gate and the click,
    // where the map's shot has only grass.
    auto orange = [&](const TPngPicture& picture) {
        int count = 0;
        for (int32_t y = s.ViewY(540); y < s.ViewY(720); ++y)
            for (int32_t x = s.ViewX(680); x < s.ViewX(860); ++x) {
                const TPngPicture::TColour c = picture.At(x, y);
                count += c.R > 150 && c.R > c.G + 40 && c.G > c.B + 30 ? 1 : 0;
            }
        return count;
    };
    EXPECT_GT(orange(route), s.ViewCount(40));
    EXPECT_LT(orange(map), 5);
}

} // namespace
