/*
 * Converts update details to and from JSON, leaving unset optional fields out, and formats the
 * download size for display.
 */
#include "store/app_update_info.h"

#include "model/json_codec.h"

QString AppUpdateInfo::displaySize() const {
    // A missing, zero or negative size shows this fixed text instead of a computed figure.
    if (!dmgSize || *dmgSize <= 0) return QStringLiteral("2.9 GB");
    // Divides by 2^30 bytes, so 1610612736 shows as "1.50 GB"; converting to double first keeps
    // the fraction.
    return QString::asprintf("%.2f GB", double(*dmgSize) / double(1 << 30));
}

QJsonObject AppUpdateInfo::toJson() const {
    JsonWriter w;
    w.string("version", version).integer("build", build);
    if (releaseDate) w.string("releaseDate", *releaseDate);
    if (title) w.string("title", *title);
    if (notes) w.string("notes", *notes);
    if (notesBurmese) w.string("notesBurmese", *notesBurmese);
    w.string("dmgUrl", dmgUrl);
    if (dmgSize) w.integer("dmgSize", *dmgSize);
    if (sha256) w.string("sha256", *sha256);
    if (minOS) w.string("minOS", *minOS);
    // An explicit false is written too, so it stays distinct from an absent flag after reading
    // back.
    if (mandatory) w.flag("mandatory", *mandatory);
    return w.object();
}

AppUpdateInfo AppUpdateInfo::fromJson(const QJsonObject& object) {
    const JsonReader r(object);
    return AppUpdateInfo{
        .version = r.string("version"),
        .build = r.integer("build"),
        .releaseDate = r.optionalString("releaseDate"),
        .title = r.optionalString("title"),
        .notes = r.optionalString("notes"),
        .notesBurmese = r.optionalString("notesBurmese"),
        .dmgUrl = r.string("dmgUrl"),
        .dmgSize = r.optionalInteger("dmgSize"),
        .sha256 = r.optionalString("sha256"),
        .minOS = r.optionalString("minOS"),
        .mandatory = r.optionalFlag("mandatory"),
    };
}
