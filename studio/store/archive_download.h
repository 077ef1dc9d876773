// One release archive streamed from the network into a private ".part" file, never held in memory.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

#include "model/unique_fd.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

class ArchiveDownload : public QObject {
    Q_OBJECT

public:
    // Starts at once. The body must have status 200 and at most limit bytes, and end within the deadline. The part
    // file (0600) is created, replacing an earlier one, when the first bytes of a good response arrive.
    ArchiveDownload(QNetworkAccessManager& network, const QNetworkRequest& request, QString partFile, qint64 limit,
                    std::chrono::milliseconds deadline, QObject* parent = nullptr);
    // A transfer still running is abandoned without a signal and its part file removed.
    ~ArchiveDownload() override;

    const QString& partFile() const { return partFile_; }

signals:
    // Byte counts as the transfer reports them; expected is negative when the server does not say.
    void progressed(qint64 bytesWritten, qint64 bytesExpected);
    // The body lies complete in the part file; or failure holds the text to show, and the part file is gone.
    void finished(const std::optional<QString>& failure);

private:
    void received();
    // False after a failure.
    bool write(const QByteArray& chunk);
    void ended();
    void fail(const QString& text);
    void stop();
    // Opens the part file on first use; false after a failure.
    bool ensureOpen();

    QPointer<QNetworkReply> reply_;
    QString partFile_;
    qint64 limit_;
    qint64 written_ = 0;
    UniqueFd file_;
    QTimer deadline_;
};
