/*
 * Runs a test's check in a forked child and brings its complaint back as text through a pipe. As
 * root, the parent first opens the way to the folder and hands the tree over, because the child
 * can do neither once it has become nobody. The child's exit status tells whether the text was
 * written whole, so a crash does not pass for an empty complaint.
 */
#include "unprivileged.h"

#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

namespace {

constexpr uid_t nobody = 65534;

// With FTW_PHYS the walk does not follow links, and lchown changes the link itself, so a link's
// target keeps its owner.
int giveToNobody(const char* path, const struct stat*, int, struct FTW*) {
    return ::lchown(path, nobody, nobody) == 0 ? 0 : -1;
}

// The test folders are private to root; nobody must reach the given one through them.
void openWayTo(const QString& folder) {
    for (QDir dir(QFileInfo(folder).absolutePath()); !dir.isRoot(); dir.cdUp()) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(dir.path());
        if (::stat(path.constData(), &info) == 0 && !(info.st_mode & S_IXOTH)) {
            ::chmod(path.constData(), info.st_mode | S_IXOTH);
        }
    }
}

bool becomeNobody() {
    // The groups go first: after setresuid has replaced all three user IDs, the process may no
    // longer change them.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
           ::setresuid(nobody, nobody, nobody) == 0;
}

[[noreturn]] void runChild(int output, const std::function<std::string()>& check, bool drop) {
    std::string complaint;
    try {
        complaint = drop && !becomeNobody() ? "could not become the user nobody" : check();
    } catch (const std::exception& error) {
        complaint = std::string("the check threw: ") + error.what();
    }
    const ssize_t written = ::write(output, complaint.data(), complaint.size());
    ::_exit(written == ssize_t(complaint.size()) ? 0 : 1);
}

std::string readAll(int input) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(input, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
}

}  // namespace

std::string asUnprivileged(const QString& folder, const std::function<std::string()>& check) {
    const bool drop = ::geteuid() == 0;
    if (drop) {
        openWayTo(folder);
        if (::nftw(QFile::encodeName(folder).constData(), giveToNobody, 16, FTW_PHYS) != 0) return "could not chown";
    }
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        runChild(pipe[1], check, drop);
    }
    ::close(pipe[1]);
    // Reading comes before waiting, or a complaint larger than the pipe's buffer would block the
    // child forever.
    const std::string complaint = readAll(pipe[0]);
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return "could not run the check";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the check's process ended with status " + std::to_string(status);
    }
    return complaint;
}
