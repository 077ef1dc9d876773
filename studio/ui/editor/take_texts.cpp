/*
 * Builds the texts that name a take from its duration, quality and creation time. The menu entry
 * starts with the title, so a change to the title's form shows in both.
 */
#include "ui/editor/take_texts.h"

#include <QLocale>

#include "model/audio_take.h"
#include "model/duration_text.h"

namespace {

// The stamp becomes local time before its date is dropped, so midnight and zone shifts are already
// settled.
QString timeOfDay(const AudioTake& take) {
    return QLocale().toString(take.created.toLocalTime().time(), QLocale::ShortFormat);
}

}  // namespace

namespace TakeTexts {

QString title(const AudioTake& take, int position) {
    return QStringLiteral("Take %1 · %2").arg(position).arg(durationLabel(take.duration));
}

QString detail(const AudioTake& take) {
    return QualityInfo::rawValue(take.quality) + QStringLiteral(" · ") + timeOfDay(take);
}

QString menuItem(const AudioTake& take, int position) {
    return title(take, position) + QStringLiteral(" · ") + QualityInfo::rawValue(take.quality) + QStringLiteral(" (") +
           timeOfDay(take) + u')';
}

}  // namespace TakeTexts
