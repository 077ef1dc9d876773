/*
 * Converts a take to a JSON object and back, using the same key names in both directions so that a
 * saved take can be rebuilt. Optional fields are left out when unset.
 */
#include "model/audio_take.h"

#include "model/json_codec.h"

QJsonObject AudioTake::toJson() const {
    JsonWriter w;
    w.uuid("id", id).date("created", created).string("path", path).number("duration", duration).string("text", text);
    if (voiceID) w.uuid("voiceID", *voiceID);
    w.string("delivery", delivery).string("quality", QualityInfo::rawValue(quality));
    if (generationSeconds) w.number("generationSeconds", *generationSeconds);
    // Tests whether a value is present, not whether it is true: a take marked false still writes
    // "favorite": false, and only an unset one omits the key.
    if (favorite) w.flag("favorite", *favorite);
    if (speed) w.number("speed", *speed);
    if (pitch) w.number("pitch", *pitch);
    if (sourceText) w.string("sourceText", *sourceText);
    return w.object();
}

AudioTake AudioTake::fromJson(const QJsonObject& object) {
    const JsonReader r(object);
    // The initialisers must follow the order in which the struct declares its fields.
    return AudioTake{
        .id = r.uuid("id"),
        .created = r.date("created"),
        .path = r.string("path"),
        .duration = r.number("duration"),
        .text = r.string("text"),
        .voiceID = r.optionalUuid("voiceID"),
        .delivery = r.string("delivery"),
        .quality = r.enumeration<Quality>("quality", QualityInfo::fromRawValue),
        .generationSeconds = r.optionalNumber("generationSeconds"),
        .favorite = r.optionalFlag("favorite"),
        .speed = r.optionalNumber("speed"),
        .pitch = r.optionalNumber("pitch"),
        .sourceText = r.optionalString("sourceText"),
    };
}
