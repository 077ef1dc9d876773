/*
 * Shows the state of the store and turns button presses into store calls. The presses set no
 * labels themselves: the store's change signals lead back to refresh, which reads everything anew.
 * The idle and job controls are both built once, and refresh swaps them by visibility according to
 * whether the selected segment has a job. The constructor must build both groups before its first
 * refresh, which uses their widgets.
 */
#include "ui/editor/generation_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "model/voice_job.h"
#include "model/voice_project.h"
#include "store/studio_store.h"
#include "ui/editor/project_counts.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"

GenerationBar::GenerationBar(StudioStore& store, QWidget* parent)
    : QWidget(parent), store_(store), summary_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      toggle_(new PillButton), toggleSymbol_(toggle_->addSymbol(QStringLiteral("waveform"), 10)),
      toggleText_(toggle_->addText({}, TextStyle::caption2.weighted(QFont::Medium))),
      primary_(new PillButton({.accent = std::nullopt, .isProminent = true})),
      primarySymbol_(primary_->addSymbol(QStringLiteral("sparkles"), 12)),
      primaryText_(primary_->addText({}, systemFont(12, QFont::DemiBold))),
      jobText_(styledLabel({}, TextStyle::caption.weighted(QFont::Medium), NamedColor::brand)) {
    summary_->setObjectName(QStringLiteral("summary"));
    toggle_->setObjectName(QStringLiteral("playerToggle"));
    toggle_->setSpacing(4);
    connect(toggle_, &QPushButton::clicked, this, [this] {
        // A directly connected slot still reads the old visibility here. The toggle's own symbol
        // and text follow from showPlaybackBarChanged.
        emit playerToggled();
        store_.setShowPlaybackBar(!store_.showPlaybackBar());
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(26, 12, 26, 12);
    row->setSpacing(12);
    row->addWidget(summary_);
    row->addWidget(toggle_);
    row->addStretch();
    // This call also creates generateAll_, which has no value before it. The returned widget has
    // no parent until the row takes it.
    idle_ = idleControls();
    job_ = jobControls();
    row->addWidget(idle_);
    row->addWidget(job_);
    // The local variable hides the method of the same name, hence this->refresh() both in the
    // lambda and below.
    auto* refresh = new LazyRefresh(*this, LazyRefresh::Hold::whileAncestorHides, [this] { this->refresh(); });
    // The signals can share one list only while they have the same type; one with other parameters
    // would need its own connect.
    for (const auto signal :
         {&StudioStore::workspaceChanged, &StudioStore::engineReadyChanged, &StudioStore::showPlaybackBarChanged}) {
        connect(&store_, signal, refresh, &LazyRefresh::request);
    }
    // The first fill is made directly, as no signal need arrive after construction.
    this->refresh();
}

QWidget* GenerationBar::idleControls() {
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    generateAll_ = smallButton(store_.tr(L10n::Key::generateUnfinished), QStringLiteral("square.stack"));
    generateAll_->setObjectName(QStringLiteral("generateAll"));
    // True asks for the unfinished segments; the primary button passes false for the selected one.
    connect(generateAll_, &QPushButton::clicked, this, [this] { store_.generate(true); });
    primary_->setObjectName(QStringLiteral("generatePrimary"));
    primaryText_->setObjectName(QStringLiteral("primaryText"));
    primary_->setToolTip(QStringLiteral("Generate the selected segment (Ctrl+Return)"));
    connect(primary_, &QPushButton::clicked, this, [this] { store_.generate(false); });
    row->addWidget(generateAll_);
    row->addWidget(primary_);
    return controls;
}

QWidget* GenerationBar::jobControls() {
    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("jobControls"));
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    jobText_->setObjectName(QStringLiteral("jobText"));
    QPushButton* queue = smallButton(QStringLiteral("Queue & Log"));
    queue->setObjectName(QStringLiteral("queueAndLog"));
    connect(queue, &QPushButton::clicked, this, [this] { store_.setQueueVisible(true); });
    QPushButton* cancel = smallButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelJob"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        // The job is looked up at the click, since the selection may have changed since the button
        // was built. With no segment or no job left, the click does nothing.
        const Segment* segment = store_.segment();
        if (const VoiceJob* job = segment ? store_.job(segment->id) : nullptr) store_.cancel(job->id);
    });
    row->addWidget(new Spinner(12));
    row->addWidget(jobText_);
    row->addWidget(queue);
    row->addWidget(cancel);
    return controls;
}

void GenerationBar::refresh() {
    const ProjectCounts counts = ProjectCounts::of(store_.project());
    // The third argument is only the plural ending: 1 gives "1 take in project", while 0 and 2
    // give "0 takes" and "2 takes".
    summary_->setText(QStringLiteral("%1 characters · %2 take%3 in project · autosave on")
                          .arg(counts.characters)
                          .arg(counts.takes)
                          .arg(counts.takes == 1 ? QString() : QStringLiteral("s")));
    const bool shown = store_.showPlaybackBar();
    toggleSymbol_->setSymbol(shown ? QStringLiteral("chevron.down") : QStringLiteral("waveform"));
    toggleText_->setText(store_.tr(shown ? L10n::Key::hidePlayer : L10n::Key::showPlayer));
    toggle_->setToolTip(shown ? QStringLiteral("Hide preview player") : QStringLiteral("Show preview player"));
    // The pill's content has changed width, so the row is told to ask for its size again.
    toggle_->updateGeometry();

    const Segment* segment = store_.segment();
    const VoiceJob* job = segment ? store_.job(segment->id) : nullptr;
    // Both lines test the same pointer, so exactly one group is shown. Without a selected segment
    // it is the idle one.
    idle_->setVisible(!job);
    job_->setVisible(job);
    if (job) {
        // Every status but running reads as queued.
        jobText_->setText(job->status == JobStatus::running ? QStringLiteral("Generating %1…").arg(job->segmentName)
                                                            : QStringLiteral("Queued in local engine"));
    }
    // Set even while the idle group is hidden, so it comes back in the right state when the job
    // ends.
    generateAll_->setEnabled(store_.engineReady());
    primary_->setEnabled(store_.engineReady());
    refreshPrimary();
}

void GenerationBar::refreshPrimary() {
    // The count comes from the store as a whole, not from the selected segment. The button can
    // therefore read "Queue new take (2 active)" while that segment has no job and the idle
    // controls are shown.
    const qint64 pending = store_.pendingCount();
    const Segment* segment = store_.segment();
    if (pending >= 1) {
        primarySymbol_->setSymbol(QStringLiteral("plus.circle"));
        primaryText_->setText(QStringLiteral("Queue new take (%1 active)").arg(pending));
    } else {
        primarySymbol_->setSymbol(QStringLiteral("sparkles"));
        // No selected segment counts as one without takes, so the text falls back to generateTake.
        const bool hasTakes = segment && !segment->takes.empty();
        primaryText_->setText(store_.tr(hasTakes ? L10n::Key::newTake : L10n::Key::generateTake));
    }
    primary_->updateGeometry();
}
