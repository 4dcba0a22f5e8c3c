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
