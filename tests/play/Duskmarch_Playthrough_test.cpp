// One player's evening through the real program on its own X server, run
// twice: the main menu, a new game of the sample with a hero, a coat of arms
// and a typed name, the loading window, the story event of the start, the
// journal, a quicksave and a save named in the save window, the map menu and
// the main menu, Continue into the newest save, a march onto Red Jory's band,
// the battle (its first turns ordered by clicks on the field: three marches
// on the band, the mystic's spell, two bowmen's shots and a strike by a
// marcher who stands beside his man; then the fast battle), the victory
// window, the story event of the won battle and the scenario's end. The
// sample is made with the hero a cell from the band (as the battle play test
// makes it), so that one march meets it. A meeting in the open field goes
// straight to the battle: the assault dialog is only for a walled building's
// garrison.
//
// Both runs must print the same replay digest, the one pinned in
// tests/play/Playthrough.digest: a change of the game that changes the
// playthrough changes that file, deliberately, in the same commit.
// Between the steps the test checks what a player would see change, through
// the saves the run leaves, its screenshots (shots/play_NN_<step>.png in the
// build folder) and the orders of the battle's turns the program prints.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "battle/Battle.h"
#include "battle/Battle_Loop.h"
#include "engine/QX9_System_DatFile.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "tests/support/EnvOverride.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/SaveHeads.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;

// A drawn map or arena frame takes a second or more on the software
// rasteriser of a loaded machine; one run draws a few hundred frames.
constexpr int PlaythroughRunMs = 900000;

// The user every run plays as: the quicksaves carry the user's name, and the
// digest counts the user folder's file names.
constexpr const char* PlaythroughUser = "player";

// Red Jory camps at cell (210, 200): the hero starts a cell south of him.
constexpr const char* PlaythroughHeroCell = "210,201";

// The battle's first turns, each ordered by one click on the field once the
// turn has come: a player's turn waits for its order, and each wait is long
// enough for the turns before it, the band's among them, to play out (a
// click between the turns would be ignored). The company stands on the left
// of the field, the band on the right, out of a stroke's reach. The battle
// gives no order to move alone: a click on an enemy out of reach marches on
// him, the strike on him left for the marcher's next turn; a bowman's click
// on an enemy shoots; the click of a man who already stands beside the enemy
// strikes; the mystic's spell is chosen on the spell bar first, then cast by
// the click on the enemy. The clicks land on the rings of the band's cells,
// below the figures.
enum class TTurnKind : uint8_t { March, Shot, Strike, Spell };
struct TPlaythroughTurn {
    const char* Shot;
    int32_t Wait; // frames before the click
    int32_t X, Y; // the click on the field
    // The order the click gives: the company's personage, the band's man
    // and the kind.
    int32_t Actor, Target;
    TTurnKind Kind;
};
constexpr TPlaythroughTurn PlaythroughTurns[] = {
    {"play_13_pikeman_marches", 4, 960, 706, 2, 3, TTurnKind::March},
    // Wren's turn: Kindled bolt, her only spell, on the bar after the
    // hourglass that waits.
    {"play_14_mystic_casts", 22, 1000, 620, 1, 2, TTurnKind::Spell},
    {"play_15_second_pikeman_marches", 22, 1000, 620, 3, 2, TTurnKind::March},
    {"play_16_third_man_marches", 37, 1014, 706, 4, 3, TTurnKind::March},
    {"play_17_bowman_shoots", 22, 990, 480, 5, 1, TTurnKind::Shot},
    {"play_18_second_bowman_shoots", 22, 1014, 706, 6, 3, TTurnKind::Shot},
    // The band's three men have had their turns; the first pikeman's comes
    // round again, beside the man he marched on.
    {"play_19_pikeman_strikes", 30, 1014, 706, 2, 3, TTurnKind::Strike},
};

bool IsOrderOf(const TBattleDecision& decision, TTurnKind kind)
{
    switch (kind) {
    case TTurnKind::March:
        return decision.Mode == mMove || decision.Mode == mMoveTo;
    case TTurnKind::Shot:
        return decision.Mode == mShoot;
    case TTurnKind::Strike:
        return decision.Mode >= mFight && decision.Mode <= mFightRecoil;
    case TTurnKind::Spell:
        return decision.Mode == mEnemy && decision.SpellSlot == 1;
    }
    return false;
}

std::string PlaythroughBattleTurns()
{
    std::string script;
    for (const TPlaythroughTurn& turn : PlaythroughTurns) {
        script += "frames " + std::to_string(turn.Wait) + "\n";
        if (turn.Kind == TTurnKind::Spell)
            script += "click action_slot_1\nframes 2\n";
        script += ScriptClickAt(turn.X, turn.Y);
        // The order under way.
        script += "frames 8\nshot " + std::string(turn.Shot) + "\n";
    }
    return script;
}

// The screen is 1600 x 1200. Places the script clicks on without a control's
// name: the sample's scroll in the scenario window, the save window's first
// row, and the band on the map (north of the hero, who is in the middle of
// the view). The name fields start with a dated or default name; the
// backspaces clear it.
std::string PlaythroughScript()
{
    std::string script = DUSKMARCH_SCRIPT_NEW_GAME_OF_THE_SAMPLE;
    // The main menu's shot is taken on the way back; the first steps are the
    // shared way to the scenario's scroll.
    script += "shot play_01_scenario\n";
    script += ScriptTheMysticNamedWren();
    script += "shot play_02_hero\n"
              "click b_Yes\n"
              "wait-window ScenarioLoading_Window 300\n"
              "shot play_03_loading\n"
              "wait-window Map_Window 900\n"
              "wait-window Event_Window 300\n"
              "frames 3\n"
              "shot play_04_story_event\n"
              "click b_Close\n"
              "wait-window Map_Window 300\n"
              "frames 3\n"
              "shot play_05_map\n"
              "press J\n"
              "wait-window Journal_Window 300\n"
              "frames 3\n"
              "shot play_06_journal\n"
              "press esc\n"
              "wait-window Map_Window 300\n"
              "frames 2\n"
              "press F5\n"
              "frames 3\n"
              "press esc\n"
              "wait-window MapMenu_Window 300\n"
              "frames 2\n"
              "click b_SaveGame\n"
              "wait-window SaveLoad_Window 300\n"
              "frames 3\n";
    script += ScriptSaveWindowName("Evening at the ford");
    script += "shot play_07_save_window\n"
              "press enter\n"
              "wait-window Map_Window 300\n"
              "frames 2\n"
              "press esc\n"
              "wait-window MapMenu_Window 300\n"
              "frames 3\n"
              "shot play_08_map_menu\n"
              "click b_ExitToMenu\n"
              "wait-window MainMenu_Window 300\n"
              "frames 5\n"
              "shot play_09_main_menu\n"
              "click Btn_ContinueGame\n"
              "wait-window Map_Window 900\n"
              "frames 3\n"
              "shot play_10_continued\n"
              // The game Continue brought back, saved before its clock moves.
              "press F5\n"
              "frames 3\n"
              "click cb_Go\n"
              "move 700 700\n"
              "frames 3\n"
              "down left\n"
              "frames 1\n"
              "up left\n"
              "wait-window BattleLoading_Window 40\n"
              "shot play_11_battle_loading\n"
              "wait-window Battle_Window 60\n"
              "frames 2\n"
              "shot play_12_battle\n";
    script += PlaythroughBattleTurns();
    // The battle's log opened over the field, then the fast battle.
    script += "click log_toggle\n"
              "frames 3\n"
              "shot play_20_battle_log\n"
              "press F3\n"
              "wait-window Victory_Window 30\n"
              "frames 2\n"
              "shot play_21_victory\n"
              "click b_Close\n"
              "wait-window Map_Window 30\n"
              "wait-window Event_Window 30\n"
              "frames 2\n"
              "shot play_22_story_event_won\n"
              "click b_Close\n"
              "wait-window ScenarioEnd_Window 60\n"
              "frames 5\n"
              "shot play_23_scenario_end\n"
              "quit\n";
    return script;
}

// The line of the text that starts with the prefix, without its end.
std::string PlaythroughLine(const std::string& text, const std::string& prefix)
{
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
        if (at == 0 || text[at - 1] == '\n')
            return text.substr(at, text.find('\n', at) - at);
    return std::string();
}

// The points of a grid (every 4th pixel) in the rectangle where two pictures
// differ clearly.
int32_t ChangedPoints(const TPngPicture& a, const TPngPicture& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    int32_t changed = 0;
    for (int32_t y = y0; y < y1; y += 4)
        for (int32_t x = x0; x < x1; x += 4)
            changed += std::abs(a.At(x, y).Sum() - b.At(x, y).Sum()) > 60 ? 1 : 0;
    return changed;
}

struct TPlaythroughRun {
    int ExitCode = -1;
    std::string Stdout, Stderr;
    std::string Digest; // "replay-digest XXXXXXXX"
    std::string UserFolder;
};

TPlaythroughRun RunPlaythrough(const std::string& program, const std::string& display, const std::string& home,
                               const std::string& script, const std::string& shots)
{
    TPlaythroughRun run;
    TGameProcess game(program, display, home,
                      {"--script", script, "--shots", shots, "--seed", "7", "--frame-ms", "200", "--frame-stats"});
    if (!game.WaitExit(PlaythroughRunMs))
        return run;
    run.ExitCode = game.ExitCode;
    run.Stdout = game.Stdout();
    run.Stderr = game.Stderr();
    run.Digest = PlaythroughLine(run.Stdout, "replay-digest ");
    run.UserFolder = home + "Duskmarch/";
    return run;
}

TEST(Playthrough, AnEveningFromTheMainMenuToTheScenariosEndTwiceWithThePinnedDigest)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, "1600x1200x24"};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TEnvOverride env;
    env.Set("USER", PlaythroughUser);
    env.Set("USERNAME", PlaythroughUser);

    TGameInstallation installation(DUSKMARCH_PROGRAM, {"Scenarios/Sample.Tdm"});
    const std::string scenario = installation.Folder.Path() + "Scenarios/Sample.Tdm";
    const std::string make = std::string(DUSKMARCH_DMTOOL) + " make-scenario --hero-at " + PlaythroughHeroCell +
                             " --out " + scenario + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    TTempFolder work, home1, home2;
    const std::string script = work.WriteFile("playthrough.dmrp", PlaythroughScript());
    const std::string shots = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    const std::string shots2 = work.Path() + "shots2";

    const TPlaythroughRun first = RunPlaythrough(installation.Program, x.Name, home1.Path(), script, shots);
    ASSERT_EQ(first.ExitCode, 0) << first.Stdout << first.Stderr;
    const TPlaythroughRun second = RunPlaythrough(installation.Program, x.Name, home2.Path(), script, shots2);
    ASSERT_EQ(second.ExitCode, 0) << second.Stdout << second.Stderr;

    // The script waited for every window in turn (a step that times out
    // fails the run): the battle's loading window and the battle, after F3
    // the victory window, the map with the story event of the won battle
    // (the outcome reached the world) and the scenario's end.
    EXPECT_EQ(first.Stderr.find("the outcome is not applied"), std::string::npos) << first.Stderr;

    // The same evening twice, and the pinned one.
    ASSERT_FALSE(first.Digest.empty()) << first.Stdout;
    EXPECT_EQ(first.Digest, second.Digest);
    std::string pinned = ReadWholeFile(std::string(DUSKMARCH_PLAY_FOLDER) + "/Playthrough.digest");
    pinned = PlaythroughLine(pinned, "replay-digest ");
    EXPECT_EQ(first.Digest, pinned) << "the playthrough changed: if deliberately, pin the new digest";

    // The frame statistics, one line a screen, for the record.
    std::printf("%s", first.Stdout.c_str());
    // The map's line ends with its render's share.
    const std::string mapStats = PlaythroughLine(first.Stdout, "frame-stats Map_Window frames ");
    EXPECT_NE(mapStats.find(" p95 "), std::string::npos) << mapStats;
    EXPECT_NE(mapStats.find(" render-mean "), std::string::npos) << mapStats;
    EXPECT_NE(mapStats.find(" render-share "), std::string::npos) << mapStats;
    EXPECT_NE(PlaythroughLine(first.Stdout, "frame-stats Battle_Window frames "), std::string());
    EXPECT_NE(PlaythroughLine(first.Stdout, "frame-stats map render: inline"), std::string());
    // The whole evening fits in 1.5 GB.
    long peakMb = 0;
    EXPECT_EQ(std::sscanf(PlaythroughLine(first.Stdout, "frame-stats peak-resident ").c_str(),
                          "frame-stats peak-resident %ld MB", &peakMb),
              1);
    EXPECT_GT(peakMb, 0);
    EXPECT_LT(peakMb, 1536);
    // The map before the main menu and after Continue loaded the save: the
    // round trip (the game closed, another loaded) leaves the renderer's
    // sprites, textures and meshes no more than they were.
    const std::vector<std::string> mapVisits = LinesOf(first.Stdout, "frame-stats Map_Window visit");
    ASSERT_GE(mapVisits.size(), 5u) << first.Stdout;
    const auto counts = [](const std::string& visit) {
        int number = 0;
        std::array<int, 3> c{};
        std::sscanf(visit.c_str(), "%d sprites %d textures %d meshes %d", &number, &c[0], &c[1], &c[2]);
        return c;
    };
    const std::array<int, 3> beforeMenu = counts(mapVisits[3]), afterContinue = counts(mapVisits[4]);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_LE(afterContinue[i], beforeMenu[i]) << mapVisits[3] << " / " << mapVisits[4];

    // The saves in the user folder: the start save, the quicksave before the
    // save window, the named save, and the quicksave of the continued game.
    const std::string folder = first.UserFolder;
    const std::string named = folder + "Evening at the ford.sav";
    const std::string quick1 = folder + std::string(PlaythroughUser) + " 001 (quicksave).sav";
    const std::string quick2 = folder + std::string(PlaythroughUser) + " 002 (quicksave).sav";
    for (const std::string& file : {named, quick1, quick2})
        EXPECT_TRUE(fs::exists(file)) << file;
    std::string startFile;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".startscenario")
            startFile = entry.path().string();
    TSaveHead start{}, saved{}, quick{}, continued{};
    ASSERT_TRUE(ReadSaveHeadOf(work, startFile, start)) << startFile;
    ASSERT_TRUE(ReadSaveHeadOf(work, named, saved));
    ASSERT_TRUE(ReadSaveHeadOf(work, quick1, quick));
    ASSERT_TRUE(ReadSaveHeadOf(work, quick2, continued));
    EXPECT_EQ(SaveNameText(saved.SaveName).rfind(u"Evening at the ford", 0), 0u);
    EXPECT_EQ(SaveNameText(saved.HeroName), u"Wren");
    EXPECT_EQ(saved.LastScenarioName.Str(), "sample");
    // The map stood paused between the quicksave and the named save.
    EXPECT_EQ(quick.Gold, saved.Gold);
    EXPECT_EQ(quick.GameClock, saved.GameClock);
    // Continue brought back the newest save: the same gold, clock and army.
    EXPECT_EQ(continued.Gold, saved.Gold);
    EXPECT_EQ(continued.GameClock, saved.GameClock);
    EXPECT_EQ(continued.PersonageCount, saved.PersonageCount);

    // The loaded game is the saved one: the world's digest of the save made
    // before leaving equals that of the save made right after Continue.
    const auto worldDigest = [&](const std::string& save) {
        const std::string copy = work.WriteFile("world.sav", ReadWholeFile(save));
        int status = 0;
        const std::string output = RunProgram(DUSKMARCH_DMTOOL, "world --load " + copy + " --days 0", status);
        return PlaythroughLine(output, "digest");
    };
    const std::string before = worldDigest(quick1);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, worldDigest(quick2));

    // Every step left its picture, at the screen's size.
    std::vector<std::string> steps = {"play_01_scenario",    "play_02_hero",         "play_03_loading",
                                      "play_04_story_event", "play_05_map",          "play_06_journal",
                                      "play_07_save_window", "play_08_map_menu",     "play_09_main_menu",
                                      "play_10_continued",   "play_11_battle_loading", "play_12_battle"};
    for (const TPlaythroughTurn& turn : PlaythroughTurns)
        steps.push_back(turn.Shot);
    for (const char* step : {"play_20_battle_log", "play_21_victory", "play_22_story_event_won", "play_23_scenario_end"})
        steps.push_back(step);
    std::map<std::string, TPngPicture> pictures;
    for (const std::string& step : steps) {
        TPngPicture& picture = pictures[step];
        ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/" + step + ".png"), picture)) << step;
        EXPECT_EQ(picture.Width, 1600) << step;
        EXPECT_EQ(picture.Height, 1200) << step;
    }

    // The battle's turns: each gave the order the script meant, the same in
    // both runs. The fast battle's turns are the computer's and print none.
    const std::vector<std::string> orders = LinesOf(first.Stdout, "battle-decision");
    EXPECT_EQ(orders, LinesOf(second.Stdout, "battle-decision"));
    ASSERT_EQ(orders.size(), std::size(PlaythroughTurns)) << first.Stdout;
    std::string previous = "play_12_battle";
    for (size_t i = 0; i < orders.size(); ++i) {
        const TPlaythroughTurn& turn = PlaythroughTurns[i];
        TBattleDecision order{};
        ASSERT_TRUE(DecisionFromHex(orders[i], order)) << orders[i];
        EXPECT_EQ(order.Side, 1) << turn.Shot;
        EXPECT_EQ(order.Slot, turn.Actor) << turn.Shot;
        EXPECT_EQ(order.TargetSide, 2) << turn.Shot;
        EXPECT_EQ(order.TargetSlot, turn.Target) << turn.Shot;
        EXPECT_TRUE(IsOrderOf(order, turn.Kind)) << turn.Shot << ": mode " << int{order.Mode};
        // The field as the player sees it changed with the order: the
        // marched, struck or shot-at men, the acting personage's ring.
        EXPECT_GT(ChangedPoints(pictures[previous], pictures[turn.Shot], 150, 400, 1450, 1000), 200) << turn.Shot;
        previous = turn.Shot;
    }
    // The battle's log opened over the field's lower left: its pale paper
    // where the grass was.
    const TPngPicture::TColour paper = pictures["play_20_battle_log"].At(300, 1000);
    const TPngPicture::TColour grass = pictures["play_12_battle"].At(300, 1000);
    EXPECT_GT(paper.Sum(), 550) << "the log's paper";
    EXPECT_GT(grass.G, grass.B + 20) << "grass before the log opened";
    // On the paper, the lines of the turns fought: dark and coloured text
    // where the paper alone is pale.
    int32_t inked = 0;
    for (int32_t y = 895; y < 1130; y += 2)
        for (int32_t x = 130; x < 570; x += 2)
            inked += pictures["play_20_battle_log"].At(x, y).Sum() < 400 ? 1 : 0;
    EXPECT_GT(inked, 300) << "the log's lines on its paper";

    // The map after Continue: the resource panel's brown paper at the top
    // left over the drawn map, and grass below.
    const TPngPicture& map = pictures["play_10_continued"];
    EXPECT_GT(map.At(200, 100).R, map.At(200, 100).G + 5);
    // The arena: lit grass below the field.
    const TPngPicture& battle = pictures["play_12_battle"];
    EXPECT_GT(battle.At(800, 1100).G, battle.At(800, 1100).B + 20);
}

} // namespace
