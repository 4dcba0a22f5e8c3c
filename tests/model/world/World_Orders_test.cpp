// The player's march order as the map's click, the map script, the assault's
// withdrawal, the story event's march-out and dmtool give it.
#include <gtest/gtest.h>

#include "model/ai/AIMain_Walking.h"
#include "model/world/World_Frame.h"
#include "model/world/World_Orders.h"
#include "tests/model/MapWorldTestSupport.h"

namespace {

class PlayerOrderTest : public TMapWorldTest {
protected:
    void SetUp() override
    {
        TMapWorldTest::SetUp();
        MakeMapWorld(3, 2);
        PlaceArmy(PlayerArmy, 150, 150);
        PlaceArmy(2, 190, 150);
        PlaceBuilding(1, 170, 180);
        PlayableLimit = MapSize - 128;
        TargetBuilding = 0;
        PlayerTargetArmy = 0;
    }
    void TearDown() override
    {
        TargetBuilding = 0;
        PlayerTargetArmy = 0;
        TMapWorldTest::TearDown();
    }
    static TCellXZ RouteEnd()
    {
        const TPF_Tracker& t = ArmyTrackers[static_cast<size_t>(PlayerArmy)];
        const TPF_Waypoint& end = t.Waypoints[static_cast<size_t>(t.WaypointCount)];
        return {static_cast<uint16_t>(end.X), static_cast<uint16_t>(end.Y)};
    }
};

TEST_F(PlayerOrderTest, EachTargetKindSetsItsTargetsAndStartsTheRoute)
{
    // The ground: the cell rounded from the point.
    ASSERT_EQ(OrderPlayerMarch(TMarchOrder{0, 0, {160.4f, 3, 149.6f}}), TMarchResult::Marching);
    EXPECT_EQ(PlayerTargetCell.X, 160);
    EXPECT_EQ(PlayerTargetCell.Z, 150);
    EXPECT_EQ(TargetPosition.y, 0);
    EXPECT_EQ(RouteEnd().X, 160);
    EXPECT_EQ(ArmyTrackers[static_cast<size_t>(PlayerArmy)].WaypointIndex, 1);

    // An army: followed, its cell the target, marked as the player's target.
    ASSERT_EQ(OrderPlayerMarch(TMarchOrder{2, 0, {}}), TMarchResult::Marching);
    EXPECT_EQ(PlayerTargetArmy, 2);
    EXPECT_EQ(PlayerTargetCell.X, 190);
    EXPECT_EQ(ArmyMoves[static_cast<size_t>(PlayerArmy)][2].IsTarget, 1);

    // A building: the army's old mark goes, the building is the target.
    ASSERT_EQ(OrderPlayerMarch(TMarchOrder{0, 1, {}}), TMarchResult::Marching);
    EXPECT_EQ(PlayerTargetArmy, 0);
    EXPECT_EQ(ArmyMoves[static_cast<size_t>(PlayerArmy)][2].IsTarget, 0);
    EXPECT_EQ(TargetBuilding, 1);
    EXPECT_EQ(PlayerTargetCell.Z, 180);
}

TEST_F(PlayerOrderTest, RefusedOrdersLeaveNoTarget)
{
    const struct {
        const char* Case;
        TMarchOrder Order;
        TMarchResult Result;
    } rows[] = {
        {"beyond the playable square", {0, 0, {MapSize - 100.0f, 0, 200}}, TMarchResult::Refused},
        {"inside the margin", {0, 0, {100, 0, 200}}, TMarchResult::Refused},
        {"an army that does not exist", {9, 0, {}}, TMarchResult::Refused},
        {"nothing at all", {}, TMarchResult::Refused},
    };
    for (const auto& row : rows) {
        PlayerTargetArmy = 2;
        EXPECT_EQ(OrderPlayerMarch(row.Order), row.Result) << row.Case;
        EXPECT_EQ(PlayerTargetArmy, 0) << row.Case;
        EXPECT_EQ(TargetBuilding, 0) << row.Case;
    }

    // Unwalkable ground is refused; a closed building is too, but stays named.
    TerrainVertex(160, 160).Cost = 0;
    EXPECT_EQ(OrderPlayerMarch(TMarchOrder{0, 0, {160, 0, 160}}), TMarchResult::Refused);
    MapBuildings[1].Closed = 1;
    EXPECT_EQ(OrderPlayerMarch(TMarchOrder{0, 1, {}}), TMarchResult::Refused);
    EXPECT_EQ(TargetBuilding, 1);
    MapBuildings[1].Closed = 0;

    // The building the army stands in: nothing more to do.
    Army(PlayerArmy).Building = 1;
    EXPECT_EQ(OrderPlayerMarch(TMarchOrder{0, 1, {}}), TMarchResult::AlreadyThere);
    Army(PlayerArmy).Building = 0;
}

// The withdrawal and the event's march-out: the target cell is set before
// the route is planned, and no building stays the target.
TEST_F(PlayerOrderTest, AMarchToACellPlansToThatCell)
{
    TargetBuilding = 1;
    PlayerTargetCell = TCellXZ{150, 150};
    ASSERT_EQ(OrderPlayerMarchToCell(TCellXZ{175, 140}), TMarchResult::Marching);
    EXPECT_EQ(TargetBuilding, 0);
    EXPECT_EQ(RouteEnd().X, 175);
    EXPECT_EQ(RouteEnd().Z, 140);
    for (int i = 0; i < 200 && Army(PlayerArmy).Cell.X != 175; ++i)
        AI_Army_Move(PlayerArmy, Minute / 4);
    EXPECT_EQ(Army(PlayerArmy).Cell.X, 175);
    EXPECT_EQ(Army(PlayerArmy).Cell.Z, 140);
}

// The map script's march: the same targets as a click on them, but a
// closed building does not turn it away (the script leads the army there).
// An unknown target drops the old targets and marches nowhere.
TEST_F(PlayerOrderTest, ScriptedMarchTakesEachTargetKindAndAClosedBuilding)
{
    MapPoints.Count = 1;
    MapPoints[1] = TMapPoint{};
    MapPoints[1].Pos[0] = 175.4f;
    MapPoints[1].Pos[2] = 139.6f;
    const struct {
        const char* Case;
        TMarchTarget Kind;
        int32_t Target;
        TMarchResult Result;
        int32_t Army, Building;
        TCellXZ Cell;
    } rows[] = {
        {"a building", MarchToBuilding, 1, TMarchResult::Marching, 0, 1, {170, 180}},
        {"a map point", MarchToPoint, 1, TMarchResult::Marching, 0, 0, {175, 140}},
        {"an army", MarchToArmy, 2, TMarchResult::Marching, 2, 0, {190, 150}},
        {"no such building", MarchToBuilding, 7, TMarchResult::Refused, 0, 0, {0, 0}},
        {"no such point", MarchToPoint, 2, TMarchResult::Refused, 0, 0, {0, 0}},
        {"no such army", MarchToArmy, 4, TMarchResult::Refused, 0, 0, {0, 0}},
        {"no such kind", static_cast<TMarchTarget>(0), 1, TMarchResult::Refused, 0, 0, {0, 0}},
    };
    for (const auto& row : rows) {
        PlayerTargetCell = {0, 0};
        PlayerTargetArmy = 2;
        TargetBuilding = 1;
        EXPECT_EQ(OrderScriptedMarch(row.Kind, row.Target), row.Result) << row.Case;
        EXPECT_EQ(PlayerTargetArmy, row.Army) << row.Case;
        EXPECT_EQ(TargetBuilding, row.Building) << row.Case;
        EXPECT_EQ(PlayerTargetCell.X, row.Cell.X) << row.Case;
        EXPECT_EQ(PlayerTargetCell.Z, row.Cell.Z) << row.Case;
    }
    MapBuildings[1].Closed = 1;
    EXPECT_EQ(OrderPlayerMarch(TMarchOrder{0, 1, {}}), TMarchResult::Refused);
    EXPECT_EQ(OrderScriptedMarch(MarchToBuilding, 1), TMarchResult::Marching);
    EXPECT_EQ(RouteEnd().X, 170);
    MapBuildings[1].Closed = 0;
    MapPoints.Count = 0;
}

// Stopping keeps what the march was on; resetting forgets it. Both leave
// the army on its cell with no path to walk.
TEST_F(PlayerOrderTest, StopKeepsTheTargetsAndResetForgetsThem)
{
    for (const bool reset : {false, true}) {
        ASSERT_EQ(OrderPlayerMarch(TMarchOrder{2, 0, {}}), TMarchResult::Marching);
        TargetBuilding = 1;
        ASSERT_TRUE(ArmyHasPath(PlayerArmy));
        if (reset)
            ResetPlayerMarch();
        else
            StopPlayerMarch();
        EXPECT_FALSE(ArmyHasPath(PlayerArmy)) << reset;
        EXPECT_EQ(PlayerTargetCell.X, 150) << reset;
        EXPECT_EQ(PlayerTargetCell.Z, 150) << reset;
        EXPECT_EQ(PlayerTargetArmy, reset ? 0 : 2) << reset;
        EXPECT_EQ(TargetBuilding, reset ? 0 : 1) << reset;
    }
}

// The garrison test: able personages as last counted decide a fight; the
// defence also asks for a hostile owner and counts the garrison again.
TEST_F(PlayerOrderTest, AGarrisonDefendsWithAblePersonagesOfAHostileOwner)
{
    const int32_t garrison = GetGarrisonArmyIndex(1);
    Army(garrison).AbleCount = 1;
    EXPECT_TRUE(HasFitGarrison(1));
    EXPECT_FALSE(HasFitGarrison(0));
    EXPECT_FALSE(HasFitGarrison(9));
    Army(garrison).AbleCount = 0;
    EXPECT_FALSE(HasFitGarrison(1));
    // The player's own building is never defended against it.
    GameBuildings[1].OwnerArmy = PlayerArmy;
    Army(garrison).AbleCount = 3;
    EXPECT_TRUE(HasFitGarrison(1));
    EXPECT_FALSE(IsGarrisonDefended(1));
}

TEST(DaytimeTest, DayIsStrictlyBetweenMinutes405And1210)
{
    const struct {
        int64_t Minute;
        bool Day;
    } rows[] = {{405, false}, {406, true},       {1209, true},       {1210, false},
                {0, false},   {1440 + 600, true}, {1440 * 3 + 700, true},
                // A clock before day 0 counts its minute from the day before.
                {-600, true},  {-1200, false}};
    for (const auto& row : rows)
        EXPECT_EQ(IsDaytime(row.Minute * 10000), row.Day) << row.Minute;
}

} // namespace
