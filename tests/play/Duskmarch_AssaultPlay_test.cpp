// The assault on Ravenscar Keep played through the real program on its own X
// server: a new game made with the company on the keep's hill, the clock run
// until the keep's watch has ridden off, a click on the keep, the assault
// dialog with both armies, and Withdraw. Then the tutorial's pop-up on the
// first assault of a tutorial game, once. Last the campaign's first
// scenario played from its start to the keep taken: Red Jory's band beaten,
// the march on the keep, the assault begun, the battle won, the scenario's
// victory and its second scenario after it. The shots stay in the build
// folder for a reviewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/QX9_System_DatFile.h"
#include "model/scenario/ScenarioMap.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/SaveHeads.h"
#include "tests/support/PngProbe.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

// A map frame takes seconds on the software rasteriser; the company waits
// some fifty of them for the watch.
constexpr int AssaultPlayRunMs = 900000;

// The keep stands at cell (335, 330); the company starts on the road below
// its gate.
constexpr const char* AssaultHeroCell = "335,337";

// The assault is rules and flow (the dialog, Withdraw, the saves, the
// tutorial's one pop-up); its pictures are probed through the places of the
// screen: the small screen does for it.
constexpr TPlayScreen AssaultPlayScreen = SmallScreen;

// On the map, the clock runs at four times the speed until the keep's watch
// and its lord have left on their rounds (they would meet the company in
// the field, a battle and no assault); a quicksave records the company
// then. The keep lies around 800,600 of the 1600 x 1200 screen: a click on
// its tower's roof (790,545) marches the company to its gate, at the normal
// speed again. The roof stands well above the gate and the road the keep's
// riders take; at the sample's army scale a rider's figure covers the
// tower's lower part in the map's pick, and a click there sent the company
// after him along the road instead of to the gate.
std::string ScriptMarchOnTheKeep(const TPlayScreen& s)
{
    return "frames 2\n"
           "click cb_Go\n"
           "frames 1\n"
           DUSKMARCH_SCRIPT_MAP_CLOCK_THREE_STEPS_FASTER
           "frames 50\n"
           "press F5\n"
           "frames 2\n" +
           ScriptMove(s.ViewX(790), s.ViewY(545)) +
           "frames 3\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "frames 1\n"
           "click b_Minus\n"
           "frames 1\n"
           "click b_Minus\n"
           "frames 1\n"
           "click b_Minus\n";
}

// The sample with the company below the keep; Withdraw, ten frames of the
// march back, and a second quicksave.
std::string AssaultPlayScript(const TPlayScreen& s)
{
    return ScriptNewGameOfTheSample(s) + DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT "click b_Close\n"
                                         "wait-window Map_Window 300\n" +
           ScriptMarchOnTheKeep(s) +
           "wait-window Assault_Window 80\n"
           "frames 3\n"
           "shot assault\n"
           "click b_No\n"
           "wait-window Map_Window 20\n"
           "frames 10\n"
           "shot assault_withdrawn\n"
           "press F5\n"
           "frames 3\n"
           "quit\n";
}

// With tutorials wanted, a new game goes straight to the hero of the
// prologue, whose first story event brings the map's tutorial (three
// pages). The assault's tutorial has two pages; after it the dialog is
// there again. The company withdraws and marches on the keep once more
// (the keep lies at 760,560 of the 1600 x 1200 screen once the camera
// followed it back): the dialog stays the active window, with no pop-up,
// and Withdraw is clicked in it.
std::string TutorialPopupScript(const TPlayScreen& s)
{
    return "DMRP 1\n"
           "wait-window MainMenu_Window 900\n"
           "click Btn_NewGame\n"
           "wait-window SelectHero_Window 300\n"
           "frames 2\n"
           "click b_Yes\n"
           "wait-window Map_Window 900\n"
           "wait-window Event_Window 300\n"
           "frames 2\n"
           "click b_Close\n"
           "wait-window Tutorials_Window 30\n"
           "frames 1\n"
           "press space\n"
           "frames 1\n"
           "press space\n"
           "frames 1\n"
           "press space\n"
           "wait-window Map_Window 30\n" +
           ScriptMarchOnTheKeep(s) +
           "wait-window Tutorials_Window 80\n"
           "frames 3\n"
           "shot tutorial_popup\n"
           "press space\n"
           "frames 3\n"
           "shot tutorial_popup_next\n"
           "press space\n"
           "wait-window Assault_Window 30\n"
           "frames 2\n"
           "click b_No\n"
           "wait-window Map_Window 20\n"
           "frames 10\n" +
           ScriptMove(s.ViewX(760), s.ViewY(560)) +
           "frames 3\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "wait-window Assault_Window 80\n"
           "frames 5\n"
           "shot assault_again\n"
           "click b_No\n"
           "wait-window Map_Window 20\n"
           "frames 2\n"
           "quit\n";
}

// The campaign's first scenario as it is installed, from its start: the
// company marches from Greywater's gate on Crowfoot Camp at four times the
// speed, and Red Jory's band comes out to meet it on the road: the fast
// battle, the victory window, the band's story event and the one that makes
// the keep the goal, and the march goes on into the band's camp. From there
// a click on the road below the keep's hill (the keep lies beyond the view)
// and, once the keep is in view, a click on it march the company on it; on
// the way the palisade's story event stops it (its one choice, then its
// page), and a click on the keep again brings the assault dialog. Then the
// assault begun, the fast battle, the victory window, the story event of
// the keep's capture (the scenario's victory), the transfer to the second
// scenario and its opening story event.
std::string KeepTakenScript(const TPlayScreen& s)
{
    // The campaign's scroll is the list's first, above the sample's.
    return DUSKMARCH_SCRIPT_TO_THE_SCENARIO_WINDOW + ScriptMove(s.CentredX(500), s.CentredY(325)) +
           DUSKMARCH_SCRIPT_OPEN_THE_POINTED_SCROLL DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT
           "click b_Close\n"
           "wait-window Map_Window 300\n"
           "frames 2\n"
           "shot keep_start\n"
           "click cb_Go\n"
           "point building 9\n"
           "frames 3\n"
           DUSKMARCH_SCRIPT_CLICK_HERE
           DUSKMARCH_SCRIPT_MAP_CLOCK_THREE_STEPS_FASTER
           "wait-window Battle_Window 200\n"
           "frames 2\n"
           "shot keep_band_battle\n"
           "press F3\n"
           "wait-window Victory_Window 60\n"
           "click b_Close\n"
           "wait-window Map_Window 30\n"
           "wait-window Event_Window 30\n"
           "click b_Close\n"
           "frames 3\n"
           "wait-window Event_Window 30\n"
           "frames 2\n"
           "shot keep_road\n"
           "click b_Close\n"
           "wait-window Building_Window 200\n"
           "frames 10\n"
           "shot keep_band_camp\n"
           "click b_Exit\n"
           "wait-window Map_Window 60\n"
           "frames 3\n"
           "point cell 290 290\n"
           "frames 3\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "frames 40\n"
           "shot keep_on_the_road\n"
           "point building 2\n"
           "frames 3\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "wait-window Event_Window 400\n"
           "frames 2\n"
           "shot keep_palisade\n" +
           // "Pull it down", the choice's only line.
           ScriptClickAt(s.CentredX(500), s.CentredY(614)) +
           "frames 2\n"
           "click b_Close\n"
           "frames 3\n"
           "click b_Close\n"
           "wait-window Map_Window 30\n"
           "frames 3\n"
           "point building 2\n"
           "frames 3\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "wait-window Assault_Window 300\n"
           "frames 3\n"
           "shot keep_assault\n"
           "click b_Yes\n"
           "wait-window BattleLoading_Window 40\n"
           "wait-window Battle_Window 60\n"
           "frames 2\n"
           "shot keep_battle\n"
           "press F3\n"
           "wait-window Victory_Window 60\n"
           "frames 2\n"
           "shot keep_victory\n"
           "click b_Close\n"
           "wait-window Map_Window 30\n"
           "wait-window Event_Window 30\n"
           "frames 2\n"
           "shot keep_taken\n"
           "click b_Close\n"
           "wait-window Transfer_Window 60\n"
           "frames 2\n"
           "shot keep_transfer\n"
           "wait-window Event_Window 900\n"
           "frames 3\n"
           "shot keep_next_scenario\n"
           "click b_Close\n"
           "wait-window Map_Window 30\n"
           "press F5\n"
           "frames 3\n"
           "quit\n";
}

std::string AssaultShots()
{
    return BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
}

bool AssaultShot(const std::string& name, TPngPicture& picture)
{
    return ReadTruecolourPng(ReadWholeFile(AssaultShots() + "/" + name + ".png"), picture) &&
           picture.Width == AssaultPlayScreen.Width && picture.Height == AssaultPlayScreen.Height;
}

// What a save holds of the player's army: its record and its personages'
// bytes.
struct TSavedCompany {
    TGameArmy Army{};
    std::string Units;
};

bool ReadSavedCompany(TTempFolder& work, const std::string& path, TSavedCompany& company)
{
    TDatFile save;
    if (!OpenSaveCopy(work, path, save))
        return false;
    const TMapSection armies = ViewSection(save, "GameArmy", true);
    const TMapSection units = ViewSection(save, "GameArmyUnits", true);
    if (!armies.Exists || armies.ElementSize != sizeof(TGameArmy) || armies.Available() < 1 || !units.Exists ||
        units.Available() < ArmySlotCount || units.Bytes == nullptr)
        return false;
    std::memcpy(static_cast<void*>(&company.Army), armies.Bytes, sizeof(TGameArmy));
    company.Units.assign(reinterpret_cast<const char*>(units.Bytes), size_t{units.ElementSize} * ArmySlotCount);
    return true;
}

std::string Telemetry(const std::string& home)
{
    int status = 0;
    const std::string text = RunProgram(DUSKMARCH_DMTOOL, "telemetry " + home + "Duskmarch/Duskmarch_beta.dat", status);
    return status == 0 ? text : std::string();
}

// A script played by the installation's program on the X server given
// (seed 7, frames of 200 ms, the shots in the build folder) with the user
// folder home; the telemetry the run left, empty when the run did not end
// well (the failure is reported).
std::string RunAssaultScript(const TGameInstallation& installation, const TXvfb& x, TTempFolder& work,
                             const TTempFolder& home, const std::string& name, const std::string& text)
{
    const std::string script = work.WriteFile(name, text);
    TGameProcess game(installation.Program, x.Name, home.Path(),
                      {"--seed", "7", "--frame-ms", "200", "--script", script, "--shots", AssaultShots()});
    if (!game.WaitExit(AssaultPlayRunMs)) {
        ADD_FAILURE() << "the script ends the run";
        return {};
    }
    // The script waited for each window it names in turn.
    if (game.ExitCode != 0) {
        ADD_FAILURE() << game.Stdout() << game.Stderr();
        return {};
    }
    return Telemetry(home.Path());
}

// Where the telemetry's dump records the opening (kind 11) of the named
// window, in order: a record's head line, then its line with the name.
std::vector<size_t> WindowOpenings(const std::string& telemetry, const std::string& window)
{
    std::vector<size_t> at;
    const std::string name = " window \"" + window + "\"\n";
    const std::string head = " kind 11\n";
    for (size_t k = telemetry.find(name); k != std::string::npos; k = telemetry.find(name, k + 1)) {
        const size_t line = telemetry.rfind('\n', k);
        if (line != std::string::npos && line + 1 >= head.size() &&
            telemetry.compare(line + 1 - head.size(), head.size(), head) == 0)
            at.push_back(k);
    }
    return at;
}

TEST(AssaultPlay, TheAssaultDialogOnTheKeepAndWithdraw)
{
    // The assault window's own screen test runs under the sanitizers.
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, AssaultPlayScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TGameInstallation installation(DUSKMARCH_PROGRAM, {"Scenarios/Sample.Tdm"});
    const std::string make = std::string(DUSKMARCH_DMTOOL) + " make-scenario --hero-at " + AssaultHeroCell + " --out " +
                             installation.Folder.Path() + "Scenarios/Sample.Tdm >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    TTempFolder work, home, otherHome, otherShots;
    const std::string script = work.WriteFile("assault.dmrp", AssaultPlayScript(AssaultPlayScreen));
    // Two runs side by side end in one digest: the assault's preview and
    // its undoing leave nothing that depends on the machine.
    TGameProcess game(installation.Program, x.Name, home.Path(),
                      {"--seed", "7", "--frame-ms", "200", "--script", script, "--shots", AssaultShots()});
    TGameProcess other(installation.Program, x.Name, otherHome.Path(),
                       {"--seed", "7", "--frame-ms", "200", "--script", script, "--shots", otherShots.Path()});
    ASSERT_TRUE(other.WaitExit(AssaultPlayRunMs)) << "the script ends the second run";
    ASSERT_EQ(other.ExitCode, 0) << other.Stdout() << other.Stderr();
    const std::string otherDigest = ReplayDigestLine(other.Stdout());
    ASSERT_TRUE(game.WaitExit(AssaultPlayRunMs)) << "the script ends the run";
    // The script waited for the dialog after the march and for the map
    // after Withdraw: no battle window came between.
    ASSERT_EQ(game.ExitCode, 0) << game.Stdout() << game.Stderr();
    const std::string digest = ReplayDigestLine(game.Stdout());
    ASSERT_FALSE(digest.empty()) << game.Stdout();
    EXPECT_EQ(digest, otherDigest);

    // The dialog opened and closed once, and no battle began (kind 25).
    const std::string telemetry = Telemetry(home.Path());
    ASSERT_FALSE(telemetry.empty());
    EXPECT_EQ(WindowOpenings(telemetry, "Assault_Window").size(), 1u) << telemetry;
    EXPECT_EQ(telemetry.find(" kind 25\n"), std::string::npos) << telemetry;

    // The company before the march and after the withdrawal: out of the
    // keep, on the road before its gate, its personages as they were. The
    // preview's volley (the red in the panel's health bars) is undone.
    const std::string folder = home.Path() + "Duskmarch/";
    const std::string user = OS_GetUserName();
    TSavedCompany before, after;
    ASSERT_TRUE(ReadSavedCompany(work, folder + user + " 001 (quicksave).sav", before));
    ASSERT_TRUE(ReadSavedCompany(work, folder + user + " 002 (quicksave).sav", after));
    EXPECT_EQ(after.Army.Building, 0);
    const int32_t fromKeepX = std::abs(after.Army.Cell.X - 335), fromKeepZ = std::abs(after.Army.Cell.Z - 330);
    EXPECT_GE(std::max(fromKeepX, fromKeepZ), 4) << "outside the walls";
    EXPECT_LE(std::max(fromKeepX, fromKeepZ), 12) << "still before the keep";
    EXPECT_TRUE(after.Units == before.Units) << "the personages as before the assault";

    // Both panels of the dialog: the company on blue, the defenders on red,
    // each with portraits in its first row, over the blurred map's sky.
    // (Places of the 1600 x 1200 screen: the dialog is centred, the map's
    // sky is the view's, the resource panel stands at the top left.)
    const TPlacer centred{AssaultPlayScreen, TPlacer::Centred}, view{AssaultPlayScreen, TPlacer::View};
    TPngPicture dialog;
    ASSERT_TRUE(AssaultShot("assault", dialog));
    const TPngPicture::TColour ours = centred.At(dialog, 705, 756), theirs = centred.At(dialog, 1260, 756);
    EXPECT_GT(ours.B, ours.R + 10) << "the company's panel";
    EXPECT_GT(theirs.R, theirs.B + 15) << "the defenders' panel";
    EXPECT_GT(centred.Brightest(dialog, 230, 420, 620, 500).Sum(), 400) << "the company's portraits";
    EXPECT_GT(centred.Brightest(dialog, 830, 420, 1220, 500).Sum(), 400) << "the defenders' portraits";
    EXPECT_GT(view.At(dialog, 200, 100).B, 200) << "the sky above the dialog";

    // After Withdraw the map is shown again: the resource panel's brown
    // paper where the sky was above the dialog.
    TPngPicture map;
    ASSERT_TRUE(AssaultShot("assault_withdrawn", map));
    const TPngPicture::TColour panel = TPlacer{AssaultPlayScreen, TPlacer::TopLeft}.At(map, 200, 100);
    EXPECT_GT(panel.R, panel.G + 5);
    EXPECT_GT(panel.G, panel.B + 5);
}

TEST(AssaultPlay, TheTutorialPopUpOnTheFirstAssaultOnly)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, AssaultPlayScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    // The prologue, which a new game with tutorials starts, made on the
    // sample's map with the company below the keep.
    TGameInstallation installation(DUSKMARCH_PROGRAM, {"Scenarios/Scenario01_Prologue.Tdm"});
    const std::string make = std::string(DUSKMARCH_DMTOOL) + " make-scenario --tutorial --heroes knight --hero-at " +
                             AssaultHeroCell + " --name \"The Prologue\" --out " + installation.Folder.Path() +
                             "Scenarios/Scenario01_Prologue.Tdm >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    // The user's settings: the installation's, with tutorials wanted.
    TTempFolder work, home;
    std::string settings = ReadWholeFile(installation.Folder.Path() + "Options_Game.ini");
    const size_t off = settings.find("UseTutorial=No");
    ASSERT_NE(off, std::string::npos) << settings;
    settings.replace(off, std::strlen("UseTutorial=No"), "UseTutorial=Yes");
    home.WriteFile("Duskmarch/Options_Game.ini", settings);

    // The script waits for the pop-up after the first march and clicks
    // Withdraw in the dialog after the second.
    const std::string telemetry =
        RunAssaultScript(installation, x, work, home, "tutorial.dmrp", TutorialPopupScript(AssaultPlayScreen));
    ASSERT_FALSE(telemetry.empty());

    // The tutorials window opened on the map's event and on the first
    // assault, and never after the second.
    const std::vector<size_t> assaults = WindowOpenings(telemetry, "Assault_Window");
    const std::vector<size_t> tutorials = WindowOpenings(telemetry, "Tutorials_Window");
    ASSERT_EQ(assaults.size(), 2u) << telemetry;
    ASSERT_FALSE(tutorials.empty()) << telemetry;
    EXPECT_GT(tutorials.back(), assaults[0]);
    EXPECT_LT(tutorials.back(), assaults[1]);

    // The pop-up: the assault's picture in the middle over the shaded map,
    // and its second page after Space (places of the 1600 x 1200 screen:
    // the pop-up and the dialog are centred, the shade covers the view).
    const TPlacer centred{AssaultPlayScreen, TPlacer::Centred}, view{AssaultPlayScreen, TPlacer::View};
    TPngPicture popup, next;
    ASSERT_TRUE(AssaultShot("tutorial_popup", popup));
    ASSERT_TRUE(AssaultShot("tutorial_popup_next", next));
    EXPECT_LT(view.At(popup, 20, 1180).Sum(), 120) << "the shade";
    // Under the shade, around the pop-up, the dialog it explains: its brown
    // frame below the picture and beside it, where the map's grass would be
    // greener than red.
    for (const int32_t at : {300, 500, 700, 900, 1100, 1300}) {
        const TPngPicture::TColour frame = centred.At(popup, at, 960);
        EXPECT_GT(frame.R, frame.G) << at;
    }
    for (const int32_t at : {400, 700}) {
        EXPECT_GT(centred.At(popup, 200, at).R, centred.At(popup, 200, at).G) << at;
        EXPECT_GT(centred.At(popup, 1400, at).R, centred.At(popup, 1400, at).G) << at;
    }
    EXPECT_GT(centred.Brightest(popup, 600, 250, 1000, 350).Sum(), 500) << "the picture's title";
    EXPECT_GT(ChangedPoints(centred, popup, next, 300, 300, 1300, 900), 200) << "the second page";
}

// The sample's story kept to its end, as a player plays it: the campaign's
// first scenario as installed, from its start, the band beaten, the keep
// stormed and taken, and the second scenario follows with the company
// carried into it.
TEST(AssaultPlay, TheKeepTakenByAssaultWinsAndTheCampaignGoesOn)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, AssaultPlayScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TGameInstallation installation(DUSKMARCH_PROGRAM, {});

    TTempFolder work, home;
    // The script waits for every window in turn: the band's battle and its
    // victory window, its story events, the band's camp, the palisade's
    // event, the dialog, the keep's battle and its victory window, the keep's
    // story event, the transfer and the second scenario's map with its
    // opening event.
    const std::string telemetry =
        RunAssaultScript(installation, x, work, home, "keep.dmrp", KeepTakenScript(AssaultPlayScreen));
    ASSERT_FALSE(telemetry.empty());

    // One assault; two battles (kind 25), the band's and the keep's.
    EXPECT_EQ(WindowOpenings(telemetry, "Assault_Window").size(), 1u) << telemetry;
    const size_t band = telemetry.find(" kind 25\n");
    ASSERT_NE(band, std::string::npos) << telemetry;
    EXPECT_NE(telemetry.find(" kind 25\n", band + 1), std::string::npos) << telemetry;

    // The quicksave at the end is of the second scenario, the hero carried
    // into it: the knight in the first slot, with his company.
    const std::string folder = home.Path() + "Duskmarch/";
    TSaveHead head{};
    const std::string quicksave = folder + OS_GetUserName() + " 001 (quicksave).sav";
    ASSERT_TRUE(ReadSaveHeadOf(work, quicksave, head));
    EXPECT_EQ(head.SaveMark, 7002) << "Ravenscar Road's";
    EXPECT_EQ(head.LastScenarioName.Str(), "samplecampaign2");
    TSavedCompany company;
    ASSERT_TRUE(ReadSavedCompany(work, quicksave, company));
    TPersonage hero{};
    std::memcpy(static_cast<void*>(&hero), company.Units.data(), sizeof(TPersonage));
    EXPECT_EQ(hero.UnitType, 1) << "the knight";
    EXPECT_GT(company.Army.PersonageCount, 1) << "the company came along";

    for (const char* name : {"keep_start", "keep_band_battle", "keep_road", "keep_band_camp", "keep_on_the_road",
                             "keep_palisade", "keep_assault", "keep_battle", "keep_victory", "keep_taken",
                             "keep_next_scenario"}) {
        TPngPicture picture;
        EXPECT_TRUE(AssaultShot(name, picture)) << name;
    }
}

} // namespace
