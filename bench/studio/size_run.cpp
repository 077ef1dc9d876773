#include "size_run.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "metered_application.h"
#include "stall_probe.h"
#include "store/job_list.h"
#include "studio_session.h"
#include "ui/pages/history_screen.h"

namespace {

constexpr char searchTyped[] = "keeper";
// Each part of the generation: a quarter of a second of "speaking", then a second of tone.
constexpr char engineScript[] = "sleep 0.25\nwav 1\n";
constexpr int longestJobMs = 120000;
constexpr int scrollSettleMs = 30;
constexpr int scrollEndSettleMs = 500;
// Before rows are kept cheap, every drag lays out all rows built so far: the end of 10,000 can be an hour away.
constexpr qint64 longestScrollMs = 90000;

Cost slower(const Cost& a, const Cost& b) { return a.ms >= b.ms ? a : b; }
Cost sum(const Cost& a, const Cost& b) { return {a.ms + b.ms, a.cpuMs + b.cpuMs, a.widgets + b.widgets}; }

std::string pageName(AppPage page) { return AppPageInfo::rawValue(page).toLower().replace(u' ', u'_').toStdString(); }

class SizeRun {
public:
    SizeRun(MeteredApplication& app, LibraryShape shape) : session_(app, shape) { figures_.shape = shape; }

    SizeFigures run();

private:
    // Each figure is also printed as it comes, so a long run shows where it is.
    void add(const std::string& name, FigureKind kind, double value) {
        figures_.figures.push_back({name, kind, value});
        std::printf("  %s %s %.1f\n", figures_.label().c_str(), name.c_str(), value);
        std::fflush(stdout);
    }
    // A main-thread cost as its wall time, which counts, and the thread's processor time beside it, for context.
    void add(const std::string& figure, const std::string& what, FigureKind kind, const Cost& cost) {
        add(figure + "_ms " + what, kind, cost.ms);
        add(figure + "_cpu_ms " + what, FigureKind::info, cost.cpuMs);
    }
    void changes(AppPage page, const std::string& where);
    void tick(AppPage page, const std::string& where);
    void switchTo(AppPage page);
    HistoryScreen* history() const;
    void search();
    void scroll();
    void generation();

    StudioSession session_;
    SizeFigures figures_;
    QUuid newestTake_;
    int notices_ = 0;
};

SizeFigures SizeRun::run() {
    add("startup_ms to_idle", FigureKind::cost, session_.open());
    newestTake_ = session_.store().historyEntries().front().take.id;
    add("idle", "700ms_doing_nothing", FigureKind::info, session_.measure([] {}));
    changes(AppPage::studio, "studio");
    for (const AppPage page : AppPageInfo::allCases) {
        if (page == AppPage::studio) continue;
        switchTo(page);
        changes(page, pageName(page));
        if (page != AppPage::history) continue;
        search();
        scroll();
        changes(page, "history_at_end");
    }
    switchTo(AppPage::studio);
    generation();
    return figures_;
}

// A notice, a star on the newest take (listed on the Studio page and at the top of History) and a part-count tick.
void SizeRun::changes(AppPage page, const std::string& where) {
    const Cost notice = session_.measure(
        [&] { session_.store().showNotice(QStringLiteral("Benchmark notice %1").arg(++notices_)); });
    add("change", "notice @" + where, FigureKind::action, notice);
    add("change_widgets notice @" + where, FigureKind::untouchedWidgets, double(notice.widgets));
    const Cost star = session_.measure([&] { session_.store().toggleFavorite(newestTake_); });
    const bool listsTakes = page == AppPage::studio || page == AppPage::history;
    add("change", "favourite @" + where, FigureKind::action, star);
    add("change_widgets favourite @" + where, listsTakes ? FigureKind::widgets : FigureKind::untouchedWidgets,
        double(star.widgets));
    tick(page, where);
}

// A running job of the selected project's first segment gets its next part counted and saved, as the runner does;
// the job is there only for the tick.
void SizeRun::tick(AppPage page, const std::string& where) {
    StudioStore& store = session_.store();
    const VoiceProject& project = *store.project();
    const VoiceJob job{.projectID = project.id, .segmentID = project.segments.front().id,
                       .projectName = project.name, .segmentName = project.segments.front().name,
                       .text = project.segments.front().text, .status = JobStatus::running,
                       .message = QStringLiteral("Speaking part 1 of 4"), .totalParts = 4,
                       .startedAt = store.platform().now()};
    session_.measure([&] { store.editWorkspace([&](Workspace& w) { w.jobs.push_back(job); }); });
    const Cost cost = session_.measure([&] {
        JobList::edit(store, job.id, [](VoiceJob& j) {
            j.completedParts = 1;
            j.message = QStringLiteral("Speaking part 2 of 4");
        });
        store.save(true);
    });
    session_.measure([&] {
        store.editWorkspace(
            [&](Workspace& w) { std::erase_if(w.jobs, [&](const VoiceJob& j) { return j.id == job.id; }); });
    });
    add("change", "part_tick @" + where, FigureKind::action, cost);
    add("change_widgets part_tick @" + where,
        page == AppPage::studio ? FigureKind::widgets : FigureKind::untouchedWidgets, double(cost.widgets));
}

void SizeRun::switchTo(AppPage page) {
    const Cost cost = session_.measure([&] { session_.store().setPage(page); });
    add("switch", pageName(page), FigureKind::pageSwitch, cost);
    add("switch_widgets " + pageName(page), FigureKind::info, double(cost.widgets));
}

HistoryScreen* SizeRun::history() const {
    for (HistoryScreen* screen : session_.window().findChildren<HistoryScreen*>()) {
        if (screen->isVisible()) return screen;
    }
    return nullptr;
}

// The worst of typing a word into the search, one key at a time; the search is emptied afterwards.
void SizeRun::search() {
    QLineEdit* field = history()->searchField();
    field->setFocus();
    Cost worst{};
    for (const char key : std::string(searchTyped)) {
        worst = slower(worst, session_.measure([&] { QTest::keyClick(field, key); }));
    }
    add("keystroke", "history_search_worst", FigureKind::action, worst);
    session_.measure([&] { field->clear(); });
}

// Drags the scroll bar to the bottom until the list stops growing: each drag is one action, and all of them
// together scroll History to its end. A scroll cut short by the time limit says so.
void SizeRun::scroll() {
    QAbstractScrollArea* area = nullptr;
    for (QAbstractScrollArea* candidate : history()->findChildren<QAbstractScrollArea*>()) {
        if (candidate->isVisible()) area = area ? area : candidate;
    }
    QScrollBar* bar = area->verticalScrollBar();
    Cost worst{};
    Cost total{};
    int steps = 0;
    QElapsedTimer clock;
    clock.start();
    int before = -1;
    for (; bar->maximum() != before && clock.elapsed() < longestScrollMs; ++steps) {
        before = bar->maximum();
        Cost drag = session_.measure([&] { bar->setValue(bar->maximum()); }, scrollSettleMs);
        // A list that has not grown may still be building: the end is where it stays put for a while.
        if (bar->maximum() == before) drag = sum(drag, session_.measure([] {}, scrollEndSettleMs));
        worst = slower(worst, drag);
        total = sum(total, drag);
    }
    add("scroll", "history_drag_worst", FigureKind::action, worst);
    add("scroll", "history_to_end_total", FigureKind::cost, total);
    add("scroll_drags history_to_end", FigureKind::info, steps);
    add("scroll_reached_end history", FigureKind::info, bar->maximum() == before ? 1 : 0);
}

// Generates every segment of a new four-segment project on the Studio page, with a 1 ms timer watching the loop.
void SizeRun::generation() {
    StudioStore& store = session_.store();
    const VoiceProject project = fourSegmentProject();
    session_.measure([&] {
        store.editWorkspace([&](Workspace& w) { w.projects.push_back(project); });
        store.selectProject(project.id);
    });
    qputenv("FAKE_ENGINE", engineScript);
    const StallProbe probe;
    QElapsedTimer wall;
    wall.start();
    session_.app().reset();
    session_.app().timed([&] { store.generate(true); });
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (store.pendingCount() == 0 || wall.elapsed() > longestJobMs) loop.quit();
    });
    check.start(10);
    loop.exec();
    const double wallMs = double(wall.elapsed());
    add("job_worst_stall_ms", FigureKind::jobStall, probe.worstStallMs());
    add("job_p99_lateness_ms", FigureKind::cost, probe.p99LatenessMs());
    add("job_wall_ms", FigureKind::jobWall, wallMs);
    add("job_main_thread_busy_pct", FigureKind::info, 100 * session_.app().busyMs() / wallMs);
    add("job_timer_firings", FigureKind::info, probe.firings());
    const auto& segments = store.project()->segments;
    add("job_segments_with_takes", FigureKind::info,
        double(std::count_if(segments.begin(), segments.end(), [](const Segment& s) { return !s.takes.empty(); })));
}

}  // namespace

SizeFigures measureSize(MeteredApplication& app, LibraryShape shape) { return SizeRun(app, shape).run(); }
