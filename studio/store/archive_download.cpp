/*
 * Moves a response body into the part file piece by piece while enforcing a status, a size and a
 * time limit. received() handles arriving data, ended() handles the end of the reply, and each
 * failure goes through fail(). Both outcomes call stop() before emitting finished, so that signal
 * comes at most once. A null reply_ marks a transfer that is over, and code that has just called
 * something that can fail must return or test it before using the reply again.
 */
#include "store/archive_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "model/private_files.h"
#include "store/failure.h"
#include "store/update_request.h"

namespace {

QString saveFailure(const QString& description) { return QStringLiteral("Failed to save update: ") + description; }

}  // namespace

ArchiveDownload::ArchiveDownload(QNetworkAccessManager& network, const QNetworkRequest& request, QString partFile,
                                 qint64 limit, std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent), reply_(network.get(request)), partFile_(std::move(partFile)), limit_(limit) {
    UpdateRequest::followRedirects(*reply_);
    connect(reply_, &QNetworkReply::readyRead, this, &ArchiveDownload::received);
    connect(reply_, &QNetworkReply::downloadProgress, this, &ArchiveDownload::progressed);
    connect(reply_, &QNetworkReply::finished, this, &ArchiveDownload::ended);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { fail(QStringLiteral("The request timed out.")); });
    // Runs from construction and is not restarted by progress.
    deadline_.start(deadline);
}

ArchiveDownload::~ArchiveDownload() {
    // After a success reply_ is null, so the complete part file stays for whoever received the
    // signal.
    if (reply_) {
        stop();
        QFile::remove(partFile_);
    }
}

void ArchiveDownload::received() {
    // A body of any other status is never stored.
    if (const std::optional<QString> failure = UpdateRequest::failure(*reply_)) {
        fail(*failure);
        return;
    }
    if (!ensureOpen()) return;
    while (reply_->bytesAvailable() > 0) {
        const QByteArray chunk = reply_->read(1 << 20);
        // Counted before writing, so the piece that crosses the limit never reaches the disk. With
        // a limit of 5000000 and 4194304 bytes written, another 1048576 make 5242880 and end the
        // download; reaching the limit exactly is allowed.
        written_ += chunk.size();
        if (written_ > limit_) {
            fail(QStringLiteral("The download is larger than the release's announced size."));
            return;
        }
        if (!write(chunk)) return;
    }
}

// The system may take only part of a chunk: if 60 of 100 bytes are accepted, the next round offers
// the other 40. An interrupted call is repeated.
bool ArchiveDownload::write(const QByteArray& chunk) {
    for (qsizetype done = 0; done < chunk.size();) {
        const ssize_t n = ::write(file_.get(), chunk.constData() + done, size_t(chunk.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk may take a short write before it says so.
            fail(saveFailure(QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC))));
            return false;
        }
        done += n;
    }
    return true;
}

void ArchiveDownload::ended() {
    if (const std::optional<QString> failure = UpdateRequest::failure(*reply_)) {
        fail(*failure);
        return;
    }
    // Fetches what arrived after the last readyRead. If that fails, finished has been emitted and
    // reply_ is null, hence the test below. ensureOpen() then matters for an empty body, which
    // still has to leave a file.
    received();
    if (!reply_ || !ensureOpen()) return;
    // Closes the file before the receiver is told that it is complete.
    stop();
    emit finished(std::nullopt);
}

void ArchiveDownload::fail(const QString& text) {
    stop();
    QFile::remove(partFile_);
    emit finished(text);
}

// Needs a reply that is still set. Disconnecting comes before abort(), which emits finished and
// would otherwise lead back into ended(). The reply is deleted later because this may run inside
// one of its own signals.
void ArchiveDownload::stop() {
    deadline_.stop();
    file_.reset();
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
    reply_.clear();
}

bool ArchiveDownload::ensureOpen() {
    if (file_.valid()) return true;
    const auto failure = failureOf([&] {
        PrivateFiles::makeFolders(QFileInfo(partFile_).absolutePath());
        const QByteArray path = QFile::encodeName(partFile_);
        // O_NOFOLLOW refuses a symbolic link in place of the part file, and O_TRUNC empties an
        // earlier one. The mode given here applies only to a newly created file, so fchmod sets it
        // for an existing one too.
        file_.reset(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file_.valid() || ::fchmod(file_.get(), 0600) != 0) {
            throw std::system_error(errno, std::generic_category(), "Could not create " + path.toStdString());
        }
    });
    if (failure) fail(saveFailure(*failure));
    return !failure;
}
