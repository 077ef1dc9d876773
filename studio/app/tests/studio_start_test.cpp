/*
 * Starts the studio as a separate process and checks how it takes, respects and gives up the
 * library lock. Studio wraps one process: the constructor starts it, says follows its error
 * stream, end sends a signal and reports the outcome, and the destructor kills what is left. The
 * tests wait until lock and workspace are on disk before they act. They then set file times back
 * by an hour, so that a later write, or its absence, can be seen.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "store_fixture.h"

namespace {

// fennimar-voice run offscreen in the fixture's private HOME and XDG folders, on a library of the test's choice.
class Studio {
public:
    explicit Studio(const QString& library) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("FENNIMAR_LIBRARY"), library);
        // Points the update check at the local machine instead of a public server.
        environment.insert(QStringLiteral("FENNIMAR_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/update.json"));
        process_.setProcessEnvironment(environment);
        // waitForReadyRead reacts to the current read channel only, and says waits for text on the
        // error stream.
        process_.setReadChannel(QProcess::StandardError);
        process_.start(QStringLiteral(FENNIMAR_VOICE), {});
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed start is
        // recorded and the test goes on.
        EXPECT_TRUE(process_.waitForStarted());
    }

    // An ASSERT that leaves a test early still comes through here, so no studio outlives its test.
    ~Studio() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished();
    }

    qint64 pid() const { return process_.processId(); }

    // Waits for a line on the error stream that starts so.
    bool says(const QString& start) {
        // The text is collected over several reads, so a message that arrives in pieces is still
        // found. The ten seconds apply to each wait, not to the whole call.
        while (!errors_.contains(start)) {
            if (!process_.waitForReadyRead(10000)) return false;
            errors_ += QString::fromUtf8(process_.readAllStandardError());
        }
        return true;
    }

    // Sends the signal and waits for the end; the exit status, -1 for a crash or a time-out, and -2 when the
    // studio had ended before the signal: an alert holds it until then.
    int end(int signal) {
        if (process_.waitForFinished(50)) return -2;
        ::kill(pid_t(pid()), signal);
        if (!process_.waitForFinished(10000)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    QProcess process_;
    QString errors_;
};

class StudioStartTest : public StoreFixture {
protected:
    QString lockFile() const { return libraryRoot() + QStringLiteral("/fennimar.lock"); }

    // Waits until the studio holds the library: its lock and its workspace are on disk.
    bool running() const {
        return waitUntil([this] { return QFile::exists(lockFile()) && QFile::exists(workspaceFile()); }, 10000);
    }

    static QDateTime modified(const QString& path) { return QFileInfo(path).lastModified(); }

    // Sets the file's modification time an hour back.
    static void backDate(const QString& path) {
        // A whole hour makes a later write show clearly, however coarse the file system's times
        // are.
        const time_t then = time(nullptr) - 3600;
        const utimbuf times{then, then};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }

    // An empty description leaves just the prefix, which matches a refusal whatever its reason.
    static QString refusal(const QString& description) {
        return QStringLiteral("Could not open Fennimar Voice: ") + description;
    }
};

TEST_F(StudioStartTest, ANewLibraryGetsTheWorkspaceAndTheLockWhichSigtermReleasesAfterTheLastWrite) {
    Studio studio(libraryRoot());
    ASSERT_TRUE(running());
    backDate(workspaceFile());
    const QDateTime before = modified(workspaceFile());
    EXPECT_EQ(studio.end(SIGTERM), 0);
    // The workspace was dated back while the studio was running, so a newer time shows that it was
    // written again on the way out.
    EXPECT_GT(modified(workspaceFile()), before);
    EXPECT_FALSE(QFile::exists(lockFile()));
}

TEST_F(StudioStartTest, ASecondStudioOnTheLibraryIsRefusedAndWritesNothingEvenWhenTheLockIsOld) {
    Studio first(libraryRoot());
    ASSERT_TRUE(running());
    backDate(workspaceFile());
    // Content and time are both recorded after the back-dating, so even a rewrite with identical
    // bytes would be noticed.
    const QByteArray workspace = workspaceBytes();
    const QDateTime written = modified(workspaceFile());
    const QString refused = refusal(QStringLiteral("Another Fennimar Voice is already using the library at %1.")
                                        .arg(libraryRoot()));
    for (const bool aged : {false, true}) {
        SCOPED_TRACE(aged ? "a lock an hour old" : "a fresh lock");
        // The first studio is still alive, so the age of its lock must not let the second one take
        // it.
        if (aged) backDate(lockFile());
        Studio second(libraryRoot());
        EXPECT_TRUE(second.says(refused));
        // The refused studio waits in its alert until a signal comes. The two rounds use different
        // signals, and both must give status 1.
        EXPECT_EQ(second.end(aged ? SIGINT : SIGTERM), 1);
        EXPECT_EQ(workspaceBytes(), workspace);
        EXPECT_EQ(modified(workspaceFile()), written);
        EXPECT_TRUE(QFile::exists(lockFile()));
    }
    EXPECT_EQ(first.end(SIGTERM), 0);
}

TEST_F(StudioStartTest, TheLockOfAKilledStudioIsTakenOver) {
    {
        Studio killed(libraryRoot());
        ASSERT_TRUE(running());
        // SIGKILL cannot be handled, so the process counts as crashed and leaves its lock file
        // behind.
        EXPECT_EQ(killed.end(SIGKILL), -1);
    }
    ASSERT_TRUE(QFile::exists(lockFile()));
    Studio next(libraryRoot());
    // running() would return at once here, because both files remain from the killed studio. The
    // first line of the lock holds the owner's process number, so the wait ends when it names the
    // new one.
    ASSERT_TRUE(waitUntil(
        [&] {
            QFile lock(lockFile());
            return lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed() == QByteArray::number(next.pid());
        },
        10000));
    EXPECT_EQ(next.end(SIGTERM), 0);
}

TEST_F(StudioStartTest, AnUncreatableLibraryEndsWithStatusOneAfterItsAlert) {
    // The library's parent is a plain file, so no folder can be made below it.
    QFile blocker(path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Studio studio(path(QStringLiteral("file/Library")));
    EXPECT_TRUE(studio.says(refusal(QString())));
    EXPECT_EQ(studio.end(SIGTERM), 1);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("file/Library"))));
}

}  // namespace
