/*
 * Runs one table of operand pairs through four helpers, checking that each operand is rounded and
 * clamped to the result's width before the comparison, so 16-bit and 32-bit answers can differ.
 */
#include "layout/Utils_MinMax.h"

#include <gtest/gtest.h>

#include <limits>

using namespace cvls;

namespace {

struct MinMaxCase
{
    double a, b;
    // Rows list maximum before minimum, 16-bit before 32-bit: 40000 and 1 expect 32767, 1, 40000,
    // 1.
    int16_t maxInt, minInt;
    int32_t maxLong, minLong;
};

TEST(UtilsMinMax, RoundsToWidthThenPicks)
{
    const double big = 1e12;
    // NaN is expected to count as 0, so against 5 the maximum is 5 and the minimum 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const MinMaxCase cases[] = {
        {1, 2, 2, 1, 2, 1},
        {2, 1, 2, 1, 2, 1},
        {-5, 3, 3, -5, 3, -5},
        {7, 7, 7, 7, 7, 7},
        // Halves go to the even neighbour before comparing.
        {2.5, 2, 2, 2, 2, 2},
        {3.5, 3, 4, 3, 4, 3},
        {-2.5, -2, -2, -2, -2, -2},
        {0.4, 0, 0, 0, 0, 0},
        {1800, 1799.6, 1800, 1800, 1800, 1800},
        // 16 bits saturate where 32 bits do not.
        {40000, 1, 32767, 1, 40000, 1},
        {-40000, 1, 1, -32768, 1, -40000},
        {big, -big, 32767, -32768, 2147483647, -2147483647 - 1},
        {2147483647.5, 0, 32767, 0, 2147483647, 0},
        {nan, 5, 5, 0, 5, 0},
    };
    for (const auto &c : cases) {
        // Names the failing row, since all rows share the same four checks.
        SCOPED_TRACE(testing::Message() << "a=" << c.a << " b=" << c.b);
        EXPECT_EQ(MaxInt(c.a, c.b), c.maxInt);
        EXPECT_EQ(MinInt(c.a, c.b), c.minInt);
        EXPECT_EQ(MaxLong(c.a, c.b), c.maxLong);
        EXPECT_EQ(MinLong(c.a, c.b), c.minLong);
    }
}

} // namespace
