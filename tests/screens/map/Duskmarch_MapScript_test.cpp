// The map's script queue: actions started, carried out once and dropped when
// their time is over; the fade's alpha; the defaults a reset restores. The
// queue works on the map's state and a small world (no map window): the
// pause, the event check, the player's army shown or hidden and its march.
#include "screens/map/Duskmarch_MapScript.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "model/ai/AIMain.h"
#include "model/world/World_Tables.h"
#include "platform/os/OS.h"
#include "scenes/personage/PersonageRender.h"
#include "screens/kit/Duskmarch_Base.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/kit/Duskmarch_KitState.h"
#include "tests/model/MapWorldTestSupport.h"

namespace {

// Milliseconds as the queue sees them: time stands still until a test adds to this, so every
// elapsed time below is exact.
uint32_t ScriptClockNow = 100000;
uint32_t ScriptClockTime()
{
    return ScriptClockNow;
}

// A frame's drawing at the time of this frame; the alpha of its fade, -1
// while none shows.
int32_t DrawFrame()
{
    // The frame's time is taken after the test has moved the clock and before the drawing, so the
    // alpha returned belongs to the clock's present value.
    GetFrameTime(true);
    DrawMapScriptEffects();
    return MapScriptFadeAlpha();
}

// The player's army at (150, 150) and building 1 a short march away.
class MapScriptTest : public TMapWorldTest {
protected:
    void SetUp() override
    {
        TMapWorldTest::SetUp();
        MakeMapWorld(2, 1);
        PlayableLimit = MapSize - 128;
        PlaceArmy(PlayerArmy, 150, 150);
        PlaceBuilding(1, 170, 180);
        ScriptClockNow = 100000;
        OS_SetTimeSource(ScriptClockTime);
        // Both values are globals that outlive the test, so they are kept here and TearDown puts
        // them back.
        KeptPaused = MapState.Paused;
        KeptEventCheck = MapState.EventCheckRequest;
        // Starting paused lets a test see MapScriptRun clear the pause, and a cleared request
        // means TakeEventCheck reports only what the test itself caused.
        MapState.Paused = 1;
        MapState.EventCheckRequest = 0;
        // The swap sets the global list aside whole and leaves an empty one. The single entry
        // added next is enough because the tests index it with PlayerArmy alone.
        std::swap(KeptArmyRenders, ArmyRenders);
        ArmyRenders.resize(1);
        ResetMapScript();
        GameClock = 0;
    }
    void TearDown() override
    {
        // The queue is reset while the test's own renders and clock are still installed; the kept
        // values come back only afterwards.
        ResetMapScript();
        MapState.Paused = KeptPaused;
        MapState.EventCheckRequest = KeptEventCheck;
        std::swap(KeptArmyRenders, ArmyRenders);
        OS_SetTimeSource(nullptr);
        TMapWorldTest::TearDown();
    }

    // The map's event check asked for since the last look, and taken.
    static bool TakeEventCheck() { return std::exchange(MapState.EventCheckRequest, uint8_t{0}) != 0; }

    uint8_t KeptPaused = 0;
    uint8_t KeptEventCheck = 0;
    std::vector<TMapArmyGameRender> KeptArmyRenders;
};

// An action with no duration is carried out and dropped by the same RunMapScript call, so nothing
// is left at the head to wait for.
TEST_F(MapScriptTest, InstantActionRunsAndLeavesInOneCall)
{
    AddMapScriptAction(MapScriptClicksOff, 0, 0, 0);
    RunMapScript();
    EXPECT_EQ(MapScriptState.ClicksEnabled, 0);
    EXPECT_TRUE(MapScriptState.Queue.empty());
    EXPECT_TRUE(TakeEventCheck()) << "the emptied queue asks for the map's event check";
}

// Each call deals with the head only. The first takes the input-off, the second starts the march,
// and the input-on stays behind it until the march is dropped. A march that fails therefore delays
// the script briefly but cannot block it.
TEST_F(MapScriptTest, UnplannableMarchLeavesAfterItsOwnMillisecond)
{
    AddMapScriptAction(MapScriptInputOff, 0, 0, 0);
    AddMapScriptAction(MapScriptMarch, 4, 1, MarchToBuilding); // no building 4
    AddMapScriptAction(MapScriptInputOn, 0, 0, 0);
    RunMapScript();
    EXPECT_EQ(MapScriptState.InputEnabled, 0);
    RunMapScript(); // the march starts and cannot be planned
    EXPECT_FALSE(ArmyHasPath(PlayerArmy));
    ASSERT_EQ(MapScriptState.Queue.size(), 2u);
    // The duration given when the action was added is kept, since no path was found to replace it
    // with the long hold.
    EXPECT_EQ(MapScriptState.Queue.front().Duration, 1);
    RunMapScript(); // same millisecond: still there
    EXPECT_EQ(MapScriptState.Queue.size(), 2u);
    ScriptClockNow += 2;
    // Two calls are needed: one drops the expired march, the next carries out the input-on behind
    // it.
    RunMapScript();
    RunMapScript();
    EXPECT_TRUE(MapScriptState.Queue.empty());
    EXPECT_EQ(MapScriptState.InputEnabled, 1);
    EXPECT_TRUE(TakeEventCheck());
}

TEST_F(MapScriptTest, PlannedMarchHoldsTheHeadUntilTheArmyStops)
{
    AddMapScriptAction(MapScriptMarch, 1, 1, MarchToBuilding);
    RunMapScript();
    EXPECT_TRUE(ArmyHasPath(PlayerArmy));
    EXPECT_EQ(TargetBuilding, 1);
    // The march was added with a duration of 1; once a path is planned the hold replaces it, so
    // the army's arrival and not the clock ends the action.
    EXPECT_EQ(MapScriptState.Queue.front().Duration, MarchHoldMs);
    // An hour passes and the march is still at the head; only EndScriptedMarch lets the next call
    // drop it.
    ScriptClockNow += 3600000;
    RunMapScript();
    EXPECT_EQ(MapScriptState.Queue.size(), 1u);
    EndScriptedMarch();
    RunMapScript();
    EXPECT_TRUE(MapScriptState.Queue.empty());
}

TEST_F(MapScriptTest, OnlyARunOrAFlightLetsTheQueueDriveTheClock)
{
    AddMapScriptAction(MapScriptMarch, 1, 1, MarchToBuilding);
    RunMapScript();
    EXPECT_FALSE(MapScriptDrivesClock()) << "without kind 13 the map stands";
    ResetMapScript();
    AddMapScriptAction(MapScriptRun, 0, 0, 0);
    AddMapScriptAction(MapScriptMarch, 1, 1, MarchToBuilding);
    RunMapScript();
    EXPECT_EQ(MapState.Paused, 0);
    RunMapScript();
    EXPECT_TRUE(MapScriptDrivesClock());
    ResetMapScript();
    // The flight's target counts from the game clock at its start: 70000 + 30 x 10000 = 370000.
    // Its start time is taken from the script clock instead.
    GameClock = 70000;
    AddMapScriptAction(MapScriptClockFlight, 30, 2400, 0);
    EXPECT_EQ(MapScriptState.Queue.front().Value, 300000) << "minutes x 10000";
    RunMapScript();
    EXPECT_TRUE(MapScriptDrivesClock());
    EXPECT_EQ(MapScriptState.ClockFlight.Target, 370000);
    EXPECT_EQ(MapScriptState.ClockFlight.Start, static_cast<int32_t>(ScriptClockNow));
    EXPECT_EQ(MapScriptState.ClockFlight.Duration, 2400);
    AddMapScriptAction(MapScriptFadeIn, 0, 1000, 0);
    // One millisecond past the flight's 2400, so the next call finds it over.
    ScriptClockNow += 2401;
    RunMapScript(); // the flight leaves
    RunMapScript(); // the fade starts
    EXPECT_FALSE(MapScriptDrivesClock()) << "a fade at the head stands";
}

TEST_F(MapScriptTest, FadeAlphaTable)
{
    // The alpha is elapsed x 255 / duration, cut to a whole number: 500 of 1000 gives 127.5, so
    // 127. Elapsed time outside the range is held to 0 or 255, and a duration of zero or less
    // counts as a finished fade.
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
    EXPECT_EQ(ArmyRenders[PlayerArmy].Concealed, 1);
    ScriptClockNow += 500;
    EXPECT_EQ(DrawFrame(), 127);
    EXPECT_EQ(KitState.CursorKind, TCursorKind::None);
    // Long after its 1000 ms the fade-in has left the queue, yet the screen stays black: the
    // fade's state outlives its action.
    ScriptClockNow += 100000;
    RunMapScript();
    EXPECT_EQ(DrawFrame(), 255);
    AddMapScriptAction(MapScriptFadeOut, 0, 1000, 0);
    // Forgets earlier refreshes, so the list compared below holds only the one made by the
    // fade-out.
    Scene.Updated.clear();
    RunMapScript();
    EXPECT_EQ(ArmyRenders[PlayerArmy].Concealed, 0);
    EXPECT_EQ(Scene.Updated, std::vector<int32_t>{PlayerArmy}) << "the army shown again has its model refreshed";
    ScriptClockNow += 250;
    // 250 of 1000 ms gives 63.75, cut to 63, and a fade-out takes that away from full black: 192.
    EXPECT_EQ(DrawFrame(), 255 - 63);
    ScriptClockNow += 1000;
    EXPECT_EQ(DrawFrame(), -1) << "an ended fade-out draws nothing";
    EXPECT_EQ(KitState.CursorKind, TCursorKind::Normal);
}

TEST_F(MapScriptTest, ResetRestoresEveryDefault)
{
    AddMapScriptAction(MapScriptClicksOff, 0, 0, 0);
    AddMapScriptAction(MapScriptInputOff, 0, 0, 0);
    AddMapScriptAction(MapScriptRun, 0, 0, 0);
    AddMapScriptAction(MapScriptFadeIn, 0, 1000, 0);
    AddMapScriptAction(MapScriptClockFlight, 90, 2000, 0);
    // Four calls carry out the three instant actions and start the fade; the clock flight still
    // waits behind it.
    for (int i = 0; i < 4; ++i)
        RunMapScript();
    ScriptClockNow += 1001;
    RunMapScript(); // the fade leaves
    RunMapScript(); // the flight starts under the black screen
    // Makes sure the flight is really on, or the zeros expected after the reset would prove
    // nothing.
    ASSERT_EQ(MapScriptState.ClockFlight.On, 1);
    ResetMapScript();
    EXPECT_TRUE(MapScriptState.Queue.empty());
    EXPECT_EQ(MapScriptState.ClicksEnabled, 1);
    EXPECT_EQ(MapScriptState.InputEnabled, 1);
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
