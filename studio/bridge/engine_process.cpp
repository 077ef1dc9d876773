#include "bridge/engine_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

namespace {

[[noreturn]] void fail(const std::string& action, int error = errno) {
    throw std::system_error(error, std::generic_category(), action);
}

// Descriptors the child rearranges must not sit on 0, 1 or 2 (a studio started with a closed stream).
UniqueFd aboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return UniqueFd(fd);
    UniqueFd moved(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    ::close(fd);
    return moved;
}

int sendSignal(int pidFd, int signal) { return int(::syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0)); }

// Everything the child needs, prepared before vfork: after it only async-signal-safe calls are allowed.
struct ChildPlan {
    const char* executable;
    char* const* argv;
    char* const* envp;
    const char* folder;
    int logFd;
    int nullFd;
    int errorFd;
    int niceLevel;
    pid_t parent;
    int maxFd;
};

void report(int errorFd, int error) {
    while (::write(errorFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// Runs in the vforked child on the parent's memory: it writes nothing but its own stack and errno, which the parent
// reads only when vfork failed, and ends in execve or _exit.
// Every signal arrives blocked; the studio's handlers are let go before any is unblocked.
[[noreturn]] void runChild(const ChildPlan& plan) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The engine dies with the studio's worker thread; a parent gone before this line is caught by the check.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != plan.parent) _exit(127);
    setpriority(PRIO_PROCESS, 0, plan.niceLevel);
    if (dup2(plan.logFd, 1) < 0 || dup2(plan.logFd, 2) < 0 || dup2(plan.nullFd, 0) < 0 || chdir(plan.folder) != 0) {
        report(plan.errorFd, errno);
        _exit(127);
    }
    // Nothing else is inherited; the error pipe stays usable until execve succeeds.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd <= plan.maxFd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    execve(plan.executable, plan.argv, plan.envp);
    report(plan.errorFd, errno);
    _exit(127);
}

std::vector<char*> pointers(std::vector<QByteArray>& strings) {
    std::vector<char*> result;
    for (QByteArray& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Milliseconds until wake, rounded up so the waiter never spins; -1 waits without limit.
int pollTimeout(EngineProcess::TimePoint wake) {
    if (wake == EngineProcess::TimePoint::max()) return -1;
    const auto left = wake - std::chrono::steady_clock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return int(std::clamp<long long>(ms, 0, INT_MAX));
}

int openFileLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65535;
    return int(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
}

}  // namespace

EngineProcess::EngineProcess(EngineLaunch launch) : launch_(std::move(launch)) {}

EngineProcess::~EngineProcess() {
    if (pidFd_.valid() && !reaped_) {
        sendSignal(pidFd_.get(), SIGKILL);
        reap();
    }
}

void EngineProcess::start() {
    const std::string program = launch_.executable.toStdString();
    std::vector<QByteArray> argStrings{QFile::encodeName(launch_.executable)};
    for (const QString& argument : launch_.arguments) argStrings.push_back(argument.toUtf8());
    std::vector<QByteArray> envStrings;
    for (const std::string& entry : launch_.environment) envStrings.emplace_back(entry.c_str());
    const std::vector<char*> argv = pointers(argStrings);
    const std::vector<char*> envp = pointers(envStrings);
    const QByteArray folder = QFile::encodeName(launch_.workingFolder);

    const UniqueFd log(::fcntl(launch_.logFd, F_DUPFD_CLOEXEC, 3));
    const UniqueFd null = aboveStandardStreams(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int pipeFds[2];
    if (!log.valid() || !null.valid() || ::pipe2(pipeFds, O_CLOEXEC) != 0) fail("Could not prepare " + program);
    UniqueFd errorRead = aboveStandardStreams(pipeFds[0]);
    UniqueFd errorWrite = aboveStandardStreams(pipeFds[1]);
    wakeFd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!errorRead.valid() || !errorWrite.valid() || !wakeFd_.valid()) fail("Could not prepare " + program);

    const ChildPlan plan{argStrings.front().constData(), argv.data(),  envp.data(),      folder.constData(),
                         log.get(),                      null.get(),   errorWrite.get(), launch_.niceLevel,
                         ::getpid(),                     openFileLimit()};
    // A fork would copy the page tables of a studio holding a large library and leave every page copy-on-write for
    // the main thread to pay for in faults; the vforked child borrows the memory until execve instead.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::vfork();
    if (pid == 0) runChild(plan);
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) fail("Could not start " + program, forkError);
    errorWrite.reset();

    int childError = 0;
    ssize_t n;
    while ((n = ::read(errorRead.get(), &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    if (n > 0) {
        ::waitpid(pid, nullptr, 0);
        fail("Could not start " + program, childError);
    }
    pid_ = pid;
    pidFd_.reset(int(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidFd_.valid()) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        reaped_ = true;
        fail("Could not watch " + program, error);
    }
}

bool EngineProcess::isRunning() const {
    if (!pidFd_.valid()) return false;
    pollfd exited{pidFd_.get(), POLLIN, 0};
    return ::poll(&exited, 1, 0) == 0;
}

void EngineProcess::terminate(std::chrono::milliseconds killDelay) {
    if (!isRunning()) return;
    sendSignal(pidFd_.get(), SIGTERM);
    {
        const std::lock_guard guard(killLock_);
        const TimePoint due = std::chrono::steady_clock::now() + killDelay;
        killAt_ = killAt_ ? std::min(*killAt_, due) : due;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_.get(), &one, sizeof one);
}

std::optional<EngineProcess::TimePoint> EngineProcess::killTime() const {
    const std::lock_guard guard(killLock_);
    return killAt_;
}

void EngineProcess::killIfDue(TimePoint now) {
    {
        const std::lock_guard guard(killLock_);
        if (!killAt_ || now < *killAt_) return;
        killAt_.reset();
    }
    if (isRunning()) sendSignal(pidFd_.get(), SIGKILL);
}

int EngineProcess::wait(TimePoint deadline, const std::function<void()>& onDeadline) {
    bool deadlinePassed = false;
    for (;;) {
        TimePoint wake = deadlinePassed ? TimePoint::max() : deadline;
        if (const auto kill = killTime()) wake = std::min(wake, *kill);
        pollfd fds[2] = {{pidFd_.get(), POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, pollTimeout(wake));
        if ((ready < 0 && errno != EINTR) || fds[0].revents != 0) break;
        if (fds[1].revents != 0) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t drained = ::read(wakeFd_.get(), &count, sizeof count);
        }
        const TimePoint now = std::chrono::steady_clock::now();
        if (!deadlinePassed && now >= deadline) {
            deadlinePassed = true;
            onDeadline();
        }
        killIfDue(now);
    }
    return reap();
}

// The exit status, or the number of the signal that ended the process: a killed engine never reads as success.
int EngineProcess::reap() {
    siginfo_t info{};
    int result;
    while ((result = ::waitid(P_PID, id_t(pid_), &info, WEXITED)) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return result == 0 ? info.si_status : -1;
}
