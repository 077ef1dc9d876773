/*
 * Writes a voice profile as a flat JSON object and reads it back under the same keys, with no
 * field treated as optional.
 */
#include "model/voice_profile.h"

#include "model/json_codec.h"

QJsonObject VoiceProfile::toJson() const {
    return JsonWriter()
        .uuid("id", id)
        .string("name", name)
        .date("created", created)
        .string("reference", reference)
        .number("duration", duration)
        .string("transcript", transcript)
        .flag("permissionConfirmed", permissionConfirmed)
        .date("permissionDate", permissionDate)
        .object();
}

VoiceProfile VoiceProfile::fromJson(const QJsonObject& object) {
    const JsonReader r(object);
    // All eight members are named, so the defaults for a fresh id and the current time do not
    // apply; a member left out here would silently take its default.
    return VoiceProfile{
        .id = r.uuid("id"),
        .name = r.string("name"),
        .created = r.date("created"),
        .reference = r.string("reference"),
        .duration = r.number("duration"),
        .transcript = r.string("transcript"),
        .permissionConfirmed = r.flag("permissionConfirmed"),
        .permissionDate = r.date("permissionDate"),
    };
}
