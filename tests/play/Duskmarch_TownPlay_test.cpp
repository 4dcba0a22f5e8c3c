// The first hour of a game of the sample through the real program on its
// own X server: from the gate the company takes the castle road; at the
// milestone the pedlar's question is answered (the salve bought) and the
// castle road chosen from the list of roads, which marches the company to
// Thornwall's gate. A click on the castle gives the order to enter it; the
// castle's window opens on arrival and a recruit is hired there. Thornwall
// has no market: the trade is next door in Greywater, where a potion is
// sold and an amulet bought. In the camp the amulet is dragged from the bag
// onto the mystic's amulet cell, and the camp opened once more shows it
// there. A quicksave after each visit keeps the gold and the army for the
// checks; the telemetry keeps the equipping and the army as the camp opens.
// The shots (shots/play_town_NN_<step>.png in the build folder) are for a
// reviewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/EnvOverride.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/SaveHeads.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;

// A drawn map frame takes seconds on a loaded machine; the run draws a few
// hundred of them.
constexpr int TownPlayRunMs = 1200000;

constexpr const char* TownPlayUser = "player";

// The screen is 1600 x 1200 and the map opens on the company at Greywater's
// gate. Places clicked without a control's name: Thornwall's castle on the
// opening map (the march passes the milestone), "The castle road" in the
// list of roads, the castle again once the company stands at its gate and
// the view has settled, the first hire row's button (the recruit), the
// Greywater walls from there, the shop's cells (the potion is the bag's
// second cell, the amulet the market's first), and in the camp the bag's
// first cell (the amulet) and the mystic's amulet cell. The map moves its
// view as the company walks, so the frame counts between the steps are
// part of where the clicks land.
std::string TownPlayScript()
{
    std::string script = DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE;
    script += ScriptTheMysticNamedWren();
    script += "click b_Yes\n"
              "wait-window Map_Window 900\n"
              "wait-window Event_Window 300\n"
              "frames 3\n"
              "click b_Close\n"
              "wait-window Map_Window 300\n"
              "frames 3\n"
              "shot play_town_01_gate\n"
              // The opening's army, kept by a quicksave: the start save goes
              // with the map when the camp first replaces it.
              "press F5\n"
              "frames 3\n"
              "click cb_Go\n"
              "move 1216 743\n"
              "frames 3\n"
              "down left\n"
              "frames 1\n"
              "up left\n"
              // The pedlar at the milestone: two pages, then her question.
              "wait-window Event_Window 80\n"
              "frames 2\n"
              "click b_Close\n"
              "frames 2\n"
              "shot play_town_02_pedlar\n"
              "click b_Close\n"
              "frames 2\n"
              "shot play_town_03_question\n"
              "click b_Yes\n"
              "frames 3\n"
              // The roads, last to first: "The castle road" on top.
              "wait-window Event_Window 20\n"
              "frames 3\n"
              "shot play_town_04_roads\n"
              "move 586 628\n"
              "frames 1\n"
              "down left\n"
              "frames 1\n"
              "up left\n"
              "frames 2\n"
              "shot play_town_05_castle_road\n"
              "click b_Close\n"
              "frames 3\n"
              "shot play_town_06_answer\n"
              "wait-window Event_Window 60\n"
              "frames 2\n"
              "shot play_town_07_column\n"
              "click b_Close\n"
              "wait-window Map_Window 20\n"
              "frames 4\n"
              "shot play_town_08_march\n"
              // The castellan's man at the gate.
              "wait-window Event_Window 60\n"
              "frames 2\n"
              "shot play_town_09_greeting\n"
              "click b_Close\n"
              "wait-window Map_Window 20\n"
              "frames 12\n"
              "shot play_town_10_at_gate\n"
              "frames 6\n"
              "shot play_town_11_view\n"
              "move 900 630\n"
              "frames 1\n"
              "down left\n"
              "frames 1\n"
              "up left\n"
              "frames 2\n"
              "shot play_town_12_order\n"
              "frames 10\n"
              "shot play_town_13_flight\n"
              "wait-window Building_Window 120\n"
              "frames 3\n"
              "shot play_town_14_thornwall\n"
              "frames 10\n"
              "shot play_town_15_hire\n"
              "move 1228 726\n"
              "frames 1\n"
              "down left\n"
              "frames 1\n"
              "up left\n"
              "frames 3\n"
              "shot play_town_16_hired\n"
              "click b_Exit\n"
              "wait-window Map_Window 60\n"
              "frames 5\n"
              "shot play_town_17_left_thornwall\n"
              "press F5\n"
              "frames 3\n"
              "move 650 440\n"
              "frames 1\n"
              "down left\n"
              "frames 1\n"
              "up left\n"
              "frames 2\n"
              "wait-window Building_Window 200\n"
              "frames 8\n"
              "shot play_town_18_greywater\n"
              "click b_Trade\n"
              "frames 3\n"
              "shot play_town_19_trade\n"
              "move 287 758\n"
              "frames 1\n"
              "down left\n"
              "frames 1\n"
              "up left\n"
              "frames 3\n"
              "shot play_town_20_sold\n"
              "move 1086 758\n"
              "frames 1\n"
              "down left\n"
              "frames 1\n"
              "up left\n"
              "frames 3\n"
              "shot play_town_21_bought\n"
              "click b_Exit\n"
              "wait-window Map_Window 60\n"
              "frames 5\n"
              "shot play_town_22_left_greywater\n"
              "press F5\n"
              "frames 5\n"
              // The camp: the amulet dragged from the bag onto its cell.
              "click b_Army\n"
              "wait-window Tent_Window 100\n"
              "frames 3\n"
              "shot play_town_23_camp\n"
              "move 1086 353\n"
              "frames 2\n"
              "down left\n"
              "frames 2\n"
              "move 1092 362\n"
              "frames 2\n"
              "move 1080 372\n"
              "frames 2\n"
              "move 900 600\n"
              "frames 2\n"
              "move 624 869\n"
              "frames 3\n"
              "up left\n"
              "frames 3\n"
              "move 1300 1000\n"
              "frames 2\n"
              "shot play_town_24_equipped\n"
              "click b_Exit\n"
              "wait-window Map_Window 60\n"
              "frames 3\n"
              "press F5\n"
              "frames 5\n"
              // Back in the camp: the amulet is on.
              "click b_Army\n"
              "wait-window Tent_Window 100\n"
              "frames 3\n"
              "shot play_town_25_camp_again\n"
              "quit\n";
    return script;
}

// The lines of a text that start with the prefix.
std::vector<std::string> TownPlayLines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, prefix.size(), prefix) == 0)
            lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST(TownPlay, TheCastleRoadAHireInThornwallATradeInGreywaterAndTheAmuletPutOnInTheCamp)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, "1600x1200x24"};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TEnvOverride env;
    env.Set("USER", TownPlayUser);
    env.Set("USERNAME", TownPlayUser);
    TTempFolder work, home;
    const std::string shots = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    const std::string script = work.WriteFile("town.dmrp", TownPlayScript());
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(),
                      {"--script", script, "--shots", shots, "--seed", "7", "--frame-ms", "200"});
    ASSERT_TRUE(game.WaitExit(TownPlayRunMs)) << "the script ends the run";
    // Every window came in its turn: a step that times out fails the run.
    ASSERT_EQ(game.ExitCode, 0) << game.Stdout() << game.Stderr();

    const std::string folder = home.Path() + "Duskmarch/";
    // Only quicksaves were made: the map's first close (the camp) took the
    // start save with it.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".startscenario") << entry.path();
    const std::string user = TownPlayUser;
    TSaveHead opening{}, hired{}, traded{}, equipped{};
    ASSERT_TRUE(ReadSaveHeadOf(work, folder + user + " 001 (quicksave).sav", opening));
    ASSERT_TRUE(ReadSaveHeadOf(work, folder + user + " 002 (quicksave).sav", hired));
    ASSERT_TRUE(ReadSaveHeadOf(work, folder + user + " 003 (quicksave).sav", traded));
    ASSERT_TRUE(ReadSaveHeadOf(work, folder + user + " 004 (quicksave).sav", equipped));
    // The sample's figures: the mystic starts with 700 gold and the opening
    // event gives 100; the pedlar's salve costs 20, Thornwall's recruit 36,
    // a healing potion sells in Greywater for 16 and the amulet costs 78.
    EXPECT_EQ(hired.Gold, 700 + 100 - 20 - 36);
    EXPECT_EQ(hired.PersonageCount, opening.PersonageCount + 1) << "the recruit joined the army";
    EXPECT_EQ(traded.Gold, hired.Gold + 16 - 78);
    EXPECT_EQ(traded.PersonageCount, hired.PersonageCount);
    // The camp costs nothing.
    EXPECT_EQ(equipped.Gold, traded.Gold);

    // The telemetry: the equipping's record names the amulet. The camp logs
    // its army as it opens: the first time the hero wears no amulet and it
    // lies in the bag, the second time the hero wears it and the bag lacks
    // it.
    int status = 0;
    const std::string telemetry =
        RunProgram(DUSKMARCH_DMTOOL, "telemetry \"" + folder + "Duskmarch_beta.dat\"", status);
    ASSERT_EQ(status, 0) << telemetry;
    const std::vector<std::string> equips = TownPlayLines(telemetry, "  item ");
    ASSERT_EQ(equips.size(), 1u) << telemetry;
    const std::string amulet = " " + equips.front().substr(std::string("  item ").size()) + " ";
    const size_t first = telemetry.find("kind 34\n"), second = telemetry.rfind("kind 34\n");
    ASSERT_NE(first, std::string::npos) << "the camp's army record";
    ASSERT_NE(first, second) << "the second visit's army record";
    const auto heroAndBag = [&](size_t at, std::string& hero, std::string& bag) {
        // The army's record ends with its gold.
        const std::string army = telemetry.substr(at, telemetry.find("\n  gold ", at) - at);
        const std::vector<std::string> personages = TownPlayLines(army, "    personage ");
        const std::vector<std::string> bags = TownPlayLines(army, "  items ");
        ASSERT_FALSE(personages.empty()) << army;
        ASSERT_FALSE(bags.empty()) << army;
        hero = personages.front().substr(personages.front().find(':') + 1) + " ";
        bag = bags.front().substr(bags.front().find(':') + 1) + " ";
    };
    std::string heroBefore, bagBefore, heroAfter, bagAfter;
    heroAndBag(first, heroBefore, bagBefore);
    heroAndBag(second, heroAfter, bagAfter);
    EXPECT_EQ(heroBefore.find(amulet), std::string::npos) << heroBefore;
    EXPECT_NE(bagBefore.find(amulet), std::string::npos) << bagBefore;
    EXPECT_NE(heroAfter.find(amulet), std::string::npos) << heroAfter;
    EXPECT_EQ(bagAfter.find(amulet), std::string::npos) << bagAfter;

    // What the player sees (the pointer on the camp's button both times):
    // the amulet's cell empty on the first visit, the amulet in it on the
    // second.
    TPngPicture camp, again;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/play_town_23_camp.png"), camp));
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/play_town_25_camp_again.png"), again));
    ASSERT_EQ(camp.Width, 1600);
    ASSERT_EQ(again.Width, 1600);
    int32_t changed = 0;
    for (int32_t y = 845; y < 895; y++)
        for (int32_t x0 = 600; x0 < 650; x0++)
            changed += std::abs(camp.At(x0, y).Sum() - again.At(x0, y).Sum()) > 60 ? 1 : 0;
    EXPECT_GT(changed, 200) << "the amulet in its cell";
}

} // namespace
