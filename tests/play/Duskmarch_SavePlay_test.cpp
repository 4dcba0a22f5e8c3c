// Saving and loading played through the windows on its own X server: a new
// game of the sample, the tutorials browser opened from the map, a save
// named in the save window, a quicksave, the way back to the main menu and
// Continue into the newest save, and the main menu's load window, played
// twice to one digest with the map drawn by its render worker. The shots stay in the build folder for a reviewer;
// the saves are checked through their heads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/files/QX9_System_DatFile.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PngProbe.h"
#include "tests/support/SaveHeads.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

// A loaded machine stretches the runs to many minutes; the sanitizer build,
// where a map frame takes seconds, leaves the play to the normal build.
constexpr int SavePlayRunMs = 900000;
#if defined(__SANITIZE_ADDRESS__)
constexpr int QuicksaveQuitRunMs = 600000;
#else
constexpr int QuicksaveQuitRunMs = 240000;
#endif

// A test of the saves and the way through the windows, not of their layout:
// the smallest screen. The sample's scroll and the save window's first row
// (the placeholder the Save button writes) are clicked where they lie
// there. The map runs for 40 frames between Go and
// Pause, so that the saves hold a clock past the start's. After Continue a
// second quicksave records the game Continue brought back, before the clock
// could move. The name field starts with the user's dated name; the
// backspaces clear it.
constexpr TPlayScreen SavePlayScreen = SmallScreen;

std::string SavePlayScript()
{
    std::string script = ScriptNewGameOfTheSample(SavePlayScreen) + DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT
                         "click b_Close\n"
                         "wait-window Map_Window 300\n"
                         "frames 3\n"
                         "press F1\n"
                         "wait-window Tutorials_Window 300\n"
                         "frames 3\n"
                         "shot tutorials\n"
                         "press down\n"
                         "frames 3\n"
                         "shot tutorials_next\n"
                         "press esc\n"
                         "wait-window Map_Window 300\n"
                         "click cb_Go\n"
                         "frames 40\n"
                         "click cb_Pause\n"
                         "frames 2\n"
                         "press esc\n"
                         "wait-window MapMenu_Window 300\n"
                         "frames 3\n"
                         "shot map_menu\n"
                         "click b_SaveGame\n"
                         "wait-window SaveLoad_Window 300\n"
                         "frames 3\n";
    script += ScriptSaveWindowName("Before the bridge", SavePlayScreen.CentredX(780), SavePlayScreen.CentredY(295));
    script += "shot save_window\n"
              "press enter\n"
              "wait-window Map_Window 300\n"
              "frames 2\n"
              "press F5\n"
              "frames 3\n"
              "press esc\n"
              "wait-window MapMenu_Window 300\n"
              "frames 2\n"
              "click b_ExitToMenu\n"
              "wait-window MainMenu_Window 300\n"
              "frames 3\n"
              "click Btn_ContinueGame\n"
              "wait-window Map_Window 900\n"
              "frames 3\n"
              "shot map_continued\n"
              "press F5\n"
              "frames 3\n"
              "press esc\n"
              "wait-window MapMenu_Window 300\n"
              "frames 2\n"
              "click b_ExitToMenu\n"
              "wait-window MainMenu_Window 300\n"
              "frames 3\n"
              "click Btn_LoadGame\n"
              "wait-window SaveLoad_Window 300\n"
              "frames 3\n"
              "shot load_window\n"
              "quit\n";
    return script;
}

TEST(SavePlay, SaveQuicksaveContinueAndLoadThroughTheWindows)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, SavePlayScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work, home, otherHome, otherShots;
    const std::string shots = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    const std::string script = work.WriteFile("save.dmrp", SavePlayScript());
    // Two runs side by side, each with its own user folder and shots, end in
    // one digest: the saves' names, times and contents come from the fixed
    // clock and the seed, not from the machine. Both draw the map with its
    // render worker, as outside test mode, across the map's closes and the
    // games loaded: the worker's run repeats to one digest (the inline
    // render's runs repeat in the new game's play test). The first run's
    // folder and shots are looked at below.
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(),
                      {"--script", script, "--shots", shots, "--seed", "7", "--map-render", "worker"});
    TGameProcess other(DUSKMARCH_PROGRAM, x.Name, otherHome.Path(),
                       {"--script", script, "--shots", otherShots.Path(), "--seed", "7", "--map-render", "worker"});
    ASSERT_TRUE(game.WaitExit(SavePlayRunMs)) << "the script ends the run";
    ASSERT_TRUE(other.WaitExit(SavePlayRunMs)) << "the script ends the second run";
    ASSERT_EQ(game.ExitCode, 0) << game.Stdout() << game.Stderr();
    ASSERT_EQ(other.ExitCode, 0) << other.Stdout() << other.Stderr();
    const std::string digest = ReplayDigestLine(game.Stdout());
    ASSERT_FALSE(digest.empty()) << game.Stdout();
    EXPECT_EQ(digest, ReplayDigestLine(other.Stdout()));

    // The named save, the quicksave before leaving and the one after
    // Continue; the placeholder the Save button wrote is gone again.
    const std::string folder = home.Path() + "Duskmarch/";
    const std::string user = OS_GetUserName();
    const std::string named = folder + "Before the bridge.sav";
    const std::string quick1 = folder + user + " 001 (quicksave).sav";
    const std::string quick2 = folder + user + " 002 (quicksave).sav";
    for (const std::string& file : {named, quick1, quick2})
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_FALSE(std::filesystem::exists(folder + "New Save.sav"));

    // The game was left for the main menu after a save in the save window:
    // its start save stayed, for the restart of the game Continue brought
    // back, and it is the one the saves name.
    int32_t startSaves = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        startSaves += entry.path().extension() == ".startscenario" ? 1 : 0;
    EXPECT_EQ(startSaves, 1);
    TSaveHead saved{}, quick{}, continued{};
    ASSERT_TRUE(ReadSaveHeadOf(work, named, saved));
    ASSERT_TRUE(ReadSaveHeadOf(work, quick1, quick));
    ASSERT_TRUE(ReadSaveHeadOf(work, quick2, continued));
    // The head names the save's file.
    EXPECT_EQ(SaveNameText(saved.SaveName).rfind(u"Before the bridge", 0), 0u);
    EXPECT_EQ(saved.LastScenarioName.Str(), "sample");
    // The map ran before the saves: a clock that stayed at the start's
    // would not tell the loaded game from a fresh one.
    EXPECT_GT(saved.GameClock, int64_t{saved.GameStartDate % 1440} * 10000);
    EXPECT_EQ(quick.GameClock, saved.GameClock);
    // Continue brought back the newest save, the quicksave: the game it
    // runs has that save's gold and clock.
    EXPECT_EQ(continued.Gold, quick.Gold);
    EXPECT_EQ(continued.GameClock, quick.GameClock);
    EXPECT_EQ(continued.LastScenarioName.Str(), "sample");
    EXPECT_TRUE(std::filesystem::exists(folder + continued.StartSaveName.Str() + ".startscenario"))
        << continued.StartSaveName.Str();

    for (const char* name :
         {"tutorials", "tutorials_next", "map_menu", "save_window", "map_continued", "load_window"}) {
        TPngPicture picture;
        ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/" + name + ".png"), picture)) << name;
        EXPECT_EQ(picture.Width, SavePlayScreen.Width);
        EXPECT_EQ(picture.Height, SavePlayScreen.Height);
    }
    // Down went on to the next tutorial: the list's darker selection moved
    // from the first row to the second. The rows are looked at near the
    // list's left end, before their titles.
    const TPlayScreen& s = SavePlayScreen;
    TPngPicture first, next;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/tutorials.png"), first));
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/tutorials_next.png"), next));
    EXPECT_LT(first.At(s.CentredX(80), s.CentredY(275)).Sum() + 20, next.At(s.CentredX(80), s.CentredY(275)).Sum());
    EXPECT_LT(next.At(s.CentredX(80), s.CentredY(365)).Sum() + 20, first.At(s.CentredX(80), s.CentredY(365)).Sum());
    // The menu and the tutorials browser stand over the blurred map, not
    // over black: its haze and grass show beside the menu's frame, and
    // darkened by the shade above the browser's.
    TPngPicture menu;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/map_menu.png"), menu));
    EXPECT_GT(menu.Brightest(0, 0, s.ViewX(6), s.Height - 1).Sum(), 60);
    EXPECT_GT(first.Brightest(0, 0, s.Width - 1, s.CentredY(100)).Sum(), 60);
    // The map after Continue: the resource panel's brown paper at the top
    // left over the drawn map.
    TPngPicture map;
    ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/map_continued.png"), map));
    const TPngPicture::TColour panel = map.At(s.CornerX(200), s.CornerY(100));
    EXPECT_GT(panel.R, panel.G + 5);
    EXPECT_GT(panel.G, panel.B + 5);
}

// A quicksave, then the map menu's Quit: the program ends through its
// normal shut-down. The last step waits for a window that never comes, so a
// program that stays fails the run. Short enough for the sanitizer build,
// whose leak check covers the rows the quicksave listed.
// The smallest screen: a test of the shut-down, not of a layout.
std::string QuicksaveQuitScript()
{
    return ScriptNewGameOfTheSample(SmallScreen) + "click b_Yes\n"
                                                   "wait-window SelectHero_Window 300\n"
                                                   "frames 2\n"
                                                   "click b_Yes\n"
                                                   "wait-window Map_Window 900\n"
                                                   "wait-window Event_Window 300\n"
                                                   "frames 1\n"
                                                   "click b_Close\n"
                                                   "wait-window Map_Window 300\n"
                                                   "press F5\n"
                                                   "frames 1\n"
                                                   "press esc\n"
                                                   "wait-window MapMenu_Window 300\n"
                                                   "frames 2\n"
                                                   "click b_ExitToDesktop\n"
                                                   "wait-window Gone_Window 300\n";
}

TEST(SavePlay, QuicksaveThenQuitToTheDesktop)
{
    TXvfb x{false, SmallScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TTempFolder work, home;
    const std::string script = work.WriteFile("quit.dmrp", QuicksaveQuitScript());
    TGameProcess game(DUSKMARCH_PROGRAM, x.Name, home.Path(), {"--script", script, "--seed", "7"});
    ASSERT_TRUE(game.WaitExit(QuicksaveQuitRunMs)) << "Quit ends the program";
    EXPECT_EQ(game.ExitCode, 0) << game.Stdout() << game.Stderr();
    const std::string folder = home.Path() + "Duskmarch/";
    EXPECT_TRUE(std::filesystem::exists(folder + OS_GetUserName() + " 001 (quicksave).sav"));
    EXPECT_GT(std::filesystem::file_size(folder + "Duskmarch_beta.dat"), 0u);
}

} // namespace
