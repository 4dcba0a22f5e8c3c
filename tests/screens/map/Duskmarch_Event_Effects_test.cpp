// One story result through both of its paths: the event screen's
// (ProcessEventResults and the map script it fills) and the headless
// harness's (the model's map script without a map, as dmtool works the
// effects off). Both must leave the same world.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/ai/AIMain_Walking.h"
#include "model/story/StoryEvents.h"
#include "model/story/StoryEvents_MapEffects.h"
#include "model/world/World_Frame.h"
#include "model/world/World_Orders.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_MapScript.h"
#include "screens/map/events/Duskmarch_Event.h"
#include "tests/model/StoryEventTestSupport.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"

namespace {

// What the world holds after the results: the records, the player's march
// and the route it walks.
struct TWorldSeen {
    std::vector<TGameArmy> Armies;
    std::vector<TGameBuilding> Buildings;
    int32_t TargetArmy = 0;
    int32_t Building = 0;
    TCellXZ Cell{};
    TVec3 Position{};
    std::vector<TPF_Waypoint> Route;
    int32_t WaypointCount = 0;
    int32_t WaypointIndex = 0;
};

TWorldSeen SeeWorld()
{
    const TPF_Tracker& t = ArmyTrackers[static_cast<size_t>(PlayerArmy)];
    return {GameArmies,     GameBuildings, PlayerTargetArmy, TargetBuilding, PlayerTargetCell,
            TargetPosition, t.Waypoints,   t.WaypointCount,  t.WaypointIndex};
}

void ExpectSameWorld(const TWorldSeen& screen, const TWorldSeen& headless, const char* row)
{
    ASSERT_EQ(screen.Armies.size(), headless.Armies.size()) << row;
    EXPECT_EQ(std::memcmp(screen.Armies.data(), headless.Armies.data(), screen.Armies.size() * sizeof(TGameArmy)), 0)
        << row;
    ASSERT_EQ(screen.Buildings.size(), headless.Buildings.size()) << row;
    EXPECT_EQ(std::memcmp(screen.Buildings.data(), headless.Buildings.data(),
                          screen.Buildings.size() * sizeof(TGameBuilding)),
              0)
        << row;
    EXPECT_EQ(screen.TargetArmy, headless.TargetArmy) << row;
    EXPECT_EQ(screen.Building, headless.Building) << row;
    EXPECT_EQ(screen.Cell.X, headless.Cell.X) << row;
    EXPECT_EQ(screen.Cell.Z, headless.Cell.Z) << row;
    EXPECT_EQ(screen.Position.x, headless.Position.x) << row;
    EXPECT_EQ(screen.Position.z, headless.Position.z) << row;
    EXPECT_EQ(screen.WaypointCount, headless.WaypointCount) << row;
    EXPECT_EQ(screen.WaypointIndex, headless.WaypointIndex) << row;
    ASSERT_EQ(screen.Route.size(), headless.Route.size()) << row;
    for (size_t i = 0; i < screen.Route.size(); ++i) {
        EXPECT_EQ(screen.Route[i].X, headless.Route[i].X) << row << " waypoint " << i;
        EXPECT_EQ(screen.Route[i].Y, headless.Route[i].Y) << row << " waypoint " << i;
    }
}

class StoryEffectPathsTest : public TStoryEventWorldTest {
protected:
    void SetUp() override
    {
        TStoryEventWorldTest::SetUp();
        PlayableLimit = MapSize - 128;
        // The script works on the map's state: its pause and event check.
        KeptPaused = MapState.Paused;
        KeptEventCheck = MapState.EventCheckRequest;
    }
    void TearDown() override
    {
        ResetMapScript();
        MapState.Paused = KeptPaused;
        MapState.EventCheckRequest = KeptEventCheck;
        EventScreenHooks = TEventScreenHooks{};
        EncounterList.clear();
        TargetBuilding = 0;
        PlayerTargetArmy = 0;
        MapPoints.Count = 0;
        TStoryEventWorldTest::TearDown();
    }

    // The world before the answer: the player's army marching on army 2,
    // building 1 a town, building 2 a castle, map point 1 a gate.
    void StartWorld(const std::vector<TStoryResult>& results)
    {
        ClearStoryEvents();
        MakeMapWorld(4, 2);
        PlaceArmy(PlayerArmy, 150, 150);
        PlaceArmy(2, 190, 150);
        PlaceBuilding(1, 170, 180);
        PlaceBuilding(2, 210, 200);
        AddMapPoint(1, 180, 130);
        TargetBuilding = 0;
        PlayerTargetArmy = 0;
        ResetMapScript();
        MapEffects.clear();
        ASSERT_EQ(OrderPlayerMarch(TMarchOrder{2, 0, {}}), TMarchResult::Marching);
        Event = AddStoryEvent({NoTestRule()}, {results});
    }

    int32_t Event = 0;
    uint8_t KeptPaused = 0;
    uint8_t KeptEventCheck = 0;
};

TEST_F(StoryEffectPathsTest, TheScreenAndTheHarnessLeaveTheSameWorld)
{
    const struct {
        const char* Case;
        std::vector<TStoryResult> Results;
        int32_t Building; // the building the march ends in, on a route or at once
        bool Marching;
    } rows[] = {
        // The army put into the town, the castle handed over to it.
        {"army moved, building handed over",
         {StoryRule(13, 1, 1, 0, 0, 1), StoryRule(5, 7, 0, 0, 0, 2, PlayerArmy)},
         1,
         false},
        // The army put at the gate, the map locked, the march on the castle.
        {"army moved to a point, then a scripted march",
         {StoryRule(13, 1, 2, 0, 0, 1), StoryRule(13, 3, 1, 0, 0, 0), StoryRule(13, 2, 1, 0, 0, 2),
          StoryRule(13, 3, 0, 0, 0, 0)},
         2,
         true},
    };
    for (const auto& row : rows) {
        // The screen: the results' effects worked off by the event screen,
        // then its script run as the map's frames run it.
        StartWorld(row.Results);
        ExecuteEventResults(Event, 0);
        ProcessEventResults();
        for (int i = 0; i < 20 && !MapScriptState.Queue.empty() && MapScriptState.Queue.front().Duration != MarchHoldMs; ++i)
            RunMapScript();
        const TWorldSeen screen = SeeWorld();

        // The harness: the same results without a map.
        StartWorld(row.Results);
        ExecuteEventResults(Event, 0);
        THeadlessMapScript script;
        WorkOffMapEffects(script);
        EXPECT_EQ(script.PassMinutes, 0) << row.Case;
        EXPECT_EQ(TargetBuilding, row.Building) << row.Case;
        EXPECT_EQ(ArmyHasPath(PlayerArmy), row.Marching) << row.Case;
        ExpectSameWorld(screen, SeeWorld(), row.Case);
    }
}

// Where the army was put, its march ends: the building it stands in is the
// one to enter, the route is gone, and the army it followed stays named.
TEST_F(StoryEffectPathsTest, AMovedArmyStopsAndTakesItsBuildingAsTheTarget)
{
    StartWorld({StoryRule(13, 1, 1, 0, 0, 1)});
    ExecuteEventResults(Event, 0);
    THeadlessMapScript script;
    WorkOffMapEffects(script);
    EXPECT_EQ(TargetBuilding, 1);
    EXPECT_EQ(PlayerTargetArmy, 2);
    EXPECT_EQ(PlayerTargetCell.X, 170);
    EXPECT_EQ(PlayerTargetCell.Z, 180);
    EXPECT_FALSE(ArmyHasPath(PlayerArmy));
    EXPECT_TRUE(script.Unshown.empty());
}

} // namespace
