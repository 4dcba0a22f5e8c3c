/*
 * Moves the game clock forward by one step and runs the work that falls due on the way.
 * AdvanceGameClock drives it: it refreshes the clock fields, clears the meeting marks, then does
 * the hourly work and after it the daily work, so in a step that reaches both the hour comes
 * first. The hourly part heals and trains personages slot by slot, then lets strongholds press on
 * their neighbours. The date functions at the end change no state and only turn clock values into
 * calendar dates.
 */
#include "model/world/World_Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "model/ai/AIMain.h"
#include "model/ai/AIMain_Buildings.h"
#include "model/ai/AIMain_Random.h"
#include "model/ai/AIMain_Strategy.h"
#include "model/FixedPoint.h"
#include "model/personage/Personage_Rules.h"
#include "model/world/Prices.h"
#include "model/world/World_Access.h"
#include "model/world/World_Economy.h"

namespace {

constexpr int64_t MinutesPerDay = 1440;
// Clock ticks are ten-thousandths of a game minute, so a day is 14,400,000 of them.
constexpr int64_t DayTicks = MinutesPerDay * 10000;
// Pressure above which a stronghold takes its neighbour.
constexpr int64_t CapturePressure = 60000;
// A player garrison gains experience only while the player moved within
// the last six hours.
constexpr int64_t PlayerPresenceTicks = 3600000;

int32_t NonNegativeMod(int64_t value, int32_t divisor)
{
    // The remainder in C++ takes the sign of the dividend: -3 % 24 is -3 and becomes 21. The
    // divisor must be positive.
    const int64_t r = value % divisor;
    return static_cast<int32_t>(r < 0 ? r + divisor : r);
}

void HealOverTime(TPersonage& p, int64_t hourCount)
{
    // A wound closes after as many days as there are wounds: three need more than 3 days for the
    // first, then 2, then 1, as the wound clock restarts each time. Personages at 1 hit or less
    // recover neither wounds nor hits.
    if (p.Wounds > 0 && p.Hits > 1 && GameClock - p.WoundClock > static_cast<int64_t>(p.Wounds) * DayTicks) {
        p.WoundClock = GameClock;
        p.Wounds -= 1;
        ApplyWoundStats(p, 21);
    }
    const int32_t full = p.Stats[statHits];
    if (p.Hits > 1 && p.Hits < full) {
        const int32_t missing = full - p.Hits;
        // Whole division sets the pace: 90 missing gives d 3, one hit every third hour; 25 missing
        // gives d 0 and 3 - 2 = 1 hit an hour.
        const int32_t d = missing / 30;
        int32_t hits = p.Hits;
        // Light hurts heal fast; deep ones a hit every d hours.
        if (d > 0) {
            if (hourCount % d == 0)
                hits += 1;
        } else {
            hits += 3 - missing / 10;
        }
        p.Hits = static_cast<int16_t>(hits > full ? full : hits);
    }
}

bool IsPlayerGarrison(int32_t a)
{
    if (a <= ArmyCount)
        return false;
    // Garrisons are numbered after the moving armies, that of building b at ArmyCount + b.
    const int32_t b = a - ArmyCount;
    return b >= 1 && static_cast<size_t>(b) < GameBuildings.size() &&
           GameBuildings[static_cast<size_t>(b)].OwnerArmy == PlayerArmy;
}

void GainHourlyExperience(int32_t a, int32_t slot, TPersonage& p)
{
    const bool playerGarrison = IsPlayerGarrison(a);
    const int32_t difficulty = playerGarrison ? 2 : GameDifficulty;
    // The growth value is a chance in 24 per hour: 6 lets about one hour in four through, 24 every
    // hour and 0 none.
    if (RandomBelow(24) >= CurrentDifficulty(difficulty).EnemyExperienceGrowth)
        return;
    int64_t gain = 0;
    if (a <= ArmyCount)
        gain = MapStory.HourlyExpArmy / 10;
    else if (playerGarrison)
        gain = GameClock < LastPlayerStepClock + PlayerPresenceTicks ? MapStory.HourlyExpPlayerGarrison / 10 : 0;
    else
        gain = MapStory.HourlyExpGarrison / 10;
    p.Experience = ClampToInt32(static_cast<int64_t>(p.Experience) + gain);
    TIntArray removed;
    LevelUp(a, slot, -1, removed);
}

} // namespace

uint8_t GetDayPeriod(int32_t hour)
{
    // Counting starts at 6 o'clock: hour 13 gives 7 / 3 = 2, and hour 5 wraps to 23 / 3 = 7.
    return static_cast<uint8_t>(NonNegativeMod(hour - 6, 24) / 3);
}

bool AdvanceGameClock(int64_t& step)
{
    if (step == 0)
        return false;
    // With no earlier step to fall back on, a long first step is taken whole.
    if (LastClockStep > 0 && step > MaxClockStep)
        step = LastClockStep;
    GameClock += step;
    LastClockStep = step;
    GameMinute = ClampToInt32(GameClock / 10000);
    GameHour = NonNegativeMod(GameClock / 60 / 10000, 24);
    DayPeriod = GetDayPeriod(GameHour);

    MetPlayerArmy = 0;
    for (int32_t a = FirstArmy; a <= ArmyCount; ++a)
        if (TGameArmy* army = FindArmy(a))
            army->EnteredThisFrame = 0;

    if (NextHourMark < GameClock) {
        // The mark moves to the full hour after the current minute: at 9:03 the clock reads
        // 5,430,000, 543 / 60 + 1 is 10, and the mark becomes 6,000,000. A step across several
        // hours still runs the work once.
        NextHourMark = (RoundDivHalfEven(GameClock, 10000) / 60 + 1) * 60 * 10000;
        HourlyWork();
        ApplyStrongholdPressure();
        // Index 0 holds the sample of 9 o'clock, index 23 that of 8 o'clock.
        if (const TGameArmy* player = FindArmy(PlayerArmy))
            HourlyGoldSamples[NonNegativeMod(GameHour - 9, 24)] = player->Gold;
        CalcArmyEconomy(PlayerArmy, -1);
    }
    if (GameClock >= NextDayMark) {
        SetScheduleMarks();
        RestockBuildings(false);
        DailyWork(true);
        DayBattleCount = 0;
        return true;
    }
    return false;
}

void HourlyWork()
{
    // Not wrapped at 24, so a healing interval of 5 hours keeps its rhythm over midnight.
    const int64_t hourCount = RoundDivHalfEven(GameClock, 10000) / 60;
    for (int32_t a = FirstArmy; a <= ArmyCount + GarrisonCount; ++a) {
        TGameArmy* army = FindArmy(a);
        if (army == nullptr || army->Active == 0)
            continue;
        TArmyUnits& units = ArmyUnits[static_cast<size_t>(a)];
        for (int32_t q = 1; q <= UsedSlots(*army); ++q) {
            TPersonage& p = units[q];
            AI_SeedRandom(GameHour, a, q);
            if (p.UnitType == 0)
                continue;
            HealOverTime(p, hourCount);
            if (a != PlayerArmy)
                GainHourlyExperience(a, q, p);
        }
    }
}

void ApplyStrongholdPressure()
{
    const int32_t last = LastWorldBuilding();
    for (int32_t t = 1; t <= last; ++t) {
        if (static_cast<size_t>(t) >= BuildingNeighbours.size() || BuildingNeighbours[static_cast<size_t>(t)].empty())
            continue;
        TGameBuilding& target = GameBuildings[static_cast<size_t>(t)];
        // Ticks divided by minutes: the result is in ten-thousandths of a day. Strength 100 at
        // distance 10 presses with 100 * 30000 / 60 = 50000 after 3 days, which is too little, and
        // with 66667 after 4, which takes the building.
        const int64_t days = RoundDivHalfEven(GameClock - target.CaptureClock, MinutesPerDay);
        int64_t strongest = 0;
        int32_t winner = 0;
        bool covered = false;
        for (int32_t s : BuildingNeighbours[static_cast<size_t>(t)]) {
            if (!IsWorldBuilding(s))
                continue;
            const TGameBuilding& source = GameBuildings[static_cast<size_t>(s)];
            if (source.OwnerArmy < 0)
                continue;
            const int32_t relation = GetRelation(source.OwnerArmy, -t, false);
            if (relation < 0) {
                const TGameArmy* garrison = FindArmy(GetGarrisonArmyIndex(s));
                const int64_t strength = garrison ? garrison->Strength : 0;
                const int64_t pressure =
                    RoundDivHalfEven(strength * days, GetCellDistance(BuildingCell(t), BuildingCell(s)) + 50);
                if (pressure > 0 && pressure > strongest) {
                    strongest = pressure;
                    winner = s;
                }
            } else if (relation > 0 &&
                       (source.OwnerArmy == target.OwnerArmy || source.OwnerGroup == target.OwnerGroup)) {
                // One friendly neighbour of the same owner or group blocks the capture, however
                // weak its garrison.
                covered = true;
            }
        }
        if (!covered && strongest > CapturePressure) {
            CaptureBuilding(GameBuildings[static_cast<size_t>(winner)].OwnerArmy, t, winner);
            target.CapturedFrom = ClampToInt16(winner);
        }
    }
}

TGameDate GameDateOfMinutes(int64_t minutes)
{
    // The upper bound keeps the year within 32 bits. Minute 561661 is one year of 518400, one
    // month of 43200 and 61 minutes: 01.02.1001 01:01.
    minutes = std::clamp<int64_t>(minutes, 0, (int64_t{INT32_MAX} - 1000) * 518400);
    TGameDate date;
    date.Year = static_cast<int32_t>(minutes / 518400 + 1000);
    date.Month = static_cast<int32_t>((minutes % 518400) / 43200 + 1);
    date.Day = static_cast<int32_t>((minutes % 43200) / MinutesPerDay + 1);
    date.Hour = static_cast<int32_t>((minutes % MinutesPerDay) / 60);
    date.Minute = static_cast<int32_t>(minutes % 60);
    return date;
}

int64_t GameMinutesOf(int64_t clock, int32_t startDate)
{
    const int64_t minutes = static_cast<int64_t>(std::nearbyint(static_cast<double>(clock) / 10000.0));
    // A start date before the epoch still names the day it falls in.
    const int64_t startDay = startDate / MinutesPerDay - (startDate % MinutesPerDay < 0 ? 1 : 0);
    return minutes + startDay * MinutesPerDay;
}

std::string FormatGameDate(int64_t clock)
{
    const int64_t start = MapStory.StartDate;
    // The clock is cut to whole minutes here, while GameMinutesOf rounds: 15000 ticks count as 1
    // minute here and as 2 there.
    const int64_t minutes = (start / MinutesPerDay) * MinutesPerDay + (clock != 0 ? clock : GameClock) / 10000;
    const TGameDate date = GameDateOfMinutes(minutes);
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", date.Day, date.Month, date.Year, date.Hour,
                  date.Minute);
    return text;
}
