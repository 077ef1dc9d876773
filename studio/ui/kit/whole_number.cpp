/*
 * Rounds a double as asked and converts it to a 64-bit integer, with values beyond the range held
 * at its ends.
 */
#include "ui/kit/whole_number.h"

#include <cmath>
#include <limits>

namespace {

double rounded(double value, Rounding rounding) {
    switch (rounding) {
        case Rounding::toNearest: return std::round(value);
        case Rounding::towardZero: return std::trunc(value);
        case Rounding::down: return std::floor(value);
        case Rounding::up: return std::ceil(value);
    }
    return value;
}

}  // namespace

qint64 wholeNumber(double value, Rounding rounding) {
    // Comes first because NaN fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (!std::isfinite(value)) return 0;
    const double r = rounded(value, rounding);
    // 2^63 exactly; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    // The comparisons differ because 2^63 itself does not fit while -2^63 does.
    if (r >= limit) return std::numeric_limits<qint64>::max();
    if (r < -limit) return std::numeric_limits<qint64>::min();
    return qint64(r);
}
