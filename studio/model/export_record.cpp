/*
 * Converts an export record to JSON and back. Both directions spell the same keys, so a renamed
 * key must change in both.
 */
#include "model/export_record.h"

#include "model/json_codec.h"

QJsonObject ExportRecord::toJson() const {
    JsonWriter w;
    w.uuid("id", id).date("created", created).string("name", name).string("format", format).string("path", path);
    w.integer("segments", segments);
    // An absent path leaves its key out instead of writing null.
    if (srtPath) w.string("srtPath", *srtPath);
    if (vttPath) w.string("vttPath", *vttPath);
    if (videoPath) w.string("videoPath", *videoPath);
    return w.object();
}

ExportRecord ExportRecord::fromJson(const QJsonObject& object) {
    const JsonReader r(object);
    // The struct's defaults do not fill gaps: a missing id, date or segment count throws, and only
    // the last three paths may be absent.
    return ExportRecord{
        .id = r.uuid("id"),
        .created = r.date("created"),
        .name = r.string("name"),
        .format = r.string("format"),
        .path = r.string("path"),
        .segments = r.integer("segments"),
        .srtPath = r.optionalString("srtPath"),
        .vttPath = r.optionalString("vttPath"),
        .videoPath = r.optionalString("videoPath"),
    };
}
