/*
 * Downloads generated archives from a loopback server and checks the status, the messages and the
 * files in the updates folder. The helper download() sets the release, starts the transfer and
 * waits for its end, leaving the outcome to the caller. Tests that act during a transfer, or
 * expect none to start, call the updater themselves.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include "store/archive_verification.h"
#include "updater_fixture.h"

namespace {

using S = UpdateStatus;

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, and a shorter array is the beginning of a
    // longer one.
    QRandomGenerator generator(7);
    for (char& c : bytes) c = char(generator.generate());
    return bytes;
}

class UpdateDownloadTest : public UpdaterFixture {
protected:
    const QByteArray archive = randomBytes(300 * 1024);

    // Starts the download of info and runs the event loop until it has ended one way or the other.
    bool download(const AppUpdateInfo& info) {
        updater().setUpdateInfo(info);
        updater().startDownload();
        // The status must change before startDownload returns, or the wait below would end at once
        // without a transfer.
        EXPECT_TRUE(updater().isDownloading());
        return waitUntil([&] { return !updater().isDownloading(); });
    }

    QString failure() const {
        const S::Failed* failed = store->updater().status().as<S::Failed>();
        return failed ? failed->message : QStringLiteral("(not failed)");
    }

    QString archivePath(const QString& name = QStringLiteral("Fennimar-Voice-1.2.0.tar.gz")) const {
        return updatesFolder() + u'/' + name;
    }
};

TEST_F(UpdateDownloadTest, AVerifiedArchiveIsKeptPrivatelyUnderItsReleaseName) {
    AppUpdateInfo info = release(archive);
    // The digest is compared without regard to case, so upper-case hex digits must pass as well.
    info.sha256 = info.sha256->toUpper();
    ASSERT_TRUE(download(info));
    EXPECT_EQ(updatesFiles(), (QStringList{"Fennimar-Voice-1.2.0.tar.gz"}));
    EXPECT_EQ(updatesFiles(), (QStringList{"Fennimar-Voice-1.2.0.tar.gz"}));
    QFile file(archivePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), archive);
    EXPECT_EQ(modeOf(archivePath()), 0600);
    EXPECT_EQ(modeOf(updatesFolder()), 0700);
    EXPECT_EQ(server.requests.back().userAgent, "FennimarVoice/1.1.0 (Linux)");
}

TEST_F(UpdateDownloadTest, AnArchiveThatIsNotTheFeedsReleaseIsDeletedWithItsReason) {
    struct Case {
        const char* name;
        std::function<void(AppUpdateInfo&, LoopbackServer::Response&)> change;
        QString text;
    };
    const QString checksum = ArchiveVerification::mismatchText;
    // Each case alters a release and response that would otherwise pass. The archive has 307,200
    // bytes: announced as 307,201 it ends too short and gets the checksum text although its digest
    // matches, and announced as 307,199 it gets the size text.
    const Case cases[] = {
        {"digest with a trailing space", [](AppUpdateInfo& i, auto&) { *i.sha256 += ' '; }, checksum},
        {"digest with a line break", [](AppUpdateInfo& i, auto&) { *i.sha256 += '\n'; }, checksum},
        {"no digest", [](AppUpdateInfo& i, auto&) { i.sha256.reset(); }, checksum},
        {"empty digest", [](AppUpdateInfo& i, auto&) { i.sha256 = ""; }, checksum},
        {"another digest", [](AppUpdateInfo& i, auto&) { i.sha256 = sha256Hex("other"); }, checksum},
        {"shorter than the feed says", [](AppUpdateInfo& i, auto&) { *i.dmgSize += 1; }, checksum},
        {"longer than the feed says", [](AppUpdateInfo& i, auto&) { *i.dmgSize -= 1; },
         "The download is larger than the release's announced size."},
        {"not found", [](auto&, LoopbackServer::Response& r) { r.status = 404; }, "Server returned HTTP 404"},
        {"no content", [](auto&, LoopbackServer::Response& r) { r.status = 204; }, "Server returned HTTP 204"},
        {"redirect to plain http elsewhere",
         [](auto&, LoopbackServer::Response& r) {
             r.status = 302;
             r.headers = {{"Location", "http://downloads.example/a.tar.gz"}};
         },
         "Refused a redirect to http://downloads.example/a.tar.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppUpdateInfo info = release(archive);
        LoopbackServer::Response response{.body = archive, .pieces = 3};
        c.change(info, response);
        server.serve("/archive", response);
        ASSERT_TRUE(download(info));
        EXPECT_EQ(failure(), c.text);
        // The partial file must be gone too, not just the finished archive.
        EXPECT_EQ(updatesFiles(), QStringList{});
    }
    EXPECT_EQ(server.requests.back().path, "/archive");
}

TEST_F(UpdateDownloadTest, WithoutAKnownSizeProgressStaysZeroWhileTheBytesAndSpeedGrow) {
    AppUpdateInfo info = release(archive);
    info.dmgSize.reset();
    // The pause between the pieces lets them arrive as separate progress reports instead of one.
    server.serve("/archive", {.body = archive, .contentLength = false, .pieces = 3, .pieceDelayMs = 150});
    std::vector<S::Downloading> seen;
    QObject::connect(&updater(), &AppUpdater::statusChanged, [&] {
        // The fake clock moves 500 ms with each status, so the speed has a time span to divide by
        // that does not hang on the machine's pace.
        if (const auto* d = updater().status().as<S::Downloading>()) seen.push_back(*d);
        *fakes.now = fakes.now->addMSecs(500);
    });
    ASSERT_TRUE(download(info));
    EXPECT_TRUE(updater().isDownloaded());
    // The first status shows the feed's size, 0 without one; the last report, at the end, knows the total.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front().totalBytes, 0);
    // Leaves out the first and the last status, which know a total of their own kind; with four
    // statuses, i runs over 1 and 2.
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].progress, 0);
        // A negative total stands for an unknown length, unlike the 0 of the first status.
        EXPECT_LT(seen[i].totalBytes, 0);
        EXPECT_GT(seen[i].bytesWritten, seen[i - 1].bytesWritten);
        EXPECT_GT(seen[i].speedMBps, 0);
    }
    EXPECT_EQ(seen.back().bytesWritten, archive.size());
}

TEST_F(UpdateDownloadTest, ProgressIsTheShareOfTheReportedTotal) {
    const AppUpdateInfo info = release(archive);
    server.serve("/archive", {.body = archive, .pieces = 3, .pieceDelayMs = 150});
    // Starts at 0, so the last expectation also fails when no progress was reported at all.
    double last = 0;
    QObject::connect(&updater(), &AppUpdater::statusChanged, [&] {
        if (const auto* d = updater().status().as<S::Downloading>()) {
            EXPECT_EQ(d->totalBytes, archive.size());
            // With 102,400 of the 307,200 bytes written, for example, the progress is one third.
            EXPECT_DOUBLE_EQ(d->progress, double(d->bytesWritten) / double(archive.size()));
            last = d->progress;
        }
    });
    ASSERT_TRUE(download(info));
    EXPECT_EQ(last, 1.0);
}

TEST_F(UpdateDownloadTest, CancellingReturnsToTheOfferAndTheCancelledTransferChangesNothing) {
    const AppUpdateInfo info = release(archive);
    // The server holds the response back until release(), so the cancellation is sure to fall into
    // a running transfer.
    server.serve("/archive", {.body = archive, .pieces = 2, .hold = true});
    updater().setUpdateInfo(info);
    updater().startDownload();
    // Once the partial file exists, the cancellation has something to remove.
    ASSERT_TRUE(waitUntil([&] { return updatesFiles() == QStringList{"Fennimar-Voice-1.2.0.tar.gz.part"}; }));
    updater().cancelDownload();
    EXPECT_EQ(updater().status(), S{S::UpdateAvailable{info}});
    server.release();
    // Leaves time for late data or signals of the cancelled transfer, which must not bring back a
    // status or a file.
    runEventLoop(100);
    EXPECT_EQ(updater().status(), S{S::UpdateAvailable{info}});
    EXPECT_EQ(updatesFiles(), QStringList{});
}

TEST_F(UpdateDownloadTest, ASecondDownloadOfTheSameVersionReplacesTheFirst) {
    ASSERT_TRUE(download(release(archive)));
    // These are the first 1000 bytes of the first archive, so writing over the old file without
    // shortening it would still fail the comparison.
    const QByteArray second = randomBytes(1000);
    ASSERT_TRUE(download(release(second)));
    EXPECT_TRUE(updater().isDownloaded());
    EXPECT_EQ(updatesFiles(), (QStringList{"Fennimar-Voice-1.2.0.tar.gz"}));
    QFile file(archivePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), second);
}

TEST_F(UpdateDownloadTest, AVersionWithASlashStaysInTheUpdatesFolder) {
    ASSERT_TRUE(download(release(archive, "2.0/../../rc")));
    // Each slash becomes an underscore while the dots stay, so "2.0/../../rc" turns into the
    // single file name part "2.0_.._.._rc".
    EXPECT_EQ(updater().status().as<S::Downloaded>()->fileURL, archivePath("Fennimar-Voice-2.0_.._.._rc.tar.gz"));
    EXPECT_EQ(updatesFiles(), (QStringList{"Fennimar-Voice-2.0_.._.._rc.tar.gz"}));
}

TEST_F(UpdateDownloadTest, ALocationTheRuleRefusesChangesNothing) {
    for (const char* location : {"http://downloads.example/a.tar.gz", "ftp://127.0.0.1/a.tar.gz", "not a url", ""}) {
        AppUpdateInfo info = release(archive);
        info.dmgUrl = location;
        updater().setUpdateInfo(info);
        // A status that startDownload does not set itself shows that a refused location leaves it
        // untouched, without even a failure message.
        updater().setStatus(S{S::UpToDate{}});
        updater().startDownload();
        EXPECT_EQ(updater().status(), S{S::UpToDate{}}) << location;
    }
    updater().setUpdateInfo(std::nullopt);
    updater().startDownload();
    EXPECT_EQ(updater().status(), S{S::UpToDate{}});
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(UpdateDownloadTest, ShowArchiveRevealsTheVerifiedArchiveOrOpensAnHttpsLocation) {
    AppUpdateInfo info = release(archive);
    updater().setUpdateInfo(info);
    // The release lies on the loopback server, which is good enough for a download but is not
    // opened for the user.
    updater().openInstallerDMG();
    EXPECT_TRUE(fakes.services->openedUrls.empty());
    info.dmgUrl = "https://downloads.example/a.tar.gz";
    updater().setUpdateInfo(info);
    updater().openInstallerDMG();
    EXPECT_EQ(fakes.services->openedUrls, std::vector<QUrl>{QUrl("https://downloads.example/a.tar.gz")});
    // The archive now takes precedence over the release's location: it is revealed, and the count
    // of opened addresses stays at one.
    updater().setStatus(S{S::Downloaded{"/cache/a.tar.gz", info}});
    updater().openInstallerDMG();
    EXPECT_EQ(fakes.services->revealed, std::vector<QString>{"/cache/a.tar.gz"});
    EXPECT_EQ(fakes.services->openedUrls.size(), 1u);
}

}  // namespace
