#include "store/update_feed.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "model/json_codec.h"

namespace UpdateFeed {

AppUpdateInfo decode(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw JsonDecodingError(("The update feed is not valid JSON: " + error.errorString()).toStdString());
    }
    if (!document.isObject()) throw JsonDecodingError("The update feed is not a JSON object.");
    return AppUpdateInfo::fromJson(document.object());
}

}  // namespace UpdateFeed
