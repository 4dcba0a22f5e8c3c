// Army movement, activity, waits, zones and the re-plan queue.
#include "model/ai/AIMain_Walking.h"
#include "tests/model/GameTimeUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "model/Support.h"
#include "model/world/World_Log.h"
#include "tests/model/MapWorldTestSupport.h"
#include "tests/support/FakeClock.h"

namespace {

// These tests cover how armies walk and how they ask for new routes. AI_Army_Move carries an army
// along its waypoints, enters buildings, ends orders and calls for a route through RequestReplan;
// AI_ProcessReplans then serves the queue by priority. AI_Army_Active decides whether an army acts
// at all and brings beaten ones back. Two clocks are at work: GameClock for waits, visits and
// respawns, and the time source in milliseconds for the turning shown on screen. The fixture
// replaces that source with a fake clock, so turns can be checked at exact moments.
class WalkingTest : public TMapWorldTest {
protected:
    void SetUp() override
    {
        TMapWorldTest::SetUp();
        SavedTimeSource = GameTimeSource;
        GameTimeSource = FakeClock;
        FakeClockMs = 1000;
        MakeMapWorld(3, 2);
        PlaceArmy(1, 200, 200);
        SetZone(1, 200, 200, 100);
        GameClock = 10 * Day;
    }
    // The time source is a global pointer, so it is put back before the base cleans up.
    void TearDown() override
    {
        GameTimeSource = SavedTimeSource;
        TMapWorldTest::TearDown();
    }

    int32_t (*SavedTimeSource)(bool) = nullptr;
};

// A step that passes a waypoint must not lose its remaining time, or armies would slow down at
// each bend.
TEST_F(WalkingTest, APassedPointHandsTheRestOfTheStepOn)
{
    Army(1).Pos[0] = 199.5f;
    Army(1).SpeedFactor = 8; // 2 cells a minute on cost 4
    // The first waypoint is where the path starts. The army stands half a cell before the second
    // one, which uses up a quarter of the minute at two cells a minute.
    SetWaypoints(1, {{199, 200}, {200, 200}, {210, 200}});
    EXPECT_TRUE(AI_Army_Move(1, Minute));
    // The index names the last waypoint passed, so the army is now on its way to the third.
    EXPECT_EQ(ArmyTrackers[1].WaypointIndex, 2);
    // Half a cell to the point, then three quarters of two cells.
    EXPECT_NEAR(Army(1).Pos[0], 201.5f, 1e-4f);
    EXPECT_NEAR(Army(1).Pos[2], 200.0f, 1e-4f);
    // The step in minutes x 10000, times 190 x speed / cost / 10^8.
    EXPECT_EQ(ArmyTurns[1].Odometer, 380);
}

TEST_F(WalkingTest, SmallTurnsAreShownAtOnceLargeOnesTakeTime)
{
    // Two cells aside on ten forward is a small angle, so the shown heading jumps to the new one
    // and no turn is started.
    SetWaypoints(1, {{200, 200}, {210, 202}}); // about 11 degrees
    StartPathStep(1, false);
    EXPECT_EQ(Army(1).ShownHeading, Army(1).Heading);
    EXPECT_EQ(ArmyTurns[1].Turning, 0);
    EXPECT_EQ(Army(1).ReplanCountdown, ReplanStep);

    Army(1).Heading = Army(1).ShownHeading = 0;
    SetWaypoints(1, {{200, 200}, {190, 200}}); // half a turn
    StartPathStep(1, false);
    // Held by reference, so the checks after the later moves see the current state of the turn.
    const TArmyTurn& turn = ArmyTurns[1];
    ASSERT_EQ(turn.Turning, 1);
    // Turn times are fake clock milliseconds times Minute: the half turn starts at 1000 and lasts
    // 500.
    EXPECT_EQ(turn.End - turn.Start, 500 * Minute);
    EXPECT_EQ(turn.Start, 1000 * Minute);

    // Halfway through the 500 ms, half of the angle is still missing from the shown heading.
    FakeClockMs = 1250;
    // The step is 0, so the army does not walk; the turn goes on by the clock alone.
    AI_Army_Move(1, 0);
    EXPECT_NEAR(static_cast<double>(Army(1).ShownHeading), static_cast<double>(Army(1).Heading - turn.Angle / 2), 2);
    FakeClockMs = 1500;
    AI_Army_Move(1, 0);
    EXPECT_EQ(Army(1).ShownHeading, Army(1).Heading);
    EXPECT_EQ(turn.Turning, 0);
}

// Stepping on a covered cell records the building in EnteredBuilding in each case, but only a real
// entry also sets Building and the time of the visit. Model 31, the bridge, is walked over.
TEST_F(WalkingTest, CellStepsEnterBuildingsButNotBridges)
{
    struct TCase {
        const char* Name;
        int32_t Model;
        int32_t Building;
    };
    const TCase cases[] = {{"a village", 12, 1}, {"a bridge", 31, 0}, {"an object", 32, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        MapBuildings[1].Model = c.Model;
        // Cover 1 places building 1 on the cell that the army is about to enter.
        TerrainVertex(200, 200).Cover = 1;
        // The rounds share one world, so everything the last step changed is set back first.
        Army(1).Building = 0;
        Army(1).Pos[0] = 199.4f;
        // The cell is kept apart from the position, so both must be set. From 199.4 a quarter of a
        // cell leads past 199.5, and the army then counts as on cell 200.
        Army(1).Cell = TCellXZ{199, 200};
        ArmyTargets[1][1].LastVisit = 0;
        ArmyTrackers[1].StepCount = 0;
        SetWaypoints(1, {{199, 200}, {205, 200}});
        StartPathStep(1, false);
        EXPECT_TRUE(AI_Army_Move(1, Minute / 8)); // about a quarter of a cell
        EXPECT_EQ(CellOf(1), PF_PackCell(200, 200));
        EXPECT_EQ(Army(1).Building, c.Building);
        EXPECT_EQ(Army(1).EnteredBuilding, 1);
        EXPECT_EQ(Army(1).EnteredThisFrame, 1);
        // A bridge does not count as a visit, so its time stays at 0.
        EXPECT_EQ(ArmyTargets[1][1].LastVisit, c.Building != 0 ? GameClock : 0);
        EXPECT_EQ(ArmyTrackers[1].StepCount, 1);
    }
}

// An order counts as fulfilled near its target, not only on it. Here the army steps onto cell 200,
// two cells from the building at 202.
TEST_F(WalkingTest, OrdersEndWithinTwoCells)
{
    PlaceBuilding(1, 202, 200);
    TerrainVertex(200, 200).Cover = 1;
    Army(1).OrderKind = 4;
    Army(1).OrderTarget = 1;
    Army(1).Pos[0] = 199.4f;
    Army(1).Cell = TCellXZ{199, 200};
    SetWaypoints(1, {{199, 200}, {202, 200}});
    StartPathStep(1, false);
    ASSERT_TRUE(AI_Army_Move(1, Minute / 8));
    EXPECT_EQ(Army(1).OrderKind, 0);
    EXPECT_EQ(Army(1).OrderTarget, 0);
    EXPECT_EQ(ArmyTrackers[1].WaypointCount, 0); // the path reset to its cell
    // With its path gone the army needs a new route, and asks for one with the low priority of 1.
    EXPECT_EQ(ReplanQueue.Priority[1], 1);

    // A map point order: two cells are enough, the army may wait there.
    MapPoints.Count = 1;
    // From 200.4 the step leads to about 200.65, which is cell 201, two cells from the point at
    // 203.
    MapPoints[1].Cell = TMapCellXZ{203, 200};
    Army(1).OrderKind = 7;
    Army(1).OrderTarget = 1;
    Army(1).WaitAtRouteEnd = 1;
    AIProfiles[1].TimeWaitInField = 30;
    SetWaypoints(1, {{200, 200}, {205, 200}});
    StartPathStep(1, false);
    Army(1).Pos[0] = 200.4f;
    ASSERT_TRUE(AI_Army_Move(1, Minute / 8));
    EXPECT_EQ(Army(1).OrderKind, 0);
    // The length of the wait comes from the army's profile, in minutes.
    EXPECT_EQ(Army(1).WaitUntil, GameClock + 30 * Minute);
    EXPECT_EQ(Army(1).WaitKind, 1);
}

TEST_F(WalkingTest, WaitingAndStationaryArmiesDoNotMove)
{
    SetWaypoints(1, {{200, 200}, {210, 200}});
    // Starting a wait also drops the path, so the army needs a new one afterwards.
    SetArmyWait(1, 1, 10);
    EXPECT_EQ(ArmyTrackers[1].WaypointCount, 0);
    // The path is put back by hand to show that the wait alone holds the army.
    SetWaypoints(1, {{200, 200}, {210, 200}});
    EXPECT_FALSE(AI_Army_Move(1, Minute));
    EXPECT_EQ(Army(1).Pos[0], 200.0f);
    // Kind 0 with no minutes ends the wait.
    SetArmyWait(1, 0, 0);
    EXPECT_EQ(Army(1).WaitUntil, 0);

    // One zone of radius 0: the army stays at its point and asks for nothing.
    SetZone(1, 200, 200, 0);
    // UpdateStationary must run first: RequestReplan then turns the army away, whatever the
    // priority.
    EXPECT_TRUE(UpdateStationary(1));
    RequestReplan(1, 5);
    EXPECT_EQ(ReplanQueue.Priority[1], 0);
    EXPECT_FALSE(AI_Army_Move(1, Minute));

    // A computer army without zones or an order never asks for a route.
    Army(2).ZoneCount = 0;
    EXPECT_TRUE(UpdateStationary(2));
    RequestReplan(2, 3);
    EXPECT_EQ(ReplanQueue.Queued, 0);
    // The player's army has neither rule.
    EXPECT_FALSE(UpdateStationary(PlayerArmy));
    RequestReplan(PlayerArmy, 3);
    // Only the player's request is in the queue; those of armies 1 and 2 were not taken.
    EXPECT_EQ(ReplanQueue.Queued, 1);
}

TEST_F(WalkingTest, WithoutAPathTheArmyAsksForOne)
{
    ArmyTrackers[1].ResetPath(CellOf(1));
    Army(1).WaitAtRouteEnd = 1;
    AIProfiles[1].TimeWaitInField = 15;
    EXPECT_FALSE(AI_Army_Move(1, Minute));
    // The request is made although the army also starts to wait at the end of its route.
    EXPECT_EQ(ReplanQueue.Priority[1], 2);
    EXPECT_EQ(Army(1).WaitUntil, GameClock + 15 * Minute);
}

TEST_F(WalkingTest, PatrolPointsStayInTheirZone)
{
    // Radius 12 gives a reach of 12 / 4 = 3 cells in each direction, which is the limit checked
    // below.
    SetZone(1, 200, 200, 12); // a circle: points drawn within 12 div 4 cells
    for (int round = 0; round < 20; ++round) {
        // A different fixed seed for each round, so that a failure can be repeated. The added 1
        // keeps the first seed from being 0.
        RandomSeed = static_cast<uint32_t>(round * 7919 + 1);
        ChoosePatrolPoints(1);
        for (int32_t i = 1; i <= 4; ++i) {
            const TCellXZ p = Army(1).PatrolPoints[i];
            EXPECT_LE(std::abs(p.X - 200), 3);
            EXPECT_LE(std::abs(p.Z - 200), 3);
        }
    }

    // All water: nothing qualifies, the draw gives up and keeps the points.
    for (int32_t x = 180; x <= 220; ++x)
        for (int32_t z = 180; z <= 220; ++z)
            TerrainVertex(x, z).GroundClass = 1;
    // This point lies far outside the zone, so no draw could produce it. Finding it again shows
    // that nothing was written.
    Army(1).PatrolPoints[1] = TCellXZ{7, 8};
    ChoosePatrolPoints(1);
    EXPECT_EQ(int32_t{Army(1).PatrolPoints[1].X}, 7);
    EXPECT_EQ(int32_t{Army(1).PatrolPoints[1].Z}, 8);

    // Without zones: anywhere on the map but its 32-cell margin.
    Army(1).ZoneCount = 0;
    ChoosePatrolPoints(1);
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_GE(int32_t{Army(1).PatrolPoints[i].X}, 32);
        EXPECT_LT(int32_t{Army(1).PatrolPoints[i].X}, MapSize - 32);
    }
}

TEST_F(WalkingTest, ZonesAndCorridors)
{
    Army(1).ZoneCount = 2;
    Army(1).Zones[1] = TArmyZone{PF_PackCell(200, 200), 0, 5};
    // Kind 2 joins this zone to the one before it by a corridor as wide as the radius; kind 0 is a
    // circle on its own.
    Army(1).Zones[2] = TArmyZone{PF_PackCell(260, 200), 2, 5};
    EXPECT_TRUE(IsPointInZones(1, PF_PackCell(204, 200)));
    // Three cells from the line between the two centres is within the radius of 5; the six cells
    // of the next check are not.
    EXPECT_TRUE(IsPointInZones(1, PF_PackCell(230, 203))); // in the corridor
    EXPECT_FALSE(IsPointInZones(1, PF_PackCell(230, 206)));
    EXPECT_FALSE(IsPointInZones(1, PF_PackCell(128, 200))); // the playable square's edge
    // Four cells west of the first centre, this point is outside the corridor but inside the first
    // circle.
    EXPECT_TRUE(IsPointInZones(1, PF_PackCell(196, 200)));
    TerrainVertex(196, 200).GroundClass = 2; // water, behind the corridor's start
    EXPECT_FALSE(IsPointInZones(1, PF_PackCell(196, 200)));
}

TEST_F(WalkingTest, DistancesLeaveOutItselfAndHiddenArmies)
{
    PlaceArmy(2, 210, 200);
    PlaceArmy(3, 203, 200);
    Army(3).Hidden = 1;
    MeasureArmyDistances(1);
    // A distance of 0 means not measured, as for the army itself and the hidden one. The minimum
    // must skip these zeros, or it would be 0 here and not 10.
    EXPECT_EQ(ArmyDistances[1], 0);
    EXPECT_EQ(ArmyDistances[2], 10);
    EXPECT_EQ(ArmyDistances[3], 0);
    EXPECT_EQ(ArmyDistanceMin, 10);
    Army(2).Active = 0;
    // The player's army is measured too, so it must also be out before none is left and the
    // minimum shows NoArmyDistance.
    Army(PlayerArmy).Active = 0;
    MeasureArmyDistances(1);
    EXPECT_EQ(ArmyDistanceMin, NoArmyDistance);
}

// Two armies near the player that walk towards each other ask for new routes at certain distances
// only. The heading is in radians x 10000, so 31416 points west and 0 east.
TEST_F(WalkingTest, ArmiesClosingInNearThePlayerAskForANewRoute)
{
    struct TCase {
        const char* Name;
        int32_t OtherX;
        int64_t OtherHeading;
        bool Check;
        int32_t Priority;
    };
    // After its step army 1 is on cell 200. The other army is then 5 cells away for priority 5, 9
    // cells for priority 4, and 7 cells for no request.
    const TCase cases[] = {
        {"closing in, urgent", 205, 31416, true, 5},
        {"closing in at the edge of the range", 209, 31416, true, 4},
        {"closing in, in between", 207, 31416, true, 0},
        {"drifting apart", 205, 0, true, 0},
        {"the map screen does not check", 205, 31416, false, 0},
    };
    PlaceArmy(PlayerArmy, 230, 200);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears the requests and turns of the last case, which would otherwise show up in this
        // one.
        ResetArmyMovement();
        ApproachCheck = c.Check ? 1 : 0;
        PlaceArmy(2, c.OtherX, 200);
        Army(2).Heading = c.OtherHeading;
        // The other army gets a path to the west even in the case where its heading points away;
        // the heading decides.
        SetWaypoints(2, {{static_cast<uint16_t>(c.OtherX), 200}, {150, 200}});
        PlaceArmy(1, 199, 200);
        Army(1).Pos[0] = 199.4f;
        SetWaypoints(1, {{199, 200}, {250, 200}});
        StartPathStep(1, false);
        ASSERT_TRUE(AI_Army_Move(1, Minute / 8));
        EXPECT_EQ(ReplanQueue.Priority[1], c.Priority);
        EXPECT_EQ(ArmyTurns[1].Moved, 1);
    }
}

// Many armies at one place, each with a zone of its own, so that none is stationary and each
// request is taken.
class ReplanTest : public TMapWorldTest {
protected:
    void SetUp() override
    {
        TMapWorldTest::SetUp();
        MakeMapWorld(44, 0); // 45 armies: quota 3
        for (int32_t a = 1; a <= ArmyCount; ++a) {
            PlaceArmy(a, 200, 200);
            SetZone(a, 200, 200, 50);
        }
        GameClock = Day;
    }
};

// One call serves a few armies by priority and spreads them over two lists in turn. Those left
// over move up, so that a low priority does not wait for ever.
TEST_F(ReplanTest, QuotaPriorityAndAlternatingLists)
{
    struct TQueued {
        int32_t Army;
        int32_t Priority;
    };
    // The order of the requests is mixed on purpose. Within one priority the lower army number is
    // served first: 3 is taken, while 4, 5 and 6 are left.
    const TQueued queued[] = {{3, 2}, {1, 5}, {4, 2}, {2, 5}, {5, 2}, {6, 2}, {7, 1}, {8, 5}, {9, 4}};
    for (const TQueued& q : queued)
        RequestReplan(q.Army, q.Priority);
    Army(8).WaitUntil = GameClock + Minute; // waits: not served
    EXPECT_EQ(ReplanQueue.Queued, 9);

    // False means that the player's army was not among those planned.
    EXPECT_FALSE(AI_ProcessReplans());
    // Priority 5: 1 and 2; then one more while fewer than four are served: 9
    // (priority 4) ... and 3 of priority 2.
    EXPECT_EQ(ReplanLists[0], (TIntArray{2, 1, 9}));
    // Each list starts with its length. Armies 1, 2, 9 and 3 are dealt out in turn, so 1 and 9 are
    // in the first list, 2 and 3 in the second.
    EXPECT_EQ(ReplanLists[1], (TIntArray{2, 2, 3}));
    struct TAfter {
        int32_t Army;
        int32_t Priority;
    };
    // Served armies drop to 0, and those passed over gain one: army 4 goes from 2 to 3 and army 7
    // from 1 to 2. Army 8 is waiting and keeps its 5.
    const TAfter after[] = {{1, 0}, {2, 0}, {3, 0}, {9, 0}, {4, 3}, {5, 3}, {6, 3}, {7, 2}, {8, 5}};
    for (const TAfter& a : after)
        EXPECT_EQ(ReplanQueue.Priority[static_cast<size_t>(a.Army)], a.Priority) << "army " << a.Army;
    // Nine requests less the four served.
    EXPECT_EQ(ReplanQueue.Queued, 5);

    // Every priority-5 army is served, however many.
    for (int32_t a = 10; a <= 20; ++a)
        RequestReplan(a, 5);
    // Army 8 no longer waits, so it joins the eleven new requests: twelve armies with priority 5,
    // all served in one call despite the quota.
    Army(8).WaitUntil = 0;
    AI_ProcessReplans();
    EXPECT_EQ(ReplanLists[0][0] + ReplanLists[1][0], 12);
    // Passed over a second time, army 4 rises from 3 to 4.
    EXPECT_EQ(ReplanQueue.Priority[4], 4);

    RequestReplan(PlayerArmy, 1);
    // A request gains one with each call that passes it over, so one that starts at 1 has reached
    // 5 by the fifth call at the latest.
    for (int i = 0; i < 5; ++i)
        if (AI_ProcessReplans())
            return;
    ADD_FAILURE() << "the player's army was never planned";
}

// Army 1 has been beaten and may return to a building of its own after two days. Both buildings
// are in its home list, but only building 1 belongs to it.
class RespawnTest : public WalkingTest {
protected:
    void SetUp() override
    {
        WalkingTest::SetUp();
        Type = AddType("Soldier").UnitType;
        Recruit(1, Type, 0, 3);
        TGameArmy& a = Army(1);
        a.Active = 0;
        a.Defeated = 1;
        a.CanRespawn = 1;
        a.RespawnEnabled = 1;
        a.RespawnDays = 2;
        a.RespawnAtOwn = 1;
        a.DefeatClock = GameClock;
        // The first item is the count: two buildings, numbers 1 and 2.
        HomeBuildingLists[0] = TIntArray{2, 1, 2};
        PlaceBuilding(1, 250, 250);
        PlaceBuilding(2, 260, 260);
        State(1).OwnerArmy = 1;
        // Slot 0 describes the leader and slot 1 a group of two. The tests use these slots to tell
        // a return of the leader alone from a full one.
        MapArmies[1].Slots[0] = TMapArmySlot{static_cast<int16_t>(Type), 3, 0, 0, 0, {}};
        MapArmies[1].Slots[1] = TMapArmySlot{static_cast<int16_t>(Type), 2, 0, 0, 0, {}};
    }
    int32_t Type = 0;
};

TEST_F(RespawnTest, ABeatenArmyReturnsAfterItsDaysWithItsLeader)
{
    // Exactly two days are not enough; the army returns one tick later.
    GameClock += 2 * Day;
    EXPECT_FALSE(AI_Army_Active(1));
    EXPECT_EQ(Army(1).Active, 0);
    GameClock += 1;
    EXPECT_FALSE(AI_Army_Active(1)); // back, acting from the next frame
    EXPECT_EQ(Army(1).Active, 1);
    EXPECT_EQ(Army(1).Defeated, 0);
    EXPECT_EQ(Army(1).Building, 1);
    EXPECT_EQ(CellOf(1), PF_PackCell(250, 250));
    EXPECT_EQ(Army(1).PersonageCount, 1);
    // The three soldiers from before the defeat are gone: the leader comes back alone and the
    // second place is empty.
    EXPECT_EQ(Unit(1, 2).UnitType, 0);
    EXPECT_GT(Unit(1, 1).Hits, 0);
    // The returned army has no route yet and asks for one with the highest priority used here.
    EXPECT_EQ(ReplanQueue.Priority[1], 5);
    EXPECT_TRUE(AI_Army_Active(1));
}

TEST_F(RespawnTest, TheWorldLogTellsOfTheReturn)
{
    static std::vector<std::string> logged;
    logged.clear();
    SetWorldLogSink([](const std::string& line) { logged.push_back(line); });
    ArmyTexts[1].Name = u"Rovers";
    GameClock += 2 * Day + 1;
    AI_Army_Active(1);
    // Building 0 means no place to name, which gives the other wording. Army 2 has no name, so its
    // line ends in a space.
    ActivateArmy(2, 0);
    SetWorldLogSink(nullptr);
    EXPECT_EQ(logged, (std::vector<std::string>{"returns: #1 Rovers at #1 Building 1", "takes the field: #2 "}));
}

TEST_F(RespawnTest, AFullReturnBringsTheScenarioPersonages)
{
    // The personages come from the scenario's slots this time: one leader and two from slot 1 make
    // three.
    Army(1).RespawnFull = 1;
    GameClock += 2 * Day + 1;
    AI_Army_Active(1);
    ASSERT_EQ(Army(1).Active, 1);
    EXPECT_EQ(Army(1).PersonageCount, 3); // the leader and two of slot 1
    EXPECT_EQ(Unit(1, 1).ExpLevel, 2);
}

TEST_F(RespawnTest, NoBuildingLeavesItBeaten)
{
    State(1).OwnerArmy = -1;
    GameClock += 3 * Day;
    AI_Army_Active(1);
    EXPECT_EQ(Army(1).Active, 0);
    // With no building to return to, the army loses its right to come back and is not tried again.
    // The second half of the test therefore has to set the flag once more.
    EXPECT_EQ(Army(1).CanRespawn, 0);

    // Through the group, by hire value.
    Army(1).CanRespawn = 1;
    Army(1).RespawnAtGroup = 1;
    // Building 2 belongs to the army's group, not to the army itself. Stock and strength are set
    // so that its hire value is above zero.
    State(2).OwnerGroup = 0;
    State(2).HireSlots[1].UnitType = static_cast<int16_t>(Type);
    State(2).HireSlots[1].Stock = 2;
    UnitTypes[Type].Strength = 10;
    AI_Army_Active(1);
    EXPECT_EQ(Army(1).Active, 1);
    EXPECT_EQ(Army(1).Building, 2);
}

} // namespace

// The quick test of a step against its waypoint gives what the distance
// alone gives, at the margin too: offsets as an army at a float position
// has to a waypoint's cell, with steps spread round the exact distance by a
// few roundings and by wide factors.
TEST(StepReachesPointTest, AgreesWithTheDistance)
{
    // A fixed start value makes the sequence the same in each run, so that a failure can be
    // repeated.
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // The upper 53 bits divided by 2^53 give a number from 0 up to, but not including, 1.
    auto unit = [&next] { return static_cast<long double>(next() >> 11) / static_cast<long double>(1ull << 53); };
    const long double spreads[] = {0,     1e-19L, -1e-19L, 1e-18L, -1e-18L, 1e-12L, -1e-12L, 1e-10L, -1e-10L,
                                   1e-9L, -1e-9L, 1e-6L,   -1e-6L, 0.5L,    -0.5L,  3,       -0.99L};
    int reached = 0;
    for (int i = 0; i < 20000; ++i) {
        const auto x = static_cast<float>(unit() * 512), z = static_cast<float>(unit() * 512);
        const long double px = static_cast<int32_t>(unit() * 512), pz = static_cast<int32_t>(unit() * 512);
        // Now and then the offset is a whole number of cells, and in the next line the other one
        // is 0, so that exact distances and walks straight along an axis are covered too.
        const long double ex = i % 7 == 0 ? px - static_cast<int32_t>(x) : px - x;
        const long double ez = i % 5 == 0 ? 0 : pz - z;
        // Steps are measured in ten-thousandths of a cell, so the distance is scaled to match.
        const long double exact = std::hypot(ex, ez) * 10000;
        for (const long double spread : spreads) {
            long double t = exact * (1 + spread);
            // A factor this close to 1 can be lost in rounding. The two smallest spreads therefore
            // take the next representable number above and below the exact distance.
            if (spread == 1e-19L)
                t = std::nextafter(exact, exact * 2 + 1);
            else if (spread == -1e-19L)
                t = std::nextafter(exact, -1.0L);
            long double distance = -1;
            const bool got = StepReachesPoint(ex, ez, t, distance);
            // The comparison is strict: a step that is exactly as long as the distance does not
            // reach the point.
            ASSERT_EQ(got, exact < t) << "offset " << ex << ", " << ez << ", step " << t;
            if (got) {
                // The distance handed back must be the same to the last bit, not just close, as
                // the quick test may only save work and not change the walk.
                EXPECT_EQ(distance, exact);
                ++reached;
            }
        }
    }
    // Guards against a run in which no step reached its point and the distance was not compared at
    // all.
    EXPECT_GT(reached, 0);
    long double distance = 0;
    // A step of 0 does not reach even a point at distance 0. Negative steps and NaN fail as well,
    // while an infinite step succeeds.
    EXPECT_FALSE(StepReachesPoint(0, 0, 0, distance));
    EXPECT_FALSE(StepReachesPoint(1, 1, -5, distance));
    EXPECT_FALSE(StepReachesPoint(1, 1, std::nanl(""), distance));
    EXPECT_TRUE(StepReachesPoint(1, 1, std::numeric_limits<long double>::infinity(), distance));
}
