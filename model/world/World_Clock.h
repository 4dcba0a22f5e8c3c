// The game clock: each map frame advances it by the elapsed game minutes
// (x 10000); every full hour runs the hourly work (healing, experience of
// computer forces, the player's gold sample, the pressure of strongholds on
// their neighbours) and every 09:00 the daily work and the restocking.
#pragma once

#include <cstdint>
#include <string>

// Steps longer than this (15 minutes) after the first are taken as the
// previous step: a stalled frame does not jump the world ahead.
constexpr int64_t MaxClockStep = 150000;

// Advances GameClock by step, writing back the step taken; true when the
// daily work ran.
bool AdvanceGameClock(int64_t& step);
// The time-of-day class 0..7 of an hour: 0 for 6-8, 1 for 9-11 ... 5 for
// 21-23, 6 for 0-2, 7 for 3-5; 5..7 are night.
uint8_t GetDayPeriod(int32_t hour);
void HourlyWork();
// Strongholds whose garrisons press on a hostile neighbour long enough take it.
void ApplyStrongholdPressure();
// A count of game minutes from the epoch as the game's calendar names it:
// 360-day years of twelve 30-day months from the year 1000 (months and days
// from 1). Minutes before the epoch count as the epoch.
struct TGameDate {
    int32_t Year = 1000, Month = 1, Day = 1, Hour = 0, Minute = 0;
};
TGameDate GameDateOfMinutes(int64_t minutes);
// The moment a game clock (minutes x 10000 from the start day's midnight)
// stands at, in whole game minutes from day 0 with the start date's day
// counted in: the clock to the nearest minute (halves to even), as the map
// shows it and the save list names it.
int64_t GameMinutesOf(int64_t clock, int32_t startDate);
// "dd.mm.yyyy hh:mm" of a clock value (0: the current clock), in 360-day
// years of 30-day months from the year 1000.
std::string FormatGameDate(int64_t clock);
