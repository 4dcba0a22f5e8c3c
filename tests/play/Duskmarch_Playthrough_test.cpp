// One player's evening through the real program on its own X server, run
// twice: the main menu, a new game of the sample with a hero, a coat of arms
// and a typed name, the loading window, the story event of the start, the
// journal, a quicksave and a save named in the save window, the map menu and
// the main menu, Continue into the newest save, a march onto Red Jory's band,
// the battle (its first turns, then the fast battle), the victory window, the
// story event of the won battle and the scenario's end. The sample is made
// with the hero a cell from the band (as the battle play test makes it), so
// that one march meets it.
//
// Both runs must print the same replay digest, the one pinned in
// tests/play/Playthrough.digest: a change of the game that changes the
// playthrough changes that file, deliberately, in the same commit.
// Between the steps the test checks what a player would see change, through
// the saves the run leaves and its screenshots (shots/play_NN_<step>.png in
// the build folder).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
              "shot play_12_battle\n"
              "frames 12\n"
              "shot play_13_battle_turns\n"
              "press F3\n"
              "wait-window Victory_Window 30\n"
              "frames 2\n"
              "shot play_14_victory\n"
              "click b_Close\n"
              "wait-window Map_Window 30\n"
              "wait-window Event_Window 30\n"
              "frames 2\n"
              "shot play_15_story_event_won\n"
              "click b_Close\n"
              "wait-window ScenarioEnd_Window 60\n"
              "frames 5\n"
              "shot play_16_scenario_end\n"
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
    EXPECT_NE(PlaythroughLine(first.Stdout, "frame-stats Map_Window frames "), std::string());
    EXPECT_NE(PlaythroughLine(first.Stdout, "frame-stats Battle_Window frames "), std::string());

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
    const char* const steps[] = {
        "play_01_scenario",     "play_02_hero",      "play_03_loading",         "play_04_story_event",
        "play_05_map",          "play_06_journal",   "play_07_save_window",     "play_08_map_menu",
        "play_09_main_menu",    "play_10_continued", "play_11_battle_loading",  "play_12_battle",
        "play_13_battle_turns", "play_14_victory",   "play_15_story_event_won", "play_16_scenario_end"};
    for (const char* step : steps) {
        TPngPicture picture;
        ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/" + step + ".png"), picture)) << step;
        EXPECT_EQ(picture.Width, 1600) << step;
        EXPECT_EQ(picture.Height, 1200) << step;
    }
    // The map after Continue: the resource panel's brown paper at the top
    // left over the drawn map, and grass below.
    TPngPicture map;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/play_10_continued.png"), map));
    EXPECT_GT(map.At(200, 100).R, map.At(200, 100).G + 5);
    // The arena: lit grass below the field.
    TPngPicture battle;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/play_12_battle.png"), battle));
    EXPECT_GT(battle.At(800, 1100).G, battle.At(800, 1100).B + 20);
}

} // namespace
