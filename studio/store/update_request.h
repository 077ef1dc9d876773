// The HTTP side shared by the feed check and the archive download: the request, the redirects it may follow and
// the failure a finished reply stands for.
#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkReply;

namespace UpdateRequest {

// A GET with the studio's User-Agent and a time-out for a stalled transfer. Certificates are checked against the
// system's authorities and the extra ones. Redirects wait for followRedirects().
QNetworkRequest make(const QUrl& url, const QString& currentVersion, std::chrono::milliseconds transferTimeout,
                     const QList<QSslCertificate>& extraAuthorities);
// Follows a redirect only when its target passes the URL rule and is no less safe (never https to http); any other
// ends the reply before a connection to the target is made.
void followRedirects(QNetworkReply& reply);
// Nothing for a complete response with status 200; else the text the failure shows.
std::optional<QString> failure(const QNetworkReply& reply);

}  // namespace UpdateRequest
