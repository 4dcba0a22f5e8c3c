// One player's evening through the real program on its own X server, run
// twice: the main menu, a new game of the sample with a hero, a coat of arms
// and a typed name, the loading window and the story event of the start.
// From Greywater's gate the company takes the castle road: the pedlar's
// question at the milestone is answered (her salve bought) and the castle
// road chosen from the list of roads, which marches the company to
// Thornwall's gate; a click on the castle enters it and a recruit is hired.
// Thornwall has no market: back in Greywater a potion is sold and an amulet
// bought, and in the camp the amulet is dragged from the bag onto the
// mystic's amulet cell (the camp opened once more shows it there). Then the
// journal, its main quest unfolded by a click (the pedlar's entry joins
// it); a quicksave and a save named in the save window; the map menu and
// the main menu; Continue into the newest save; a march on Crowfoot Camp,
// where Red Jory's band waits, at a faster clock: the band comes out and
// the two meet on the road, in the open field, which goes straight to the
// battle (the assault dialog is only for a walled building's garrison). The
// battle's first turns are ordered by clicks on the field (marches, the
// mystic's spell, two bowmen's shots, a strike), then the fast battle, the
// victory window, the story event of the won battle and the one after it,
// which makes Ravenscar Keep the goal; the march on the camp goes on into it
// (the keep's assault and the scenario's victory are the assault's play
// test's).
//
// Both runs must print the same replay digest, the one pinned in
// tests/play/Playthrough.digest: a change of the game that changes the
// playthrough changes that file, deliberately, in the same commit. The
// runs draw at the two sizes the window layouts are written for: the first
// at 1600 x 1200, the second at 1280 x 1024 (another shape, a narrower
// virtual size), its clicks placed where the same controls, cells and places
// lie there, so the evening it plays shows that the screen's size does not
// reach the world, and every screen of the evening is seen at both sizes.
// Between the steps the test checks what a player would see change, through
// the saves the run leaves (a quicksave after each visit keeps the gold and
// the army), the telemetry, both runs' screenshots
// (shots/play_NN_<step>.png in the build folder; the second run's are in
// shots_1280x1024) and the orders of the battle's turns the program prints.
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
#include "battle/rules/Battle_Loop.h"
#include "engine/files/QX9_System_DatFile.h"
#include "model/save/SavedGame.h"
#include "platform/os/OS.h"
#include "tests/support/EnvOverride.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/PlaythroughScript.h"
#include "tests/support/PngProbe.h"
#include "tests/support/SaveHeads.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;

// A drawn map or arena frame takes a second or more on the software
// rasteriser of a loaded machine; one run draws a few hundred frames, and on
// a machine of two processors the two runs side by side take longer than the
// large screen's alone.
constexpr int PlaythroughRunMs = 1500000;

// The user every run plays as: the quicksaves carry the user's name, and the
// digest counts the user folder's file names.
constexpr const char* PlaythroughUser = "player";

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

// The program's arguments for one run of the playthrough.
std::vector<std::string> PlaythroughArguments(const std::string& script, const std::string& shots)
{
    return {"--script", script, "--shots", shots, "--seed", "7", "--frame-ms", "200", "--frame-stats"};
}

// Waits for a run of the playthrough to end and reads what it left.
TPlaythroughRun FinishPlaythrough(TGameProcess& game, const std::string& home)
{
    TPlaythroughRun run;
    if (!game.WaitExit(PlaythroughRunMs))
        return run;
    run.ExitCode = game.ExitCode;
    run.Stdout = game.Stdout();
    run.Stderr = game.Stderr();
    run.Digest = PlaythroughLine(run.Stdout, "replay-digest ");
    run.UserFolder = home + "Duskmarch/";
    return run;
}

// The checks of a run's pictures (shots/play_NN_<step>.png), through the
// places of the screen it drew at, and of its battle's orders.
void CheckPlaythroughPictures(const TPlayScreen& s, const std::string& script, const std::string& shots,
                              const std::string& output)
{
    // Every step left its picture, at the screen's size.
    std::vector<std::string> steps;
    for (const std::string& shot : LinesOf(ReadWholeFile(script), "shot"))
        steps.push_back(shot);
    ASSERT_EQ(steps.size(), 50u);
    std::map<std::string, TPngPicture> pictures;
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        // Named in order, play_NN_<step>.
        const std::string number = (i + 1 < 10 ? "play_0" : "play_") + std::to_string(i + 1) + "_";
        EXPECT_EQ(step.rfind(number, 0), 0u) << step;
        TPngPicture& picture = pictures[step];
        ASSERT_TRUE(ReadTruecolourPng(ReadWholeFile(shots + "/" + step + ".png"), picture)) << step;
        EXPECT_EQ(picture.Width, s.Width) << step;
        EXPECT_EQ(picture.Height, s.Height) << step;
    }

    // What the player sees in the camp (the pointer on the camp's button
    // both times): the amulet's cell empty on the first visit, the amulet in
    // it on the second.
    const TPlacer centred{s, TPlacer::Centred}, view{s, TPlacer::View};
    EXPECT_GT(ChangedPoints(centred, pictures["play_27_camp"], pictures["play_29_camp_again"], 600, 869, 650, 919), 12)
        << "the amulet in its cell";
    // The journal's main quest unfolded: its frame's dark lower edge, under
    // the quest's own row while folded, runs under the pedlar's entry once
    // the quest takes it in.
    const TPngPicture& folded = pictures["play_30_journal"];
    const TPngPicture& unfolded = pictures["play_31_quest_unfolded"];
    int32_t edgeMoved = 0;
    for (int32_t x0 = 120; x0 < 820; x0 += 4)
        if (centred.At(folded, x0, 326).Sum() < 500 && centred.At(unfolded, x0, 326).Sum() > 550 &&
            centred.At(folded, x0, 414).Sum() > 550 && centred.At(unfolded, x0, 414).Sum() < 500)
            edgeMoved++;
    EXPECT_GT(edgeMoved, 100) << "the quest's frame";

    // The battle's turns: each gave the order the script meant. The fast
    // battle's turns are the computer's and print none.
    const std::vector<std::string> orders = LinesOf(output, "battle-decision");
    ASSERT_EQ(orders.size(), std::size(PlaythroughTurns)) << output;
    std::string previous = "play_37_battle";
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
        EXPECT_GT(ChangedPoints(view, pictures[previous], pictures[turn.Shot], 150, 400, 1450, 1000), 200) << turn.Shot;
        previous = turn.Shot;
    }
    // The battle's log opened over the field's lower left: its pale paper
    // where the grass was.
    const TPlacer log{s, TPlacer::BottomLeft};
    const TPngPicture::TColour paper = log.At(pictures["play_46_battle_log"], 300, 1000);
    const TPngPicture::TColour grass = view.At(pictures["play_37_battle"], 300, 1000);
    EXPECT_GT(paper.Sum(), 550) << "the log's paper";
    EXPECT_GT(grass.G, grass.B + 20) << "grass before the log opened";
    // On the paper, the lines of the turns fought: dark and coloured text
    // where the paper alone is pale.
    int32_t inked = 0;
    for (int32_t y = 895; y < 1130; y += 2)
        for (int32_t x0 = 130; x0 < 570; x0 += 2)
            inked += log.At(pictures["play_46_battle_log"], x0, y).Sum() < 400 ? 1 : 0;
    EXPECT_GT(inked, 300) << "the log's lines on its paper";

    // The map after Continue: the resource panel's brown paper at the top
    // left over the drawn map, and grass below.
    const TPngPicture& map = pictures["play_35_continued"];
    const TPngPicture::TColour panel = TPlacer{s, TPlacer::TopLeft}.At(map, 200, 100);
    EXPECT_GT(panel.R, panel.G + 5);
    // The arena: lit grass below the field.
    const TPngPicture& battle = pictures["play_37_battle"];
    const TPngPicture::TColour field = view.At(battle, 800, 1100);
    EXPECT_GT(field.G, field.B + 20);
}

TEST(Playthrough, AnEveningFromTheMainMenuToTheRoadToTheKeepTwiceWithThePinnedDigest)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    // The two sizes the window layouts are written for, each with the checks
    // of its pictures: the first run at 1600 x 1200, the second at 1280 x
    // 1024, its clicks placed there, and it must play the same evening.
    TXvfb x{false, LayoutScreen.Xvfb()}, x2{false, NarrowScreen.Xvfb()};
    if (x.Name.empty() || x2.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TEnvOverride env;
    env.Set("USER", PlaythroughUser);
    env.Set("USERNAME", PlaythroughUser);
    // Every pick the game reads is checked against a whole read-back of
    // the picking target, the battle's drawn whole as well.
    env.Set("DUSKMARCH_CHECK_PICKING", "1");

    TTempFolder work, home1, home2;
    const std::string script = work.WriteFile("playthrough.dmrp", PlaythroughScript(LayoutScreen));
    const std::string script2 = work.WriteFile("playthrough_narrow.dmrp", PlaythroughScript(NarrowScreen));
    const std::string shots = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    // Kept beside the first run's, to see the other size's layout and where
    // its clicks landed.
    const std::string shots2 = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots_1280x1024";

    // The two runs go side by side, each on its own display, in its own user
    // folder and writing its shots to its own folder: on a machine with
    // processors to spare the evening takes the time of one run.
    TGameProcess game1(DUSKMARCH_PROGRAM, x.Name, home1.Path(), PlaythroughArguments(script, shots));
    TGameProcess game2(DUSKMARCH_PROGRAM, x2.Name, home2.Path(), PlaythroughArguments(script2, shots2));
    const TPlaythroughRun first = FinishPlaythrough(game1, home1.Path());
    const TPlaythroughRun second = FinishPlaythrough(game2, home2.Path());
    ASSERT_EQ(first.ExitCode, 0) << first.Stdout << first.Stderr;
    ASSERT_EQ(second.ExitCode, 0) << second.Stdout << second.Stderr;

    // The script waited for every window in turn (a step that times out
    // fails the run): the castle's and the town's windows, the camp twice,
    // the journal, the battle's loading window and the battle, after F3 the
    // victory window, the map with the story event of the won battle (the
    // outcome reached the world), the story event after it and the camp's
    // window at the march's end.
    EXPECT_EQ(first.Stderr.find("the outcome is not applied"), std::string::npos) << first.Stderr;

    // The same evening twice, and the pinned one.
    ASSERT_FALSE(first.Digest.empty()) << first.Stdout;
    ASSERT_FALSE(second.Digest.empty()) << second.Stdout;
    EXPECT_EQ(first.Digest, second.Digest) << "the 1280 x 1024 run played another evening";
    std::string pinned = ReadWholeFile(std::string(DUSKMARCH_PLAY_FOLDER) + "/Playthrough.digest");
    pinned = PlaythroughLine(pinned, "replay-digest ");
    EXPECT_EQ(first.Digest, pinned) << "the playthrough changed: if deliberately, pin the new digest";
    EXPECT_EQ(second.Digest, pinned) << "the playthrough changed: if deliberately, pin the new digest";

    // The picks read from the parts read back are the whole targets' ones,
    // on the map's hovering and clicks and on the battle's field.
    for (const TPlaythroughRun* run : {&first, &second}) {
        EXPECT_EQ(run->Stderr.find("picking mismatch"), std::string::npos) << run->Stderr;
        long map = 0, battle = 0, mismatches = -1;
        const std::string checks = PlaythroughLine(run->Stderr, "picking-checks ");
        EXPECT_EQ(std::sscanf(checks.c_str(), "picking-checks map %ld battle %ld mismatches %ld", &map, &battle,
                              &mismatches),
                  3)
            << run->Stderr;
        EXPECT_GT(map, 0) << checks;
        EXPECT_GT(battle, 0) << checks;
        EXPECT_EQ(mismatches, 0) << checks;
        std::printf("%s\n", checks.c_str());
    }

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
    // The visits in their order: the map's last one before the main menu's
    // second and its first one after it.
    std::string beforeMenuVisit, continuedVisit;
    bool menuAgain = false;
    for (const std::string& line : LinesOf(first.Stdout, "frame-stats")) {
        if (line.rfind("MainMenu_Window visit 2 ", 0) == 0)
            menuAgain = true;
        if (line.rfind("Map_Window visit ", 0) != 0)
            continue;
        if (!menuAgain)
            beforeMenuVisit = line;
        else if (continuedVisit.empty())
            continuedVisit = line;
    }
    ASSERT_FALSE(beforeMenuVisit.empty()) << first.Stdout;
    ASSERT_FALSE(continuedVisit.empty()) << first.Stdout;
    const auto counts = [](const std::string& visit) {
        int number = 0;
        std::array<int, 3> c{};
        std::sscanf(visit.c_str(), "Map_Window visit %d sprites %d textures %d meshes %d", &number, &c[0], &c[1],
                    &c[2]);
        return c;
    };
    const std::array<int, 3> beforeMenu = counts(beforeMenuVisit), afterContinue = counts(continuedVisit);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_LE(afterContinue[i], beforeMenu[i]) << beforeMenuVisit << " / " << continuedVisit;

    // The saves in the user folder: a quicksave at the gate, after the hire,
    // after the trade and before the save window, the named save, and the
    // quicksave of the continued game. One start save is left: the game was
    // saved in the save window before it was left for the main menu, and the
    // game Continue brought back can still be restarted from it.
    const std::string folder = first.UserFolder;
    const std::string user = PlaythroughUser;
    int startSaves = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        startSaves += entry.path().extension() == ".startscenario" ? 1 : 0;
    EXPECT_EQ(startSaves, 1);
    const auto quicksave = [&](int number) {
        return folder + user + " 00" + std::to_string(number) + " (quicksave).sav";
    };
    const std::string named = folder + "Evening at the ford.sav";
    TSaveHead opening{}, hired{}, traded{}, quick{}, saved{}, continued{};
    ASSERT_TRUE(ReadSaveHeadOf(work, quicksave(1), opening));
    ASSERT_TRUE(ReadSaveHeadOf(work, quicksave(2), hired));
    ASSERT_TRUE(ReadSaveHeadOf(work, quicksave(3), traded));
    ASSERT_TRUE(ReadSaveHeadOf(work, quicksave(4), quick));
    ASSERT_TRUE(ReadSaveHeadOf(work, named, saved));
    ASSERT_TRUE(ReadSaveHeadOf(work, quicksave(5), continued));
    // The sample's figures: the mystic starts with 700 gold and the opening
    // event gives 100; the pedlar's salve costs 20, Thornwall's recruit 36,
    // a healing potion sells in Greywater for 16 and the amulet costs 78.
    EXPECT_EQ(hired.Gold, 700 + 100 - 20 - 36);
    EXPECT_EQ(hired.PersonageCount, opening.PersonageCount + 1) << "the recruit joined the army";
    EXPECT_EQ(traded.Gold, hired.Gold + 16 - 78);
    EXPECT_EQ(traded.PersonageCount, hired.PersonageCount);
    // The camp and the journal cost nothing.
    EXPECT_EQ(quick.Gold, traded.Gold);
    EXPECT_EQ(quick.PersonageCount, traded.PersonageCount);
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
    EXPECT_TRUE(fs::exists(folder + continued.StartSaveName.Str() + ".startscenario"))
        << continued.StartSaveName.Str();

    // The loaded game is the saved one: the world's digest of the save made
    // before leaving equals that of the save made right after Continue.
    const auto worldDigest = [&](const std::string& save) {
        const std::string copy = work.WriteFile("world.sav", ReadWholeFile(save));
        int status = 0;
        const std::string output = RunProgram(DUSKMARCH_DMTOOL, "world --load " + copy + " --days 0", status);
        return PlaythroughLine(output, "digest");
    };
    const std::string before = worldDigest(quicksave(4));
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, worldDigest(quicksave(5)));

    // The telemetry: the equipping's record names the amulet. The camp logs
    // its army (kind 34) at each visit: the first time the hero wears no
    // amulet and it lies in the bag, the second time the hero wears it and
    // the bag lacks it.
    int status = 0;
    const std::string telemetry =
        RunProgram(DUSKMARCH_DMTOOL, "telemetry \"" + folder + "Duskmarch_beta.dat\"", status);
    ASSERT_EQ(status, 0) << telemetry;
    const std::vector<std::string> equips = LinesOf(telemetry, "  item");
    ASSERT_EQ(equips.size(), 1u) << telemetry;
    const std::string amulet = " " + equips.front() + " ";
    const size_t firstCamp = telemetry.find("kind 34\n");
    ASSERT_NE(firstCamp, std::string::npos) << "the camp's army record";
    const size_t secondCamp = telemetry.find("kind 34\n", firstCamp + 1);
    ASSERT_NE(secondCamp, std::string::npos) << "the second visit's army record";
    const auto heroAndBag = [&](size_t at, std::string& hero, std::string& bag) {
        // The army's record ends with its gold.
        const std::string army = telemetry.substr(at, telemetry.find("\n  gold ", at) - at);
        const std::vector<std::string> personages = LinesOf(army, "    personage");
        const std::vector<std::string> bags = LinesOf(army, "  items");
        ASSERT_FALSE(personages.empty()) << army;
        ASSERT_FALSE(bags.empty()) << army;
        hero = personages.front().substr(personages.front().find(':') + 1) + " ";
        bag = bags.front().substr(bags.front().find(':') + 1) + " ";
    };
    std::string heroBefore, bagBefore, heroAfter, bagAfter;
    heroAndBag(firstCamp, heroBefore, bagBefore);
    heroAndBag(secondCamp, heroAfter, bagAfter);
    EXPECT_EQ(heroBefore.find(amulet), std::string::npos) << heroBefore;
    EXPECT_NE(bagBefore.find(amulet), std::string::npos) << bagBefore;
    EXPECT_NE(heroAfter.find(amulet), std::string::npos) << heroAfter;
    EXPECT_EQ(bagAfter.find(amulet), std::string::npos) << bagAfter;

    // The battle's turns gave the same orders in both runs; each run's
    // pictures show what the player saw, at its own screen's size.
    EXPECT_EQ(LinesOf(first.Stdout, "battle-decision"), LinesOf(second.Stdout, "battle-decision"));
    {
        SCOPED_TRACE("the first run, 1600 x 1200");
        CheckPlaythroughPictures(LayoutScreen, script, shots, first.Stdout);
    }
    {
        SCOPED_TRACE("the second run, 1280 x 1024");
        CheckPlaythroughPictures(NarrowScreen, script2, shots2, second.Stdout);
    }
}

} // namespace
