/*
 * Runs the install helper script on its own under bash and checks which tree ends up where. Each
 * case lays out an installed tree, its predecessor and a staged new tree in a temporary folder,
 * then puts substitute commands first on the PATH to force a failure or a kill. Afterwards the
 * version file in each place tells which tree lies there.
 */
#include "store/update_helper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>


namespace {

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (permissions) file.setPermissions(permissions);
}

constexpr QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A tree whose studio, once started, leaves a mark in it.
void makeTree(const QString& tree, const QByteArray& version) {
    writeFile(tree + "/bin/fennimar-voice", "#!/bin/sh\necho started > \"$(dirname \"$0\")/../started\"\n", executable);
    writeFile(tree + "/version", version);
}

QByteArray versionOf(const QString& tree) {
    QFile file(tree + "/version");
    // The text for a missing file differs from the versions in use, so a failed comparison shows
    // that the tree is gone.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// The new studio starts detached from the helper.
bool appears(const QString& path) {
    // Gives up after 250 rounds of 20 ms, about five seconds.
    for (int round = 0; round < 250 && !QFile::exists(path); ++round) QThread::msleep(20);
    return QFile::exists(path);
}

// The helper run to its end on its own, the studio already gone, with commands of the test's choice ahead of the
// system's on its PATH.
class UpdateHelperTest : public ::testing::Test {
protected:
    QString root() const { return temp.path() + "/apps/fennimar-voice"; }
    // The substitute mv in the kill case recognises this folder by its Abc123 ending, so the two
    // must change together.
    QString staging() const { return temp.path() + "/apps/.fennimar-voice-update-Abc123"; }

    void run(const QMap<QString, QByteArray>& commands) {
        QProcess studio;
        // A process that really ran and has ended supplies a pid the helper need not wait for.
        // Waiting for its end also reaps it; a zombie would still hold the pid.
        studio.start("true");
        ASSERT_TRUE(studio.waitForStarted());
        const qint64 pid = studio.processId();
        studio.waitForFinished();
        const UpdateHelper::Plan plan{pid, root(), staging(), temp.path() + "/updater.log"};
        const QString script = UpdateHelper::write(temp.path(), plan);
        for (auto command = commands.begin(); command != commands.end(); ++command)
            writeFile(temp.path() + "/commands/" + command.key(), command.value(), executable);
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", temp.path() + "/commands:" + environment.value("PATH"));
        helper.setProcessEnvironment(environment);
        helper.start("/bin/bash", {script});
        ASSERT_TRUE(helper.waitForFinished(10000));
    }

    QTemporaryDir temp;
};

TEST_F(UpdateHelperTest, TheInstalledPathHoldsATreeWhetherTheTreesSwapInOneStepOrTwo) {
    struct Case {
        const char* name;
        QMap<QString, QByteArray> commands;
        bool completes;
    };
    // The substitute mv kills the shell that called it when its third argument ends in
    // -Abc123/fennimar-voice, and hands other calls to /bin/mv. SIGKILL cannot be trapped, so the
    // script gets no chance to tidy up.
    const Case cases[] = {
        {"in one step", {}, true},
        {"in two renames, where the one step fails", {{"perl", "#!/bin/sh\nexit 1\n"}}, true},
        // Killed between the exchange and moving the old tree aside, the helper leaves the new tree installed.
        {"killed after the exchange",
         {{"mv", "#!/bin/sh\ncase \"$3\" in *-Abc123/fennimar-voice) kill -9 $PPID; exit 1;; esac\n"
                 "exec /bin/mv \"$@\"\n"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also clears the substitute commands, so that one case's perl or mv does not reach the
        // next. writeFile() makes the folders anew.
        QDir(temp.path()).removeRecursively();
        makeTree(root(), "1.1.0");
        makeTree(root() + ".previous", "1.0.0");
        makeTree(staging() + "/fennimar-voice", "1.2.0");
        run(c.commands);
        EXPECT_EQ(versionOf(root()), "1.2.0");
        if (c.completes) {
            EXPECT_EQ(versionOf(root() + ".previous"), "1.1.0");
            EXPECT_FALSE(QFileInfo::exists(staging()));
            EXPECT_TRUE(appears(root() + "/started"));
        } else {
            // The exchange left 1.1.0 where 1.2.0 had been staged, and 1.0.0 was already set
            // aside; with the helper dead, the staging folder stays.
            EXPECT_EQ(versionOf(staging() + "/fennimar-voice"), "1.1.0");
            EXPECT_EQ(versionOf(staging() + "/previous"), "1.0.0");
        }
    }
}

}  // namespace
