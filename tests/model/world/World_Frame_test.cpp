// The world's part of a map frame: its order, its hooks, the player's follow
// order and the render copy read from another thread.
#include "model/world/World_Frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "model/ai/AIMain_Walking.h"
#include "model/world/Prices.h"
#include "model/world/World_Clock.h"
#include "tests/support/TestSupport.h"
#include "tests/model/GameTimeUnits.h"
#include "tests/model/MapWorldTestSupport.h"

namespace {

constexpr int64_t FrameStep = 5 * Minute;

class TRecordingFrameHooks : public TWorldFrameHooks {
public:
    std::vector<int32_t> Encounters;
    int32_t Searches = 0;
    void Encounter(int32_t army) override { Encounters.push_back(army); }
    void FindDueEvent() override { ++Searches; }
};

class WorldFrameTest : public TMapWorldTest {
protected:
    void SetUp() override
    {
        TMapWorldTest::SetUp();
        MakeMapWorld(3, 1);
        GameClock = 12 * 60 * Minute;
        SetScheduleMarks();
        PlaceArmy(1, 200, 200);
        PlaceArmy(2, 250, 250);
        PlaceArmy(3, 300, 300);
        SetWaypoints(1, {{200, 200}, {230, 200}});
        Army(3).Stationary = 1;
        SetWorldFrameHooks(&Hooks);
    }
    void TearDown() override
    {
        SetWorldFrameHooks(nullptr);
        TMapWorldTest::TearDown();
    }

    TRecordingFrameHooks Hooks;
};

TEST_F(WorldFrameTest, OnlyArmiesThatMovedMeetAnything)
{
    EXPECT_FALSE(RunWorldFrame(FrameStep, false, 1));
    EXPECT_EQ(GameClock, 12 * 60 * Minute + FrameStep);
    EXPECT_EQ(Hooks.Encounters, std::vector<int32_t>{1});
    EXPECT_EQ(Hooks.Searches, 1);
    EXPECT_GT(CellX(CellOf(1)), 200);
    EXPECT_EQ(ApproachCheck, 1);
    EXPECT_EQ(FirstArmy, 0);
}

TEST_F(WorldFrameTest, APausedFrameLeavesTheWorldAsItIs)
{
    const float x = Army(1).Pos[0];
    EXPECT_FALSE(RunWorldFrame(FrameStep, true, 1));
    EXPECT_EQ(GameClock, 12 * 60 * Minute);
    EXPECT_EQ(V(Army(1).Pos[0]), x);
    EXPECT_TRUE(Hooks.Encounters.empty());
    EXPECT_EQ(Hooks.Searches, 0);
    // The render copy is there all the same.
    std::vector<TArmyRenderState> states;
    ReadArmyRenderStates(states);
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[1].Pos[0], x);

    // The frame that crosses 09:00 runs the daily work and says so.
    GameClock = NextDayMark - FrameStep / 2;
    EXPECT_TRUE(RunWorldFrame(FrameStep, false, 0));
    EXPECT_FALSE(RunWorldFrame(FrameStep, false, 0));
}

// A frame that moves the clock alone (a clock flight's big jump): time and
// the daily work go on, but the re-plans wait and no army acts, walks or
// meets anything.
TEST_F(WorldFrameTest, AClockOnlyFrameMovesNoArmy)
{
    PlaceArmy(PlayerArmy, 100, 100);
    SetWaypoints(PlayerArmy, {{100, 100}, {160, 100}});
    SetZone(2, 250, 250, 20);
    RequestReplan(2, 5);
    ASSERT_EQ(ReplanQueue.Queued, 1);
    ReplanLists[0] = TIntArray{0};
    const float player = Army(PlayerArmy).Pos[0], walker = Army(1).Pos[0];
    const int32_t cell = CellOf(1);
    FollowOutcome = TFollowOutcome::Planned;

    GameClock = NextDayMark - FrameStep / 2;
    const int64_t before = GameClock;
    EXPECT_TRUE(RunWorldFrame(FrameStep, false, 0, false)) << "the daily work runs";
    EXPECT_EQ(GameClock, before + FrameStep);
    EXPECT_EQ(ApproachCheck, 0);
    EXPECT_EQ(V(Army(PlayerArmy).Pos[0]), V(player));
    EXPECT_EQ(V(Army(1).Pos[0]), V(walker));
    EXPECT_EQ(CellOf(1), cell);
    EXPECT_EQ(ReplanQueue.Queued, 1) << "the re-plan waits for a frame that moves armies";
    EXPECT_EQ(ReplanQueue.Priority[2], 5);
    EXPECT_EQ(ReplanLists[0], TIntArray{0});
    EXPECT_TRUE(Hooks.Encounters.empty());
    EXPECT_EQ(Hooks.Searches, 1) << "the clock moved: a story event may be due";
    EXPECT_EQ(FollowOutcome, TFollowOutcome::None);

    // The next ordinary frame takes them up again.
    RunWorldFrame(FrameStep, false, 1);
    EXPECT_EQ(ReplanLists[0], (TIntArray{1, 2})) << "army 2 was planned";
    EXPECT_GT(V(Army(1).Pos[0]), V(walker));
    EXPECT_GT(V(Army(PlayerArmy).Pos[0]), V(player));
}

// The follow order runs right after the player's army's own step, and only
// when that army walked: against TargetPosition, which orders write.
TEST_F(WorldFrameTest, ThePlayerFollowsAnArmyThatMoved)
{
    PlaceArmy(PlayerArmy, 100, 100);
    SetWaypoints(PlayerArmy, {{100, 100}, {160, 100}});
    PlayerTargetArmy = 1;
    TargetPosition = {200, 0, 200};
    // The player's army steps first: army 1 still stands where the order
    // found it, then walks on.
    RunWorldFrame(FrameStep, false, 1);
    EXPECT_EQ(TargetPosition.x, 200.0f);
    EXPECT_EQ(FollowOutcome, TFollowOutcome::None);
    const float walked = Army(1).Pos[0];
    ASSERT_GT(walked, 200.0f);
    // The next frame's step follows it to where it went.
    RunWorldFrame(FrameStep, false, 1);
    EXPECT_EQ(TargetPosition.x, walked);
    EXPECT_EQ(TargetPosition.z, 200.0f);
    EXPECT_EQ(PlayerTargetCell.X, static_cast<uint16_t>(std::lround(walked)));
    EXPECT_EQ(PlayerTargetCell.Z, 200);
    EXPECT_NE(FollowOutcome, TFollowOutcome::None);

    // An army that stands where the order put it gives no new order.
    PlaceArmy(PlayerArmy, 100, 100);
    SetWaypoints(PlayerArmy, {{100, 100}, {160, 100}});
    PlayerTargetArmy = 2;
    TargetPosition = {250, 0, 250};
    PlayerTargetCell = TCellXZ{9, 9};
    RunWorldFrame(FrameStep, false, 1);
    EXPECT_EQ(PlayerTargetCell.X, 9);
    EXPECT_EQ(FollowOutcome, TFollowOutcome::None);
}

TEST_F(WorldFrameTest, AStandingPlayerDoesNotFollow)
{
    // The player's army has no path: its step does nothing, nor the follow.
    PlayerTargetArmy = 1;
    TargetPosition = {200, 0, 200};
    PlayerTargetCell = TCellXZ{9, 9};
    RunWorldFrame(FrameStep, false, 1);
    EXPECT_GT(Army(1).Pos[0], 200.0f) << "the followed army walked";
    EXPECT_EQ(PlayerTargetCell.X, 9);
    EXPECT_EQ(TargetPosition.x, 200.0f);
    EXPECT_EQ(FollowOutcome, TFollowOutcome::None);
}

// A new world forgets the old target position: an army standing where the
// last world's order pointed is followed again.
TEST_F(WorldFrameTest, TheResetWorldFollowsAnArmyWhereTheLastOneStood)
{
    TargetPosition = {250, 0, 250};
    ResetWorldTables();
    MakeMapWorld(3, 1);
    GameClock = 12 * 60 * Minute;
    SetScheduleMarks();
    PlaceArmy(2, 250, 250);
    PlaceArmy(PlayerArmy, 100, 100);
    SetWaypoints(PlayerArmy, {{100, 100}, {160, 100}});
    PlayerTargetArmy = 2;
    RunWorldFrame(FrameStep, false, 1);
    EXPECT_EQ(PlayerTargetCell.X, 250);
    EXPECT_EQ(PlayerTargetCell.Z, 250);
}

// The map renderer reads the copy on its own thread while frames run.
class WorldFrameThreadTest : public WorldFrameTest {};

TEST_F(WorldFrameThreadTest, TheRenderCopyIsReadWhileFramesRun)
{
    PublishArmyRenderStates();
    std::atomic<bool> done{false};
    std::atomic<int32_t> bad{0};
    std::thread reader([&] {
        std::vector<TArmyRenderState> states;
        float last = 0;
        while (!done.load()) {
            ReadArmyRenderStates(states);
            if (states.size() != 4 || states[1].Active != 1 || states[1].Pos[0] < last)
                bad.fetch_add(1);
            else
                last = states[1].Pos[0];
        }
    });
    for (int i = 0; i < 200; ++i)
        RunWorldFrame(Minute / 10, false, 1);
    done.store(true);
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(V(Army(1).Pos[0]), 200.0f);
}

} // namespace
