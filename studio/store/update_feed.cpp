/*
 * Turns a feed reply into a release by passing it through JSON syntax, the top-level object, the
 * release's fields and the version's characters, in that order. The refusals made here are all
 * JsonDecodingError.
 */
#include "store/update_feed.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>

#include "model/json_codec.h"

namespace UpdateFeed {

AppUpdateInfo decode(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw JsonDecodingError(("The update feed is not valid JSON: " + error.errorString()).toStdString());
    }
    if (!document.isObject()) throw JsonDecodingError("The update feed is not a JSON object.");
    AppUpdateInfo info = AppUpdateInfo::fromJson(document.object());
    // The version becomes part of a file name, which the clean-up must be able to match.
    const auto printable = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7e; };
    // A slash passes and becomes an underscore in archiveName; a tab or an accented letter is
    // refused.
    if (!std::all_of(info.version.cbegin(), info.version.cend(), printable)) {
        throw JsonDecodingError(
            "The update feed is malformed: its version holds characters other than printable ASCII.");
    }
    return info;
}

}  // namespace UpdateFeed
