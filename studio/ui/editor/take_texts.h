// How a take is named in the takes list and the playback bar's menu. The texts are fixed English; the time of day
// follows the locale's short format.
#pragma once

#include <QString>

struct AudioTake;

namespace TakeTexts {

// position counts from 1 at the oldest take. "Take 2 · 0:07"
QString title(const AudioTake& take, int position);
// "Balanced · 2:30 PM"
QString detail(const AudioTake& take);
// "Take 2 · 0:07 · Balanced (2:30 PM)"
QString menuItem(const AudioTake& take, int position);

}  // namespace TakeTexts
