#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/FixedPoint.h"

namespace {

constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();

} // namespace

// Halves go to the even neighbour on both sides of 0; values beyond what the
// rules keep saturate, NaN gives 0; large values keep every unit (a long
// double holds 64 bits of mantissa, more than a double).
TEST(FixedPointTest, RoundHalfEvenRowsOfValues)
{
    const struct {
        const char* Name;
        long double Value;
        int64_t Expected;
    } rows[] = {
        {"0.5 to 0", 0.5L, 0},
        {"1.5 to 2", 1.5L, 2},
        {"2.5 to 2", 2.5L, 2},
        {"-0.5 to 0", -0.5L, 0},
        {"-1.5 to -2", -1.5L, -2},
        {"-2.5 to -2", -2.5L, -2},
        {"just above a half", 2.5000001L, 3},
        {"just below a half", -2.4999999L, -2},
        {"2^61 + 1/2 to even", 2305843009213693952.5L, 2305843009213693952},
        {"2^61 + 3/2 to even", 2305843009213693953.5L, 2305843009213693954},
        {"below the limit", -9.19e18L, -9190000000000000000},
        {"at the upper limit", 9.2e18L, Max64},
        {"far above", 1e30L, Max64},
        {"at the lower limit", -9.2e18L, Min64},
        {"infinity", -INFINITY, Min64},
        {"not a number", NAN, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RoundHalfEven(row.Value), row.Expected) << row.Name;
}
