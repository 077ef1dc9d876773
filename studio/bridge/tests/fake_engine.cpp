// A stand-in for tonewright. It follows the commands in $FAKE_ENGINE, one per line, in order:
//   say TEXT        a line on the error stream        out TEXT    a line on the output stream
//   sleep SECONDS   wait                               wav SECONDS write a 48 kHz mono WAV of a tone to the -o path
//   exit CODE       stop with that status              raise SIG   die by that signal
//   ignore-term     ignore SIGTERM                     term-exit CODE  exit with CODE on SIGTERM
//   dump PATH       append argv, environment, open descriptors, nice level and working folder to PATH
//   when SUFFIX     run the following commands only when the -o path ends with SUFFIX; "always" ends that
// Without $FAKE_ENGINE it writes one second of tone and exits 0.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int termExitCode = 0;

void exitOnTerm(int) { _exit(termExitCode); }

void put16(std::ofstream& out, std::uint16_t v) { out.put(char(v & 0xff)).put(char(v >> 8)); }
void put32(std::ofstream& out, std::uint32_t v) {
    put16(out, std::uint16_t(v & 0xffff));
    put16(out, std::uint16_t(v >> 16));
}

void writeWav(const std::string& path, double seconds) {
    const std::uint32_t frames = std::uint32_t(seconds * 48000);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, 36 + frames * 2);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, 48000);
    put32(out, 96000);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) put16(out, std::uint16_t(std::int16_t(8000 * std::sin(i * 0.05))));
}

void dump(const std::string& path, const std::vector<std::string>& args) {
    // The inherited descriptors, listed before this program opens any of its own.
    std::string fds;
    DIR* dir = opendir("/proc/self/fd");
    for (dirent* entry; (entry = readdir(dir));) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir)) continue;
        fds += "fd " + std::string(entry->d_name) + '\n';
    }
    closedir(dir);
    std::ofstream out(path, std::ios::app);
    for (const std::string& a : args) out << "arg " << a << '\n';
    for (char** e = environ; *e; ++e) out << "env " << *e << '\n';
    out << fds;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) out << "cwd " << cwd << '\n';
    out << "nice " << getpriority(PRIO_PROCESS, 0) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string output;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-o") output = args[i + 1];
    }
    const char* script = std::getenv("FAKE_ENGINE");
    std::istringstream commands(script ? script : "wav 1\nexit 0");
    bool active = true;
    for (std::string line; std::getline(commands, line);) {
        const std::string verb = line.substr(0, line.find(' '));
        const std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
        if (verb == "when") active = output.ends_with(rest);
        if (verb == "always") active = true;
        if (!active) continue;
        if (verb == "say") std::fprintf(stderr, "%s\n", rest.c_str());
        if (verb == "out") std::fprintf(stdout, "%s\n", rest.c_str());
        std::fflush(nullptr);
        if (verb == "sleep") usleep(useconds_t(std::stod(rest) * 1e6));
        if (verb == "wav") writeWav(output, std::stod(rest));
        if (verb == "exit") return std::atoi(rest.c_str());
        if (verb == "raise") raise(std::atoi(rest.c_str()));
        if (verb == "ignore-term") signal(SIGTERM, SIG_IGN);
        if (verb == "term-exit") {
            termExitCode = std::atoi(rest.c_str());
            signal(SIGTERM, exitOnTerm);
        }
        if (verb == "dump") dump(rest, args);
    }
    return 0;
}
