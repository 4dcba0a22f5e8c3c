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

// A double rounds as the long double path rounds it: halves to even, the
// same limits, NaN to 0, and values past where a double keeps fractions.
TEST(FixedPointTest, RoundHalfEvenDoubleGivesTheLongDoubleResult)
{
    const struct {
        const char* Name;
        double Value;
        int64_t Expected;
    } rows[] = {
        {"0.5 to 0", 0.5, 0},
        {"1.5 to 2", 1.5, 2},
        {"2.5 to 2", 2.5, 2},
        {"-0.5 to 0", -0.5, 0},
        {"-2.5 to -2", -2.5, -2},
        {"-3.5 to -4", -3.5, -4},
        {"just above a half", 2.5000001, 3},
        {"just below a half", 2.4999999, 2},
        {"2^52 - 1/2 to even", 4503599627370495.5, 4503599627370496},
        {"2^52 - 3/2 to even", 4503599627370494.5, 4503599627370494},
        {"a large whole", 9.0e18, 9000000000000000000},
        {"just below the limit", std::nextafter(9.2e18, 0.0), 9199999999999998976},
        {"at the upper limit", 9.2e18, Max64},
        {"at the lower limit", -9.2e18, Min64},
        {"just above the lower limit", std::nextafter(-9.2e18, 0.0), -9199999999999998976},
        {"infinity", INFINITY, Max64},
        {"minus infinity", -INFINITY, Min64},
        {"not a number", NAN, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RoundHalfEvenDouble(row.Value), row.Expected) << row.Name;
        EXPECT_EQ(RoundHalfEvenDouble(row.Value), RoundHalfEven(static_cast<long double>(row.Value))) << row.Name;
    }
}

// Quotients round to the nearest with halves to even whatever the signs, and
// give the same on both sides of the 64-bit range: terms within it, terms at
// its very ends, and products of two fixed-point values past it.
TEST(FixedPointTest, QuotientsRoundHalvesToEvenInAndBeyond64Bits)
{
    const struct {
        int64_t Num, Den, Expected;
    } quotients[] = {
        {7, 2, 4},
        {5, 2, 2},
        {-5, 2, -2},
        {-7, 2, -4},
        {5, -2, -2},
        {-5, -2, 2},
        {8, 3, 3},
        {7, 3, 2},
        {-8, 3, -3},
        {-1, 3, 0},
        {0, 5, 0},
        {1, 0, 0},
        {Max64, 1, Max64},
        {Max64, Max64, 1},
        {Max64, 2, 4611686018427387904},
        {-Max64, 2, -4611686018427387904},
        {Min64, 1, Min64},
        {Min64, 2, -4611686018427387904},
        {Min64, Max64, -1},
        {5, Min64, 0},
        // Just above and just below a half of the largest divisor: twice the
        // remainder would not fit in 64 bits.
        {4611686018427387904, Max64, 1},
        {4611686018427387903, Max64, 0},
        {-4611686018427387904, Max64, -1},
    };
    for (const auto& row : quotients)
        EXPECT_EQ(RoundDivHalfEven(row.Num, row.Den), row.Expected) << row.Num << " / " << row.Den;

    const struct {
        int64_t A, B, Expected;
    } products[] = {
        {4611686018427387905, 5000, 2305843009213693952},   // 2^62 + 1 halved: a half, to even
        {-4611686018427387905, 5000, -2305843009213693952},
        {4611686018427387907, 5000, 2305843009213693954},   // the next half goes up
        {3000000000000000000, 15001, 4500300000000000000},
        {Max64 / 2, 30000, Max64},                          // past the range: held
        {Max64 / 2, -30000, -Max64},
        {15000, 15000, 22500},
    };
    for (const auto& row : products)
        EXPECT_EQ((TFx::Raw(row.A) * TFx::Raw(row.B)).V, row.Expected) << row.A << " * " << row.B;
    EXPECT_EQ((TFx::Raw(Max64) / TFx::Raw(20000)).V, 4611686018427387904); // a half of the widened dividend
    EXPECT_EQ((TFx::Raw(7) / TFx::Raw(-20000)).V, -4);
}
