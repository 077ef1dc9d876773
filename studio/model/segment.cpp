/*
 * Finds a segment's chosen take, decides whether that take still matches the present settings, and
 * converts segments to and from JSON. isCurrent rebuilds the inputs a new job would use and
 * compares them with those recorded in the take, so an edit to the dictionary can outdate a take
 * as well. The two JSON methods must agree on key names.
 */
#include "model/segment.h"

#include <cmath>
#include <iterator>

#include "model/json_records.h"
#include "model/pronunciation_rule.h"
#include "model/text_util.h"
#include "model/voice_project.h"

namespace {

// Strictly under 0.01: 1.0 and 1.005 match, 1.0 and 1.02 do not; a not-a-number value matches
// nothing.
bool nearlyEqual(double a, double b) { return std::fabs(a - b) < 0.01; }

}  // namespace

std::optional<AudioTake> Segment::selectedTake() const {
    if (!selectedTakeID) return std::nullopt;
    for (const AudioTake& take : takes) {
        if (take.id == *selectedTakeID) return take;
    }
    return std::nullopt;
}

bool Segment::isCurrent(const VoiceProject& project, const std::vector<PronunciationRule>& dictionary) const {
    const std::optional<AudioTake> take = selectedTake();
    if (!take) return false;
    const QString queuedText = PronunciationRule::apply(dictionary, TextUtil::nfc(text));
    if (!TextUtil::canonicallyEqual(take->text, queuedText)) return false;
    if (take->voiceID != project.voiceID) return false;
    if (!TextUtil::canonicallyEqual(take->delivery, project.delivery)) return false;
    const double queuedSpeed = speed ? *speed : project.effectiveSpeed();
    const double queuedPitch = pitch ? *pitch : project.effectivePitch();
    // A take without a recorded speed or pitch counts as 1.0 and 0.0.
    return nearlyEqual(take->speed.value_or(1.0), queuedSpeed) && nearlyEqual(take->pitch.value_or(0.0), queuedPitch);
}

QJsonObject Segment::toJson() const {
    JsonWriter w;
    w.uuid("id", id).string("name", name).string("text", text).value("takes", recordsToJson(takes));
    // Unset optionals write no key, which keeps "not set" apart from 1.0 or 0.0.
    if (selectedTakeID) w.uuid("selectedTakeID", *selectedTakeID);
    if (speed) w.number("speed", *speed);
    if (pitch) w.number("pitch", *pitch);
    return w.object();
}

Segment Segment::fromJson(const QJsonObject& object) {
    const JsonReader r(object);
    std::vector<AudioTake> takes = recordsFromJson<AudioTake>(r.array("takes"));
    // The move iterators hand the takes to the QList without copying each one.
    return Segment{
        .id = r.uuid("id"),
        .name = r.string("name"),
        .text = r.string("text"),
        .takes = QList<AudioTake>(std::make_move_iterator(takes.begin()), std::make_move_iterator(takes.end())),
        .selectedTakeID = r.optionalUuid("selectedTakeID"),
        .speed = r.optionalNumber("speed"),
        .pitch = r.optionalNumber("pitch"),
    };
}
