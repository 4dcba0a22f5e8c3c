// The map screen's rules without a window: the clock step and clock
// flights, speed and clock texts, label fading, plate backgrounds, route
// points, pick decoding, the quicksave names and the autosave's interval.
#include <gtest/gtest.h>

#include <cmath>

#include "model/save/SavedGame.h"
#include "model/world/World_Tables.h"
#include "screens/front/Duskmarch_Loading.h"
#include "screens/map/Duskmarch_MapHooks.h"
#include "screens/map/Duskmarch_MapScriptState.h"
#include "screens/map/Duskmarch_MapState.h"
#include "screens/map/Duskmarch_Map_Private.h"
#include "screens/map/saves/Duskmarch_SavedGames.h"

namespace {

// Feeds literal inputs to the map screen's functions and compares the results, mostly through
// tables whose rows sit on the limits. Clock values count ten-thousandths of a minute, so 10,000
// is one minute. SetGameSpeed writes the globals GameSpeed and MapState.ClockTickMsX10000, and the
// step table passes that tick on to MapClockStep. Tests that change the speed or the month names
// therefore put them back before they end, or later tests in the same process would see them.
TEST(MapClock, StepTable)
{
    struct TCase {
        float Speed;
        int32_t Elapsed;
        bool Runs;
        bool Forced;
        int64_t Step;
    };
    // At speed 1 a tick is 80 ms and moves the clock a third of a minute: 1000 / 80 = 12.5 ticks,
    // times 3333.3, gives 41,667. Speed 4 shortens the tick to 20 ms, so 100 ms give 5 ticks and
    // 16,667. A forced step ignores both the speed and a stopped clock, which is why both forced
    // rows give the speed 1 result.
    const TCase cases[] = {
        {1, 1000, true, false, 41667},  {4, 100, true, false, 16667}, {1, 1000, false, false, 0},
        {4, 1000, false, true, 41667},  {4, 1000, true, true, 41667}, {0.5f, 1000, true, false, 20833},
    };
    for (const TCase& c : cases) {
        SetGameSpeed(c.Speed);
        EXPECT_EQ(MapClockStep(c.Elapsed, MapState.ClockTickMsX10000, c.Runs, c.Forced), c.Step)
            << c.Speed << " " << c.Elapsed << " " << c.Runs << " " << c.Forced;
    }
    SetGameSpeed(1);
}

TEST(MapClock, FlightOfOneMinuteEndsAtOnce)
{
    // The clock stands one minute, 10,000 units, short of its target of 50,000. The flight is
    // switched off on this first call and returns only the small step of 10, not the whole
    // remaining minute.
    TClockFlight flight{1, 10000, 50000, 0, 1000};
    int64_t clock = 40000;
    EXPECT_EQ(ClockFlightStep(flight, 10, clock), 10);
    EXPECT_EQ(flight.On, 0);
    EXPECT_EQ(flight.Delta, 0);
}

TEST(MapClock, FlightWhoseTimeIsUpLandsOnTarget)
{
    TClockFlight flight{1, 600000, 1000000, 0, 1000};
    int64_t clock = 400000;
    // The clock is passed by reference and is itself moved to one minute before the target; the
    // returned step covers that last minute. A caller must add the step to the changed clock, not
    // to a copy taken before the call.
    const int64_t step = ClockFlightStep(flight, 5000, clock);
    EXPECT_EQ(clock, 1000000 - 10000);
    EXPECT_EQ(clock + step, 1000000);
    EXPECT_EQ(flight.On, 0);
}

TEST(MapClock, FlightStepIsCutAndNeverNegative)
{
    TClockFlight flight{1, 10000000, 20000000, 0, 1000};
    int64_t clock = 10000000;
    EXPECT_EQ(ClockFlightStep(flight, 500, clock), 100000) << "a big jump is cut to 100,000";
    EXPECT_EQ(flight.On, 1);
    // This clock has covered 900,000 of the 1,000,000 units with a tenth of the time gone, so the
    // plain difference to the curve would be negative and turn the time back.
    TClockFlight behind{1, 1000000, 2000000, 0, 1000};
    int64_t ahead = 1900000;
    EXPECT_EQ(ClockFlightStep(behind, 100, ahead), 10) << "a clock ahead of the curve steps by 10";
}

TEST(MapPanels, GameSpeedClampsAndTick)
{
    struct TCase {
        float Asked, Speed;
        int64_t Tick;
    };
    // Speeds are held to 0.5 to 4 before the tick is worked out as 800,000 / speed: 0.3 becomes
    // 0.5 and gives 1,600,000, while 2.5 passes unchanged and gives 320,000.
    for (const TCase& c : {TCase{0.3f, 0.5f, 1600000}, TCase{5, 4, 200000}, TCase{1, 1, 800000},
                           TCase{2.5f, 2.5f, 320000}}) {
        SetGameSpeed(c.Asked);
        EXPECT_FLOAT_EQ(GameSpeed, c.Speed);
        EXPECT_EQ(MapState.ClockTickMsX10000, c.Tick);
    }
    SetGameSpeed(1);
}

TEST(MapPanels, ClockTextsAndCanonicalHours)
{
    struct TCase {
        int32_t Minute;
        const char16_t* Clock;
        const char16_t* Hour;
    };
    // Minutes 179 and 180 lie on either side of a change of hour, and 1439 is the day's last
    // minute.
    for (const TCase& c : {TCase{0, u"0:00", u"Matins"}, TCase{179, u"2:59", u"Matins"}, TCase{180, u"3:00", u"Lauds"},
                           TCase{1439, u"23:59", u"Compline"}, TCase{540, u"9:00", u"Terce"}}) {
        EXPECT_EQ(FormatClockOrHour(c.Minute, false), c.Clock);
        EXPECT_EQ(FormatClockOrHour(c.Minute, true), c.Hour);
    }
}

TEST(MapPanels, DateOfDay)
{
    // The month names are global, so the first two are kept here and restored below. EXPECT checks
    // carry on after a failure, so the restore is still reached.
    const std::u16string saved[2] = {MonthNames[0], MonthNames[1]};
    MonthNames[0] = u"Frostmoon";
    MonthNames[1] = u"Thawmoon";
    EXPECT_EQ(MapDateText(0), u"1 Frostmoon");
    // Days count from 0 and months have 30 days, so day 29 is the 30th and day 30 opens the next
    // month.
    EXPECT_EQ(MapDateText(29), u"30 Frostmoon");
    EXPECT_EQ(MapDateText(30), u"1 Thawmoon");
    EXPECT_EQ(MapDateText(360), u"1 Frostmoon") << "the year wraps after twelve months";
    MonthNames[0] = saved[0];
    MonthNames[1] = saved[1];
}

// The clock labels' minute and day: whole minutes with halves rounded to
// even, the day counted from the game's start day (its start date in
// minutes, whose minute of the day does not move the clock).
TEST(MapPanels, ClockLabelsCountFromTheGamesStartDay)
{
    struct TCase {
        int64_t Clock;
        int32_t StartDate;
        const char16_t* Time;
        int32_t Day;
    } const cases[] = {
        {0, 0, u"0:00", 0},
        {7385000, 0, u"12:18", 0},             // 738.5 minutes: the half goes to the even minute
        {7375000, 0, u"12:18", 0},             // 737.5 minutes: up to the even one
        {7395000, 0, u"12:20", 0},
        {7384999, 0, u"12:18", 0},
        {14395000, 0, u"0:00", 1},             // 1439.5 minutes round into the next day
        {7385000, 40 * 1440 + 600, u"12:18", 40}, // the start's 10:00 is not added
        {(3 * 1440 + 75) * int64_t{10000}, 1439, u"1:15", 3},
        {(3 * 1440 + 75) * int64_t{10000}, 1440, u"1:15", 4},
        {-5000, 1440, u"0:00", 1},             // half a minute before the epoch rounds to it
        {-15000, 1440, u"23:58", 0},           // a minute and a half before: to the even minute
    };
    for (const TCase& c : cases) {
        // The minute is rounded before it is split into day and time, and the split rounds down
        // for negative clocks: -15,000 is -1.5 minutes, rounds to -2, and becomes 23:58 of the day
        // before the start day, here 1 - 1 = 0.
        const TMapClockTime t = MapClockTime(c.Clock, c.StartDate);
        EXPECT_EQ(FormatClockTime(t.Minute), c.Time) << c.Clock << " from " << c.StartDate;
        EXPECT_EQ(t.Day, c.Day) << c.Clock << " from " << c.StartDate;
    }
}

TEST(MapPanels, LabelAlphaFadesAtTheEdges)
{
    const int32_t w = 1600, h = 1200;
    EXPECT_EQ(LabelAlpha(150, 800, 20, 20, 600, w, h), 150);
    EXPECT_EQ(LabelAlpha(150, 0, 20, 20, 600, w, h), 0);
    // Alpha falls in proportion to the distance from the edge: 10 pixels into a fade of 20 leaves
    // 150 * 10 / 20 = 75.
    EXPECT_EQ(LabelAlpha(150, 10, 20, 20, 600, w, h), 75);
    EXPECT_EQ(LabelAlpha(150, w - 10, 20, 20, 600, w, h), 75);
    // The two fade sizes differ here to show which one the bottom edge uses: 40 / 80 halves the
    // alpha to 50, where 60 would have left 67.
    EXPECT_EQ(LabelAlpha(100, 800, 60, 80, h - 40, w, h), 50);
    EXPECT_EQ(LabelAlpha(300, 800, 60, 80, 600, w, h), 255) << "clamped to 255";
    EXPECT_EQ(LabelAlpha(150, -30, 20, 20, 600, w, h), 0) << "off screen clamps to 0";
}

TEST(MapPanels, PlateBackgroundThresholds)
{
    // Widths come in pairs around each limit: 92, 134 and 176 are the last widths of plates 1, 2
    // and 3, and plate 4 takes everything wider that is tried.
    const std::pair<int32_t, int32_t> cases[] = {{0, 1},   {92, 1},  {93, 2},  {134, 2},
                                                 {135, 3}, {176, 3}, {177, 4}, {400, 4}};
    for (const auto& [width, number] : cases)
        EXPECT_EQ(PlateBackgroundNumber(width), number) << width;
}

TEST(MapRoute, PointsAlongAStraightRoute)
{
    std::vector<TVisualPathPoint> points;
    ComputeRoutePoints({{0, 0}, {10, 0}}, points);
    // Points stand 2.5 apart, the first half a spacing in, so 10 units hold four. The ASSERT stops
    // the test before the loop could index a shorter vector.
    ASSERT_EQ(points.size(), 4u);
    const float expected[] = {1.25f, 3.75f, 6.25f, 8.75f};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(points[k].X, expected[k]);
        EXPECT_FLOAT_EQ(points[k].Cos, 1);
        EXPECT_FLOAT_EQ(points[k].Sin, 0);
    }
}

TEST(MapRoute, ShortRouteHasNoPoints)
{
    // The vector starts with a stale point, so the check also shows that old output is cleared. A
    // length of 1.2 ends just before the first point's place at 1.25.
    std::vector<TVisualPathPoint> points{{1, 1, 1, 0}};
    ComputeRoutePoints({{0, 0}, {1.2f, 0}}, points);
    EXPECT_TRUE(points.empty());
    ComputeRoutePoints({{5, 5}}, points);
    EXPECT_TRUE(points.empty());
}

TEST(MapRoute, VerticalAndBentRoutesHaveFiniteDirections)
{
    std::vector<TVisualPathPoint> points;
    // The repeated point makes a segment of length zero, whose direction would be a division by
    // zero if it were normalised. It adds no length: 20 units still give eight points.
    ComputeRoutePoints({{4, 0}, {4, 10}, {4, 10}, {14, 10}}, points);
    ASSERT_EQ(points.size(), 8u);
    for (const TVisualPathPoint& p : points) {
        EXPECT_TRUE(std::isfinite(p.Cos) && std::isfinite(p.Sin));
        EXPECT_NEAR(p.Cos * p.Cos + p.Sin * p.Sin, 1, 1e-5);
    }
    EXPECT_FLOAT_EQ(points[0].X, 4);
    EXPECT_FLOAT_EQ(points[0].Sin, 1) << "along +z";
    EXPECT_FLOAT_EQ(points.back().Cos, 1) << "along +x after the bend";
}

TEST(MapPicking, DecodeTable)
{
    // Both ends of the accepted range are exclusive: 6000 and 9000 give 0, while 6001 and 8999
    // come back unchanged.
    const std::pair<uint32_t, int32_t> cases[] = {{0, 0},       {3000, 0},    {9000, 0}, {6000, 0},
                                                  {6001, 6001}, {8999, 8999}, {5000, 0}};
    for (const auto& [id, decoded] : cases)
        EXPECT_EQ(DecodePickId(id), decoded) << id;
}

TEST(MapPicking, GroundPositionNeedsItsValidWord)
{
    TVec3 at{};
    const uint16_t none[4] = {65535, 0, 65535, 0};
    EXPECT_FALSE(DecodePickPosition(none, at));
    // The fourth word marks the position as valid. The first and third scale from 0..65535 to
    // 0..1024 world units, so 32768 gives about 512.008, inside the tolerance.
    const uint16_t ground[4] = {32768, 0, 65535, 1};
    ASSERT_TRUE(DecodePickPosition(ground, at));
    EXPECT_NEAR(at.x, 512.0f, 0.01f);
    EXPECT_NEAR(at.z, 1024.0f, 0.01f);
}

TEST(MapSaves, QuicksaveNameKeepsItsSuffix)
{
    EXPECT_EQ(QuicksaveName("wren", 7), "wren 007 (quicksave)");
    const std::string longName(60, 'a');
    const std::string cut = QuicksaveName(longName, 12);
    // The suffix takes 16 characters, so the player's name is cut to 42 to keep the whole at 58;
    // the number and the mark are never what is cut.
    EXPECT_EQ(cut.size(), 58u);
    EXPECT_EQ(cut.substr(cut.size() - 16), " 012 (quicksave)");
}

TEST(MapSaves, QuickloadTakesTheNewestOwnQuicksave)
{
    const std::vector<std::string> names = {"wren 001 (quicksave)", "other 002 (quicksave)", "wren 002 (quicksave)",
                                            "wren manual", "other 003 (quicksave)"};
    // Other players' saves and the manual one are skipped, even though "other 003" has the highest
    // number.
    EXPECT_EQ(FindQuicksaves(names, "wren").Newest, 2);
    EXPECT_EQ(FindQuicksaves(names, "nobody").Newest, -1);
    EXPECT_EQ(FindQuicksaves({}, "wren").Newest, -1);
    const std::string longName(60, 'b');
    // Newest is an index into the list, not the save's number: save 001 is found at 0. The search
    // has to cut the long name just as QuicksaveName does, or the two would not match.
    EXPECT_EQ(FindQuicksaves({QuicksaveName(longName, 1)}, longName).Newest, 0) << "the cut name is found again";
}

} // namespace
