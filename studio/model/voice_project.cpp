/*
 * Saves a project with its segments nested as an array, and rebuilds it from the same keys.
 * Settings the user has not chosen are left out of the object and come back unset, so the
 * effective getters supply their defaults at the time of use rather than the file fixing them.
 */
#include "model/voice_project.h"

#include "model/json_records.h"

QJsonObject VoiceProject::toJson() const {
    JsonWriter w;
    w.uuid("id", id).string("name", name).date("modified", modified);
    if (voiceID) w.uuid("voiceID", *voiceID);
    w.string("quality", QualityInfo::rawValue(quality)).string("delivery", delivery).number("pause", pause);
    w.value("segments", recordsToJson(segments));
    if (speed) w.number("speed", *speed);
    if (pitch) w.number("pitch", *pitch);
    if (lufsTarget) w.number("lufsTarget", *lufsTarget);
    if (normalizeAudio) w.flag("normalizeAudio", *normalizeAudio);
    if (bgmPath) w.string("bgmPath", *bgmPath);
    // A volume of 0 is still a set value and is written; if it were dropped, the project would
    // reload with an effective volume of 0.2.
    if (bgmVolume) w.number("bgmVolume", *bgmVolume);
    if (bgmAutoDuck) w.flag("bgmAutoDuck", *bgmAutoDuck);
    if (trimSilence) w.flag("trimSilence", *trimSilence);
    return w.object();
}

VoiceProject VoiceProject::fromJson(const QJsonObject& object) {
    const JsonReader r(object);
    // The segments read from the array replace the single blank segment that a new project starts
    // with.
    return VoiceProject{
        .id = r.uuid("id"),
        .name = r.string("name"),
        .modified = r.date("modified"),
        .voiceID = r.optionalUuid("voiceID"),
        .quality = r.enumeration<Quality>("quality", QualityInfo::fromRawValue),
        .delivery = r.string("delivery"),
        .pause = r.number("pause"),
        .segments = recordsFromJson<Segment>(r.array("segments")),
        .speed = r.optionalNumber("speed"),
        .pitch = r.optionalNumber("pitch"),
        .lufsTarget = r.optionalNumber("lufsTarget"),
        .normalizeAudio = r.optionalFlag("normalizeAudio"),
        .bgmPath = r.optionalString("bgmPath"),
        .bgmVolume = r.optionalNumber("bgmVolume"),
        .bgmAutoDuck = r.optionalFlag("bgmAutoDuck"),
        .trimSilence = r.optionalFlag("trimSilence"),
    };
}
