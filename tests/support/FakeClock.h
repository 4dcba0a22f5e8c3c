// A clock that only the test moves, for the game's time sources
// (GameTimeSource and the like): install FakeClock, set FakeClockMs in the
// fixture's SetUp and move it by hand.
#pragma once

#include <cstdint>

inline int32_t FakeClockMs = 0;

inline int32_t FakeClock(bool)
{
    return FakeClockMs;
}
