// Timing a whole program from outside: when each awaited line first appears on its error stream,
// counted from the program's start, and its resident memory at that moment.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

struct LineSeen {
    std::string prefix;  // the awaited line starts with this
    double ms = -1.0;    // from the start of the program; -1 when the line never came
    long rss_kib = -1;   // the program's resident memory when the line came
};

inline long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Runs argv with its error stream read line by line and its output discarded; true when it exits
// with status 0. Lines may also start after an indentation.
inline bool run_and_watch(const std::vector<std::string>& argv, std::vector<LineSeen>& lines) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Spawned, not forked: a fork would first copy the page tables of this process, which holds a
    // loaded model, and the program's start would be measured with that copy in it.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (!spawned) {
        close(fds[0]);
        return false;
    }
    FILE* err = fdopen(fds[0], "r");
    char buffer[4096];
    while (err && std::fgets(buffer, sizeof buffer, err)) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::string text(buffer);
        text.erase(0, text.find_first_not_of(' '));
        for (LineSeen& l : lines) {
            if (l.ms >= 0.0 || text.rfind(l.prefix, 0) != 0) continue;
            l.ms = ms;
            l.rss_kib = resident_kib(pid);
        }
    }
    if (err) std::fclose(err);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
