/*
 * Prepares a request, supervises its redirects and translates the finished reply into a message.
 * followRedirects has to be attached before the reply's first redirect arrives, since the
 * request's policy makes Qt wait for an explicit permission. A refusal is remembered as a property
 * on the reply, where failure() finds it later.
 */
#include "store/update_request.h"

#include <QNetworkReply>
#include <QSslConfiguration>

#include "store/update_url.h"

namespace UpdateRequest {

namespace {

// Set on a reply whose redirect was refused, so that its end is not taken for a time-out.
constexpr const char* refusedRedirect = "fennimarRefusedRedirect";

}  // namespace

QNetworkRequest make(const QUrl& url, const QString& currentVersion, std::chrono::milliseconds transferTimeout,
                     const QList<QSslCertificate>& extraAuthorities) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("FennimarVoice/") + currentVersion + QStringLiteral(" (Linux)"));
    request.setTransferTimeout(int(transferTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    if (!extraAuthorities.isEmpty()) {
        // Starts from the default configuration, so the extra authorities add to the system's
        // instead of replacing them.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraAuthorities);
        request.setSslConfiguration(tls);
    }
    return request;
}

void followRedirects(QNetworkReply& reply) {
    // With the reply as context the connection ends with it, so the captured reference does not
    // outlive it.
    QObject::connect(&reply, &QNetworkReply::redirected, &reply, [&reply](const QUrl& target) {
        const bool lessSafe = reply.url().scheme() == QStringLiteral("https") && target.scheme() != QStringLiteral("https");
        if (UpdateUrl::allowed(target) && !lessSafe) {
            emit reply.redirectAllowed();
            return;
        }
        // The mark has to be set before abort, which itself emits finished and may so lead
        // straight to failure().
        reply.setProperty(refusedRedirect, target);
        reply.abort();
    });
}

std::optional<QString> failure(const QNetworkReply& reply) {
    // Comes first, because an aborted reply also carries the cancelled error that is read as a
    // time-out below.
    const QVariant refused = reply.property(refusedRedirect);
    if (refused.isValid()) {
        return QStringLiteral("Refused a redirect to ") + refused.toUrl().toDisplayString();
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before Qt's own error, so a 404 shows its number and not Qt's wording.
    if (status.isValid() && status.toInt() != 200) return QStringLiteral("Server returned HTTP %1").arg(status.toInt());
    // Qt ends a stalled transfer as if it had been cancelled.
    if (reply.error() == QNetworkReply::OperationCanceledError) return QStringLiteral("The request timed out.");
    // Catches a connection that breaks after a 200 has already arrived.
    if (reply.error() != QNetworkReply::NoError) return reply.errorString();
    if (!status.isValid()) return QStringLiteral("Server returned HTTP -1");
    return std::nullopt;
}

}  // namespace UpdateRequest
