// The map's script queue: actions started, carried out once and dropped when
// their time is over; the fade's alpha; the defaults a reset restores.
#include "screens/map/Duskmarch_MapScript.h"

#include <gtest/gtest.h>

#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/kit/Duskmarch_KitState.h"

namespace {

uint32_t ScriptClockNow = 100000;
uint32_t ScriptClockTime()
{
    return ScriptClockNow;
}

struct THookLog {
    int EventChecks = 0;
    int Marches = 0;
    bool MarchPlanned = false;
    int ButtonsEnabled = -1;
    int LastAlpha = -1;
    int Paused = -1;
    int ArmyShown = -1;
};
THookLog Log;

// A frame's drawing at the time of this frame.
void DrawFrame()
{
    GetFrameTime(true);
    DrawMapScriptEffects();
}

class MapScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        ScriptClockNow = 100000;
        OS_SetTimeSource(ScriptClockTime);
        Log = THookLog{};
        MapScriptHooks.RequestEventCheck = [] { ++Log.EventChecks; };
        MapScriptHooks.EnableMapButtons = [](bool enabled) { Log.ButtonsEnabled = enabled ? 1 : 0; };
        MapScriptHooks.StartScriptedMarch = [](int32_t, int32_t) {
            ++Log.Marches;
            return Log.MarchPlanned;
        };
        MapScriptHooks.DrawBlackSprite = [](int32_t alpha) { Log.LastAlpha = alpha; };
        MapScriptHooks.SetMapPause = [](bool paused) { Log.Paused = paused ? 1 : 0; };
        MapScriptHooks.ShowPlayerArmy = [](bool shown) { Log.ArmyShown = shown ? 1 : 0; };
        ResetMapScript();
        GameClock = 0;
    }
    void TearDown() override
    {
        ResetMapScript();
        MapScriptHooks = TMapScriptHooks{};
        OS_SetTimeSource(nullptr);
    }
};

TEST_F(MapScriptTest, InstantActionRunsAndLeavesInOneCall)
{
    AddMapScriptAction(MapScriptClicksOff, 0, 0, 0);
    RunMapScript();
    EXPECT_EQ(MapScriptState.ClicksEnabled, 0);
    EXPECT_TRUE(MapScriptState.Queue.empty());
    EXPECT_EQ(Log.EventChecks, 1);
}

TEST_F(MapScriptTest, UnplannableMarchLeavesAfterItsOwnMillisecond)
{
    AddMapScriptAction(MapScriptInputOff, 0, 0, 0);
    AddMapScriptAction(MapScriptMarch, 4, 1, MarchToBuilding);
    AddMapScriptAction(MapScriptInputOn, 0, 0, 0);
    RunMapScript();
    EXPECT_EQ(MapScriptState.InputEnabled, 0);
    EXPECT_EQ(Log.ButtonsEnabled, 0);
    RunMapScript(); // the march starts and cannot be planned
    EXPECT_EQ(Log.Marches, 1);
    ASSERT_EQ(MapScriptState.Queue.size(), 2u);
    EXPECT_EQ(MapScriptState.Queue.front().Duration, 1);
    RunMapScript(); // same millisecond: still there
    EXPECT_EQ(MapScriptState.Queue.size(), 2u);
    ScriptClockNow += 2;
    RunMapScript();
    RunMapScript();
    EXPECT_TRUE(MapScriptState.Queue.empty());
    EXPECT_EQ(MapScriptState.InputEnabled, 1);
    EXPECT_EQ(Log.ButtonsEnabled, 1);
    EXPECT_EQ(Log.EventChecks, 1);
}

TEST_F(MapScriptTest, PlannedMarchHoldsTheHeadUntilTheArmyStops)
{
    Log.MarchPlanned = true;
    AddMapScriptAction(MapScriptMarch, 2, 1, MarchToPoint);
    RunMapScript();
    EXPECT_EQ(MapScriptState.Queue.front().Duration, MarchHoldMs);
    ScriptClockNow += 3600000;
    RunMapScript();
    EXPECT_EQ(MapScriptState.Queue.size(), 1u);
    EndScriptedMarch();
    RunMapScript();
    EXPECT_TRUE(MapScriptState.Queue.empty());
}

TEST_F(MapScriptTest, OnlyARunOrAFlightLetsTheQueueDriveTheClock)
{
    Log.MarchPlanned = true;
    AddMapScriptAction(MapScriptMarch, 2, 1, MarchToPoint);
    RunMapScript();
    EXPECT_FALSE(MapScriptDrivesClock()) << "without kind 13 the map stands";
    ResetMapScript();
    AddMapScriptAction(MapScriptRun, 0, 0, 0);
    AddMapScriptAction(MapScriptMarch, 2, 1, MarchToPoint);
    RunMapScript();
    EXPECT_EQ(Log.Paused, 0);
    RunMapScript();
    EXPECT_TRUE(MapScriptDrivesClock());
    ResetMapScript();
    GameClock = 70000;
    AddMapScriptAction(MapScriptClockFlight, 30, 2400, 0);
    EXPECT_EQ(MapScriptState.Queue.front().Value, 300000) << "minutes x 10000";
    RunMapScript();
    EXPECT_TRUE(MapScriptDrivesClock());
    EXPECT_EQ(MapScriptState.ClockFlight.Target, 370000);
    EXPECT_EQ(MapScriptState.ClockFlight.Start, static_cast<int32_t>(ScriptClockNow));
    EXPECT_EQ(MapScriptState.ClockFlight.Duration, 2400);
    AddMapScriptAction(MapScriptFadeIn, 0, 1000, 0);
    ScriptClockNow += 2401;
    RunMapScript(); // the flight leaves
    RunMapScript(); // the fade starts
    EXPECT_FALSE(MapScriptDrivesClock()) << "a fade at the head stands";
}

TEST_F(MapScriptTest, FadeAlphaTable)
{
    const struct {
        int32_t Elapsed, Duration, Alpha;
    } rows[] = {{0, 1000, 0}, {500, 1000, 127}, {1000, 1000, 255}, {2000, 1000, 255}, {-10, 1000, 0},
                {600000, 1000, 255}, {5, 0, 255}, {5, -3, 255}, {499999, 1000000, 127}};
    for (const auto& row : rows)
        EXPECT_EQ(FadeAlpha(row.Elapsed, row.Duration), row.Alpha) << row.Elapsed << "/" << row.Duration;
}

TEST_F(MapScriptTest, FadeStaysBlackUntilTheFadeOut)
{
    AddMapScriptAction(MapScriptFadeIn, 0, 1000, 0);
    RunMapScript();
    EXPECT_EQ(Log.ArmyShown, 0);
    ScriptClockNow += 500;
    DrawFrame();
    EXPECT_EQ(Log.LastAlpha, 127);
    EXPECT_EQ(KitState.CursorKind, TCursorKind::None);
    ScriptClockNow += 100000;
    RunMapScript();
    DrawFrame();
    EXPECT_EQ(Log.LastAlpha, 255);
    AddMapScriptAction(MapScriptFadeOut, 0, 1000, 0);
    RunMapScript();
    EXPECT_EQ(Log.ArmyShown, 1);
    ScriptClockNow += 250;
    DrawFrame();
    EXPECT_EQ(Log.LastAlpha, 255 - 63);
    ScriptClockNow += 1000;
    Log.LastAlpha = -1;
    DrawFrame();
    EXPECT_EQ(Log.LastAlpha, -1) << "an ended fade-out draws nothing";
    EXPECT_EQ(KitState.CursorKind, TCursorKind::Normal);
}

TEST_F(MapScriptTest, ResetRestoresEveryDefault)
{
    AddMapScriptAction(MapScriptClicksOff, 0, 0, 0);
    AddMapScriptAction(MapScriptInputOff, 0, 0, 0);
    AddMapScriptAction(MapScriptRun, 0, 0, 0);
    AddMapScriptAction(MapScriptFadeIn, 0, 1000, 0);
    AddMapScriptAction(MapScriptClockFlight, 90, 2000, 0);
    for (int i = 0; i < 4; ++i)
        RunMapScript();
    ScriptClockNow += 1001;
    RunMapScript(); // the fade leaves
    RunMapScript(); // the flight starts under the black screen
    ASSERT_EQ(MapScriptState.ClockFlight.On, 1);
    ResetMapScript();
    EXPECT_TRUE(MapScriptState.Queue.empty());
    EXPECT_EQ(MapScriptState.ClicksEnabled, 1);
    EXPECT_EQ(MapScriptState.InputEnabled, 1);
    EXPECT_EQ(Log.ButtonsEnabled, 1);
    EXPECT_EQ(MapScriptState.ForcedRun, 0);
    EXPECT_EQ(MapScriptState.ClockFlight.On, 0);
    EXPECT_EQ(MapScriptState.ClockFlight.Delta, 0);
    EXPECT_EQ(MapScriptState.ClockFlight.Target, 0);
    EXPECT_EQ(MapScriptState.ClockFlight.Start, 0);
    EXPECT_EQ(MapScriptState.ClockFlight.Duration, 0);
    EXPECT_EQ(MapScriptState.BlackFade.On, 0);
    EXPECT_EQ(MapScriptState.BlackFade.Start, 0);
    EXPECT_EQ(MapScriptState.BlackFade.Duration, 0);
}

} // namespace
