// An HTTP/1.1 server on 127.0.0.1 for feeds and archives: each path answers as the test sets it, one request per
// connection. Plain, or TLS when given a QSslServer.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <memory>
#include <utility>
#include <vector>

class LoopbackServer : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray body{};
        QList<std::pair<QByteArray, QByteArray>> headers{};
        // Without a Content-Length the body ends with the connection.
        bool contentLength = true;
        // The body goes out in this many pieces, this far apart. Qt reports progress at most every 100 ms.
        int pieces = 1;
        int pieceDelayMs = 20;
        // Keeps the connection open after the first piece until release().
        bool hold = false;
    };

    struct Request {
        QByteArray path{};
        QByteArray userAgent{};
    };

    explicit LoopbackServer(std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>());

    void serve(const QByteArray& path, Response response);
    QUrl url(const QByteArray& path) const;
    // Sends the rest of every held body and closes its connection.
    void release();

    std::vector<Request> requests;

private:
    void accept();
    void answer(QTcpSocket* socket, QByteArray& received);
    void send(QPointer<QTcpSocket> socket, QByteArray body, int piecesLeft, const Response& response);

    std::unique_ptr<QTcpServer> server_;
    QMap<QByteArray, Response> responses_;
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> held_;
    QByteArray scheme_;
};
