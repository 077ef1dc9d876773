// The one rule for every location the update checker fetches from or hands to the browser: https, or plain http
// on the loopback interface, where the tests serve their feeds.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace UpdateUrl {

bool allowed(const QUrl& url);
// The location text forms, when it forms a valid one that the rule allows.
std::optional<QUrl> parse(const QString& text);
// $FENNIMAR_UPDATE_URL when it passes the rule, else the built-in feed; the variable is read on every call.
QUrl feed();
// The build's https feed, ending in /update.json.
const QUrl& builtInFeed();

}  // namespace UpdateUrl
