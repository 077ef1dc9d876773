/*
 * Turns a job into a flat JSON object and back, and derives the path of its log. Both directions
 * spell out the same keys by hand, so a field added or renamed in one must be changed in the
 * other. Optional fields are written only when set, which keeps "not chosen" distinct from a
 * chosen value after a reload. The effective values are not stored; they are worked out again from
 * the loaded fields.
 */
#include "model/voice_job.h"

#include "model/json_codec.h"

// Derived from the id on each call, so the path is not among the JSON fields.
QString VoiceJob::log() const { return QStringLiteral("Jobs/%1/engine.log").arg(JsonForm::uuidString(id)); }

QJsonObject VoiceJob::toJson() const {
    JsonWriter w;
    w.uuid("id", id).uuid("projectID", projectID).uuid("segmentID", segmentID);
    w.string("projectName", projectName).string("segmentName", segmentName);
    w.string("text", text).string("delivery", delivery);
    if (voiceID) w.uuid("voiceID", *voiceID);
    if (reference) w.string("reference", *reference);
    w.string("transcript", transcript).string("quality", QualityInfo::rawValue(quality)).flag("cpu", cpu);
    // Written even when cpu is false, and gpuLayers even when cpu is true: the file records the
    // settings themselves, not their effect.
    if (cpuThreads) w.integer("cpuThreads", *cpuThreads);
    if (gpuLayers) w.integer("gpuLayers", *gpuLayers);
    w.string("status", JobStatusInfo::rawValue(status)).date("created", created).string("message", message);
    w.integer("completedParts", completedParts).integer("totalParts", totalParts);
    if (output) w.string("output", *output);
    if (startedAt) w.date("startedAt", *startedAt);
    if (finishedAt) w.date("finishedAt", *finishedAt);
    if (speed) w.number("speed", *speed);
    if (pitch) w.number("pitch", *pitch);
    if (lufsTarget) w.number("lufsTarget", *lufsTarget);
    // Tests presence, not the value: a stored false has to be written, because an absent flag
    // counts as true in isNormalizeAudioEnabled.
    if (normalizeAudio) w.flag("normalizeAudio", *normalizeAudio);
    if (sourceText) w.string("sourceText", *sourceText);
    return w.object();
}

VoiceJob VoiceJob::fromJson(const QJsonObject& object) {
    const JsonReader r(object);
    // Designated initialisers must follow the order of the members in the struct, so a new field
    // goes in the same place in both.
    return VoiceJob{
        .id = r.uuid("id"),
        .projectID = r.uuid("projectID"),
        .segmentID = r.uuid("segmentID"),
        .projectName = r.string("projectName"),
        .segmentName = r.string("segmentName"),
        .text = r.string("text"),
        .delivery = r.string("delivery"),
        .voiceID = r.optionalUuid("voiceID"),
        .reference = r.optionalString("reference"),
        .transcript = r.string("transcript"),
        .quality = r.enumeration<Quality>("quality", QualityInfo::fromRawValue),
        .cpu = r.flag("cpu"),
        .cpuThreads = r.optionalInteger("cpuThreads"),
        .gpuLayers = r.optionalInteger("gpuLayers"),
        .status = r.enumeration<JobStatus>("status", JobStatusInfo::fromRawValue),
        .created = r.date("created"),
        .message = r.string("message"),
        .completedParts = r.integer("completedParts"),
        .totalParts = r.integer("totalParts"),
        .output = r.optionalString("output"),
        .startedAt = r.optionalDate("startedAt"),
        .finishedAt = r.optionalDate("finishedAt"),
        .speed = r.optionalNumber("speed"),
        .pitch = r.optionalNumber("pitch"),
        .lufsTarget = r.optionalNumber("lufsTarget"),
        .normalizeAudio = r.optionalFlag("normalizeAudio"),
        .sourceText = r.optionalString("sourceText"),
    };
}
