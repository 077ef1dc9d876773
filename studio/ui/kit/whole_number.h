// Numbers shown as whole numbers (percentages, counts) pass here: each caller names the rounding its view asks for,
// and a value that is not finite, which no view can show, counts as 0.
#pragma once

#include <QtGlobal>

enum class Rounding {
    toNearest,   // halves away from zero
    towardZero,  // the fraction cut off
    down,
    up,
};

// Values beyond the range of qint64 end at its limits.
qint64 wholeNumber(double value, Rounding rounding);
