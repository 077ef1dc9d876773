// Durations in seconds as short texts for the views.
#pragma once

#include <QString>

// "45 s", or "1 min 5 s" from a minute on; rounded to whole seconds, negatives as 0.
QString shortDuration(double seconds);
// "m:ss" with uncapped minutes, the fraction dropped; negative and non-finite values give "0:00".
QString durationLabel(double seconds);
