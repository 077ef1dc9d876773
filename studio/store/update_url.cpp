/*
 * Decides which addresses the updater may use and picks the feed's address by the same rule.
 */
#include "store/update_url.h"

#include <QtGlobal>

namespace UpdateUrl {

bool allowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QStringLiteral("https")) return true;
    const QString host = url.host();
    return url.scheme() == QStringLiteral("http") &&
           (host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") || host == QStringLiteral("localhost"));
}

std::optional<QUrl> parse(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return allowed(url) ? std::optional(url) : std::nullopt;
}

// An unset variable reads as empty text, which has no host and therefore gives the built-in feed.
QUrl feed() { return parse(qEnvironmentVariable("FENNIMAR_UPDATE_URL")).value_or(builtInFeed()); }

const QUrl& builtInFeed() {
    static const QUrl url(QStringLiteral(FENNIMAR_UPDATE_FEED_URL));
    return url;
}

}  // namespace UpdateUrl
