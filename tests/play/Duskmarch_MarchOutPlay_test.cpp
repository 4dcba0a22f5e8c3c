// The story event's march-out played through the real program on its own X
// server: a new game on the sample made with the company just below the
// Gilded Goose, a click on the tavern, the old marksman's talk in its
// Encounters tab, and the drink stood him. In this test's copy of the sample
// the drink sells the tavern to Red Jory's band (the event's result that
// gives a building to an army, in place of the journal's marker), so the
// company stands in a hostile building when the answer is taken: the event
// closes the tavern's window and marches the company out to the last free
// cell it stood on. A quicksave on the map just after shows the order (the
// target cell by the tavern's door and the route ending there), a second one
// twenty frames later the company arrived. The shots of the tavern's window,
// the question and the map at the end stay in the build folder for a
// reviewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/QX9_System_DatFile.h"
#include "model/save/SavedGame_Route.h"
#include "model/scenario/ScenarioMap.h"
#include "model/scenario/ScenarioMap_Records.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "tests/support/GameProcess.h"
#include "tests/support/PlayScreen.h"
#include "tests/support/PlayScripts.h"
#include "tests/support/SaveHeads.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

constexpr int MarchOutRunMs = 600000;

// Clicks by name and by place (the tavern on the map, the talk's row in
// its window): the smallest screen.
constexpr TPlayScreen MarchOutScreen = SmallScreen;

// The company starts seven cells south of the tavern, which the map then
// shows in the middle of its view.
constexpr int32_t MarchOutHeroOffsetZ = 7;

// A building or army of the scenario as `dmtool scenario` lists it: its
// number and, for a building, its cell.
struct TListed {
    int32_t Number = 0;
    int32_t X = 0, Z = 0;
};

std::string ScenarioListing(const std::string& scenario)
{
    int status = 0;
    const std::string text = RunProgram(DUSKMARCH_DMTOOL, "scenario " + scenario, status);
    return status == 0 ? text : std::string();
}

// The first line "<kind> N ...: <name> / ..." of the listing.
bool FindListed(const std::string& listing, const std::string& kind, const std::string& name, TListed& found)
{
    for (const std::string& line : LinesOf(listing, kind)) {
        if (line.find(": " + name + " /") == std::string::npos)
            continue;
        found.Number = std::atoi(line.c_str());
        const size_t cell = line.find(" cell ");
        return found.Number > 0 &&
               (cell == std::string::npos || std::sscanf(line.c_str() + cell, " cell %d,%d", &found.X, &found.Z) == 2);
    }
    return false;
}

// The marksman's drink (its stage's journal marker on Crowfoot's building,
// right after the drink's price of 5 gold; the opening marks the camp as
// well, with no price before it) becomes the tavern's sale to the army: a
// result of kind 5, sub-kind 7. False when the scenario has not exactly one
// such result or can't be written.
bool SellTheTavernOnTheDrink(const std::string& scenario, int32_t marker, int32_t tavern, int32_t army)
{
    TDatFile map;
    if (!map.Open(OS_ToProgramPath(scenario)) || !map.SelectEntry("MapStoryResult") || !map.LoadEntry() ||
        map.Entries[static_cast<size_t>(map.Current)].ElementSize != sizeof(TStoryResult))
        return false;
    TByteBuffer& bytes = map.EntryData[static_cast<size_t>(map.Current)].Bytes;
    int32_t changed = 0;
    TStoryResult before{};
    for (size_t at = 0; at + sizeof(TStoryResult) <= bytes.size(); at += sizeof(TStoryResult)) {
        TStoryResult r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        const bool afterThePrice = before.Kind == 0 && before.ValueA == -5;
        before = r;
        if (r.Kind != 8 || r.Sub != 2 || r.Op != 1 || r.ValueA != marker || !afterThePrice)
            continue;
        const TStoryResult sale = MakeStoryRule(5, 7, 0, 0, 0, tavern, army, 0);
        std::memcpy(bytes.data() + at, &sale, sizeof sale);
        changed++;
    }
    map.Modified = true;
    return changed == 1 && map.Save(48, OS_ToProgramPath(scenario));
}

// The player's army and the walking state of a saved game.
struct TSavedMarch {
    TGameArmy Army{};
    TSavedRoutes Routes;
};

bool ReadSavedMarch(TTempFolder& work, const std::string& path, TSavedMarch& march)
{
    TDatFile save;
    if (!OpenSaveCopy(work, path, save))
        return false;
    const TMapSection armies = ViewSection(save, "GameArmy", true);
    const TMapSection routes = ViewSection(save, SaveRouteSection, true);
    if (!armies.Exists || armies.ElementSize != sizeof(TGameArmy) || armies.Available() < 1 || !routes.Exists ||
        routes.Bytes == nullptr || routes.Size % 4 != 0)
        return false;
    std::memcpy(static_cast<void*>(&march.Army), armies.Bytes, sizeof(TGameArmy));
    std::vector<int32_t> words(routes.Size / 4);
    std::memcpy(words.data(), routes.Bytes, routes.Size);
    return ParseArmyRoutes(words, static_cast<int32_t>(armies.Count), march.Routes) && !march.Routes.Armies.empty();
}

std::string MarchOutScript()
{
    const TPlayScreen& s = MarchOutScreen;
    return ScriptNewGameOfTheSample(s) + DUSKMARCH_SCRIPT_THE_KNIGHT_TO_THE_OPENING_EVENT +
           "click b_Close\n"
           "wait-window Map_Window 300\n"
           "frames 2\n"
           "click cb_Go\n" +
           ScriptMove(s.ViewX(800), s.ViewY(644)) +
           "frames 3\n"
           "down left\n"
           "frames 1\n"
           "up left\n"
           "wait-window Building_Window 200\n"
           "frames 3\n"
           "shot marchout_tavern\n" +
           // The first row's Talk, the marksman's: the button under the
           // first card's portrait, in the column of cards in the window's
           // middle.
           ScriptClickAt(s.CentredX(638), s.CentredY(731)) +
           "wait-window Event_Window 30\n"
           "frames 2\n"
           "shot marchout_event\n"
           "click b_Yes\n"
           "wait-window Map_Window 100\n"
           "press F5\n"
           "frames 20\n"
           "press F5\n"
           "frames 2\n"
           "shot marchout_arrived\n"
           "quit\n";
}

TEST(MarchOutPlay, TheEventMarchesTheCompanyOutOfAHostileTavern)
{
    if (SanitizerBuild())
        GTEST_SKIP() << "a long play of drawn frames: the normal build runs it";
    TXvfb x{false, MarchOutScreen.Xvfb()};
    if (x.Name.empty())
        GTEST_SKIP() << "no Xvfb";
    TGameInstallation installation(DUSKMARCH_PROGRAM, {"Scenarios/Sample.Tdm"});
    const std::string scenario = installation.Folder.Path() + "Scenarios/Sample.Tdm";
    const std::string sample = ScenarioListing(std::string(DUSKMARCH_INSTALL) + "/Scenarios/Sample.Tdm");
    TListed tavern, crowfoot, jory;
    ASSERT_TRUE(FindListed(sample, "building", "The Gilded Goose", tavern)) << sample;
    ASSERT_TRUE(FindListed(sample, "building", "Crowfoot Camp", crowfoot)) << sample;
    ASSERT_TRUE(FindListed(sample, "army", "Red Jory", jory)) << sample;
    const std::string heroAt = std::to_string(tavern.X) + "," + std::to_string(tavern.Z + MarchOutHeroOffsetZ);
    const std::string make =
        std::string(DUSKMARCH_DMTOOL) + " make-scenario --hero-at " + heroAt + " --out " + scenario + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ASSERT_TRUE(SellTheTavernOnTheDrink(scenario, crowfoot.Number, tavern.Number, jory.Number));

    TTempFolder work, home;
    const std::string shots = BuildFolderOf(DUSKMARCH_PROGRAM) + "/shots";
    const std::string script = work.WriteFile("marchout.dmrp", MarchOutScript());
    TGameProcess game(installation.Program, x.Name, home.Path(),
                      {"--script", script, "--shots", shots, "--seed", "7", "--frame-ms", "200"});
    ASSERT_TRUE(game.WaitExit(MarchOutRunMs)) << "the script ends the run";
    // The script waited for the tavern's window after the click, for the
    // event's after the talk, and for the map after the answer.
    ASSERT_EQ(game.ExitCode, 0) << game.Stdout() << game.Stderr();

    const std::string folder = home.Path() + "Duskmarch/";
    const std::string user = OS_GetUserName();
    TSavedMarch order, arrived;
    ASSERT_TRUE(ReadSavedMarch(work, folder + user + " 001 (quicksave).sav", order));
    ASSERT_TRUE(ReadSavedMarch(work, folder + user + " 002 (quicksave).sav", arrived));

    // The order: a cell by the tavern's door, where the company stood
    // before it walked in, and a route whose last waypoint is that cell.
    // (Without the target set, the route is planned to the cell the company
    // already stands on inside: none.)
    const int32_t targetX = static_cast<int32_t>(order.Routes.PlayerTargetCell & 0xFFFFu);
    const int32_t targetZ = static_cast<int32_t>(order.Routes.PlayerTargetCell >> 16);
    EXPECT_LE(std::max(std::abs(targetX - tavern.X), std::abs(targetZ - tavern.Z)), 10) << targetX << "," << targetZ;
    const TSavedArmyRoute& route = order.Routes.Armies[PlayerArmy];
    EXPECT_GT(route.WaypointCount, 0) << "a route was planned";
    if (route.WaypointCount > 0 && static_cast<size_t>(route.WaypointCount) < route.Waypoints.size()) {
        const uint32_t last = route.Waypoints[static_cast<size_t>(route.WaypointCount)];
        EXPECT_EQ(static_cast<int32_t>(last & 0xFFFFu), targetX);
        EXPECT_EQ(static_cast<int32_t>(last >> 16), targetZ);
    }

    // The company arrived: out of the tavern, on the target cell.
    EXPECT_EQ(arrived.Army.Building, 0);
    EXPECT_EQ(arrived.Army.Cell.X, targetX);
    EXPECT_EQ(arrived.Army.Cell.Z, targetZ);
}

} // namespace
