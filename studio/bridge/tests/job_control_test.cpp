/*
 * Runs JobControl against the scripted fake engine and checks how a run ends: by exit status,
 * signal, time-out, failed start or cancel. Helpers turn the result of control.run into one
 * string, so the tests can compare outcomes directly. Where a cancel has to hit a running engine,
 * the run goes on a second thread and the test waits for a line in the shared log before it
 * cancels. The last test looks at the child itself and checks its arguments, environment, folder
 * and open descriptors.
 */
#include <fcntl.h>
#include <signal.h>

#include <QRegularExpression>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

#include "bridge/cancellation_error.h"
#include "bridge/job_control.h"
#include "fake_engine.h"
#include "model/voice_error.h"

namespace {

using namespace std::chrono_literals;

// "" for success, the VoiceError's sentence, or "cancelled".
QString outcome(JobControl& control, const std::shared_ptr<EngineProcess>& process, double timeout = 30) {
    // Other exceptions, such as the std::system_error of a failed start, pass through to the
    // caller.
    try {
        control.run(process, timeout);
        return {};
    } catch (const CancellationError&) {
        return QStringLiteral("cancelled");
    } catch (const VoiceError& error) {
        return error.errorDescription();
    }
}

// Exit statuses and signal numbers share this sentence: "exit 3" gives code 3 and "raise 9" gives
// code 9.
QString stopped(int code) {
    return QStringLiteral("The voice engine stopped (code %1). See the job log; try a shorter segment or CPU mode.")
        .arg(code);
}

// The sentence names 15 minutes whatever limit was passed; the time-out test below gets it after 1
// second.
const QString timedOut = QStringLiteral(
    "Generation took more than 15 minutes for one part. Try a shorter segment, Quick quality, or CPU mode.");

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the process on another thread and cancels once its first line is in the log.
QString cancelWhenStarted(JobControl& control, const FakeRuns& runs, const std::shared_ptr<EngineProcess>& process) {
    // The thread uses the caller's objects by reference, so get() below must wait for it before
    // this function returns.
    auto result = std::async(std::launch::async, [&] { return outcome(control, process); });
    while (!runs.log().contains("started")) std::this_thread::sleep_for(10ms);
    control.cancel();
    return result.get();
}

TEST(JobControl, ExitStatusAndSignalDecideTheOutcome) {
    struct Case {
        const char* script;
        QString expected;
    };
    const Case cases[] = {
        {"exit 0", QString()},
        {"exit 1", stopped(1)},
        {"exit 3", stopped(3)},
        {"raise 9", stopped(SIGKILL)},
        {"raise 10", stopped(SIGUSR1)},
    };
    const FakeRuns runs;
    for (const Case& c : cases) {
        JobControl control;
        EXPECT_EQ(outcome(control, runs.process(QString::fromLatin1(c.script))), c.expected) << c.script;
    }
}

TEST(JobControl, EngineThatCannotStartPassesTheSystemErrorThrough) {
    const FakeRuns runs;
    // A file without execute permission has to give a different system error from a path that
    // doesn't exist.
    const QString notExecutable = runs.folder() + QStringLiteral("/plain");
    writeAll(notExecutable, "data");
    const std::pair<QString, std::errc> cases[] = {
        {runs.folder() + QStringLiteral("/missing"), std::errc::no_such_file_or_directory},
        {notExecutable, std::errc::permission_denied},
    };
    for (const auto& [path, code] : cases) {
        JobControl control;
        try {
            control.run(runs.process("exit 0", path));
            ADD_FAILURE() << "started " << path.toStdString();
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), code);
        }
    }
}

// One JobControl serves both runs. The time-out is reported as such and not as a cancel, while a
// cancel made between the runs still holds for the second.
TEST(JobControl, TimeOutEndsTheRunAndALaterCancelStopsTheNext) {
    const FakeRuns runs;
    JobControl control;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(control, runs.process("sleep 10"), 1), timedOut);
    // The script would sleep for 10 seconds, so returning within 5 shows that the engine was
    // ended, not waited for.
    EXPECT_LT(secondsSince(start), 5);
    control.cancel();
    EXPECT_EQ(outcome(control, runs.process("say second run")), QStringLiteral("cancelled"));
    EXPECT_FALSE(runs.log().contains("second run")) << "nothing is started after a cancel";
}

TEST(JobControl, CancelBeforeTheRunStartsNothing) {
    const FakeRuns runs;
    JobControl control;
    control.cancel();
    EXPECT_TRUE(control.isCancelled());
    EXPECT_EQ(outcome(control, runs.process("say ran")), QStringLiteral("cancelled"));
    EXPECT_TRUE(runs.log().isEmpty());
}

// The second script exits with 0 on SIGTERM, which by itself would count as success, so the cancel
// has to outrank the exit status. It sets its handler before it logs "started", so the signal
// can't arrive ahead of the handler.
TEST(JobControl, CancelWinsWhateverTheEngineDoesWithSigterm) {
    for (const char* script : {"say started\nsleep 30", "term-exit 0\nsay started\nsleep 30"}) {
        const FakeRuns runs;
        JobControl control;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(cancelWhenStarted(control, runs, runs.process(QString::fromLatin1(script))),
                  QStringLiteral("cancelled"))
            << script;
        EXPECT_LT(secondsSince(start), 4) << "the engine honoured SIGTERM: " << script;
    }
}

TEST(JobControl, EngineIgnoringSigtermIsKilledFiveSecondsLater) {
    const FakeRuns runs;
    JobControl control;
    const auto process = runs.process("ignore-term\nsay started\nsleep 30");
    auto result = std::async(std::launch::async, [&] { return outcome(control, process); });
    while (!runs.log().contains("started")) std::this_thread::sleep_for(10ms);
    // Timed from the first cancel, so the lower limit of 4.9 covers the five-second grace period
    // with a little room for timer error.
    const auto start = std::chrono::steady_clock::now();
    control.cancel();
    std::this_thread::sleep_for(100ms);
    control.cancel();  // a second request terminates again and schedules no earlier kill
    EXPECT_EQ(result.get(), QStringLiteral("cancelled"));
    EXPECT_GE(secondsSince(start), 4.9);
    EXPECT_LT(secondsSince(start), 8);
}

TEST(JobControl, CancelAfterTheRunOnlySetsTheFlag) {
    const FakeRuns runs;
    JobControl control;
    const auto process = runs.process("exit 0");
    EXPECT_EQ(outcome(control, process), QString());
    EXPECT_FALSE(control.isCancelled());
    control.cancel();
    // The engine has already ended, so this cancel has no process to stop and just marks the
    // control.
    EXPECT_FALSE(process->isRunning());
    EXPECT_TRUE(control.isCancelled());
}

TEST(EngineProcess, ChildGetsItsFolderTheLogAndNothingElseOfTheStudio) {
    const FakeRuns runs;
    const UniqueFd leaked(::open("/dev/null", O_RDONLY));  // no close-on-exec: must still not reach the engine
    ScopedEnv loader("LD_PRELOAD", QByteArray("/nonexistent/preload.so"));
    ScopedEnv kept("FENNIMAR_KEPT", QByteArray("yes"));
    const QString dump = runs.folder() + QStringLiteral("/dump.txt");
    JobControl control;
    control.run(runs.process(QStringLiteral("out to stdout\nsay to stderr\ndump ") + dump, FAKE_ENGINE,
                             {QStringLiteral("-t"), QStringLiteral("hello world")}));

    const QString report = QString::fromUtf8(readAll(dump));
    EXPECT_TRUE(report.contains(QStringLiteral("arg -t\narg hello world\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("cwd ") + runs.folder()));
    EXPECT_TRUE(report.contains(QStringLiteral("env FENNIMAR_KEPT=yes\n")));
    EXPECT_FALSE(report.contains(QStringLiteral("env LD_")));
    QStringList fds;
    for (const QString& line : report.split(u'\n')) {
        if (line.startsWith(QStringLiteral("fd "))) fds << line.mid(3);
    }
    // readdir promises no order. Sorting as text is enough for one-digit numbers.
    fds.sort();
    EXPECT_EQ(fds, (QStringList{"0", "1", "2"}));
    // Both streams go to one log, and in script order because the fake flushes after each command.
    EXPECT_EQ(runs.log(), "to stdout\nto stderr\n");
}

}  // namespace
