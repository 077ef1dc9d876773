/*
 * Tables the conversion's outcomes: the rounding modes on both signs, NaN and the infinities, and
 * values beyond the 64-bit range.
 */
#include "ui/kit/whole_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(WholeNumberTest, RoundsAsAskedAndShowsNonFiniteValuesAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    struct Case {
        double value;
        Rounding rounding;
        qint64 expected;
    };
    const Case cases[] = {
        {0.456 * 100, Rounding::towardZero, 45}, {99.999, Rounding::towardZero, 99}, {-0.5, Rounding::towardZero, 0},
        {2.5, Rounding::toNearest, 3},           {-2.5, Rounding::toNearest, -3},    {2.49, Rounding::toNearest, 2},
        {1.2, Rounding::up, 2},                  {-1.2, Rounding::down, -2},         {nan * 100, Rounding::towardZero, 0},
        {nan, Rounding::toNearest, 0},           {inf, Rounding::up, 0},             {-inf, Rounding::down, 0},
        {1e30, Rounding::toNearest, max},        {-1e30, Rounding::toNearest, min},  {9.2e18, Rounding::down, 9200000000000000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wholeNumber(c.value, c.rounding), c.expected) << c.value << " rounding " << int(c.rounding);
    }
}

}  // namespace
