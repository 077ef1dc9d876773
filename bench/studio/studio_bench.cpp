// The studio's main thread at scale: a real store and studio window, offscreen, over generated libraries of 100,
// 1,000 and 10,000 takes over 100 projects and 10,000 over 10, with the bridge's stand-in engine for generation.
// Prints one table of main-thread milliseconds and widget counts, then a summary line for 10,000 takes over 100
// projects. Everything is written into temporary folders and removed at the end.
#include <QFile>
#include <cstdio>
#include <thread>

#include "../bench_args.h"

#include "metered_application.h"
#include "size_run.h"
#include "store/automatic_update_checks.h"
#include "ui_fixture.h"

namespace {

constexpr LibraryShape shapes[] = {{100, 100}, {1000, 100}, {10000, 100}, {10000, 10}};

constexpr char about[] =
    "Times the studio's main thread over generated libraries of 100, 1,000 and 10,000 takes over 100 projects\n"
    "and 10,000 over 10, offscreen (QT_QPA_PLATFORM=offscreen unless set), and ends with a summary line for\n"
    "10,000 takes over 100 projects. Takes a few minutes and about 100 MB of temporary files. Given a number\n"
    "of takes and of projects, it measures that one library alone and prints no summary.";

// The 1, 5 and 15 minute load averages.
QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return "unknown";
    return file.readLine().split(' ').mid(0, 3).join(' ');
}

// The offscreen platform says on every window that it cannot pass size hints on; nothing else is dropped.
void quietOffscreenHints() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message != QStringLiteral("This plugin does not support propagateSizeHints()")) {
            previous(type, context, message);
        }
    });
}

void explain() {
    std::printf(
        "studio_bench on %u cores, load average %s\n"
        "*_ms: main-thread wall milliseconds from the action until its effects settled (700 ms of event loop at\n"
        "  least, longer while a save is pending); *_cpu_ms: the main thread's processor time over the same span,\n"
        "  for context (it leaves out waits such as a file's sync or a busy machine); *_widgets: widgets created\n"
        "  meanwhile. change_* on each page shown: notice, favourite on the newest take, part_tick (a running\n"
        "  job's part count and its immediate save).\n"
        "Untouched changes (their widgets make untouched_change_widgets): the notice everywhere, the favourite\n"
        "  where no take is listed, the tick where the job's project is not shown (every page but Studio).\n",
        std::thread::hardware_concurrency(), loadAverage().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int takes = 0;
    int projects = 100;
    if (const auto status = bench::read_args(argc, argv, about,
                                             {{"takes", 0, 1000000, &takes, "every library above"},
                                              {"projects", 1, 10000, &projects, nullptr}})) {
        return *status;
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    prepareUiTestEnvironment();
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
    quietOffscreenHints();
    MeteredApplication app(argc, argv);
    dressUiTestApplication();
    AutomaticUpdateChecks::setSuppressed(true);
    explain();

    std::vector<SizeFigures> sizes;
    const std::vector<LibraryShape> chosen =
        takes ? std::vector<LibraryShape>{{takes, projects}} : std::vector<LibraryShape>(std::begin(shapes), std::end(shapes));
    for (const LibraryShape shape : chosen) {
        std::printf("measuring %d takes over %d projects\n", shape.takes, shape.projects);
        std::fflush(stdout);
        sizes.push_back(measureSize(app, shape));
    }
    printTable(sizes);
    std::printf("load average at the end %s\n", loadAverage().constData());
    if (!takes) std::printf("%s\n", summaryLine(sizes[0], sizes[1], sizes[2]).c_str());
    return 0;
}
