/*
 * Listens on the loopback address and answers each request with the response set for its path, or
 * with 404. accept() hooks up a socket, answer() collects bytes until the request's head is
 * complete and writes the response's head, and send() hands out the body piece by piece on timers.
 * It all runs on the event loop, so a test has to keep that running. A response is looked up when
 * its request arrives, so serve() has to come first.
 */
#include "loopback_server.h"

#include <QSslServer>
#include <QTimer>

// The scheme is read from server_, not from the parameter that was just moved from. This relies on
// server_ being declared before scheme_.
LoopbackServer::LoopbackServer(std::unique_ptr<QTcpServer> server)
    : server_(std::move(server)), scheme_(qobject_cast<QSslServer*>(server_.get()) ? "https" : "http") {
    // Without a port the system picks a free one, which url() reads back.
    server_->listen(QHostAddress::LocalHost);
    // A TLS connection is pending only once its handshake is done, which newConnection does not wait for.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &LoopbackServer::accept);
}

void LoopbackServer::serve(const QByteArray& path, Response response) { responses_[path] = std::move(response); }

QUrl LoopbackServer::url(const QByteArray& path) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(QString::fromLatin1(scheme_))
                    .arg(server_->serverPort())
                    .arg(QString::fromLatin1(path)));
}

// A socket whose client has left is null by now and is skipped. disconnectFromHost() closes only
// after the written bytes have gone out.
void LoopbackServer::release() {
    for (auto& [socket, rest] : held_) {
        if (!socket) continue;
        socket->write(rest);
        socket->disconnectFromHost();
    }
    held_.clear();
}

void LoopbackServer::accept() {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] { answer(socket, *received); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came in before readyRead was connected may cause no further signal, so they
        // are read at once.
        if (socket->bytesAvailable() > 0) answer(socket, *received);
    }
}

// A head may arrive over several reads; nothing is answered before its blank line. From "GET /feed
// HTTP/1.1" the second word, "/feed", becomes the path.
void LoopbackServer::answer(QTcpSocket* socket, QByteArray& received) {
    received += socket->readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = received.left(end).split('\n');
    Request request{lines.value(0).split(' ').value(1), {}};
    for (const QByteArray& line : lines) {
        // "user-agent:" is 11 characters long. Trimming also drops the carriage return left by
        // splitting at "\n".
        if (line.toLower().startsWith("user-agent:")) request.userAgent = line.mid(11).trimmed();
    }
    requests.push_back(request);
    received.clear();
    const Response response = responses_.value(request.path, Response{.status = 404});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\nConnection: close\r\n";
    if (response.contentLength) head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n");
    send(socket, response.body, std::max(response.pieces, 1), response);
}

void LoopbackServer::send(QPointer<QTcpSocket> socket, QByteArray body, int piecesLeft, const Response& response) {
    if (!socket) return;
    // The share is worked out anew from what is left, so no byte is lost to rounding: 10 bytes in
    // 3 pieces go out as 3, 3 and 4.
    const qsizetype size = body.size() / piecesLeft;
    socket->write(body.left(size));
    body.remove(0, size);
    // With a single piece the whole body is already out, and just the closing of the connection
    // waits for release().
    if (response.hold) {
        held_.push_back({socket, body});
        return;
    }
    if (piecesLeft == 1) {
        socket->disconnectFromHost();
        return;
    }
    // The lambda copies the response, since the reference would not last until the timer fires.
    QTimer::singleShot(response.pieceDelayMs, this, [this, socket, body, piecesLeft, response] { send(socket, body, piecesLeft - 1, response); });
}
