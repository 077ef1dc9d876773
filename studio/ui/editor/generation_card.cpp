/*
 * Joins two sources: the store's running job and the live progress update. Signals from either
 * lead to refresh, which hides the card when one of them is missing and otherwise fills every row
 * before showing it. The card thus controls its own visibility, and refresh has to keep running
 * while it is hidden. Show and hide events start and stop a one-second timer that renews only the
 * elapsed time, so that it advances between progress reports.
 */
#include "ui/editor/generation_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "model/duration_text.h"
#include "model/live_progress.h"
#include "model/synthesis_device.h"
#include "model/voice_job.h"
#include "store/studio_store.h"
#include "ui/editor/brand_progress_bar.h"
#include "ui/editor/stage_capsule.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"

namespace {

// In the order of the ranks from currentRank: rank 1 is index 0. A new stage needs a title here, a
// rank there and a larger stages_ array.
constexpr std::array<const char*, 4> kStageTitles = {"Load Model", "Prepare Voice", "Synthesize Speech",
                                                     "Save Audio"};

// Starting has no stage of its own: it counts as the first.
int currentRank(GenerationPhase phase) {
    // With no default case, a compiler can warn when a phase is added but not ranked. The return
    // after the switch serves values outside the enumeration.
    switch (phase) {
        case GenerationPhase::starting:
        case GenerationPhase::loading: return 1;
        case GenerationPhase::preparing: return 2;
        case GenerationPhase::synthesizing: return 3;
        case GenerationPhase::saving: return 4;
    }
    return 1;
}

QString timeLeft(const GenerationUpdate& update) {
    // A known estimate wins at any fraction. Without one, 0.1 reads as still estimating, while 0.2
    // and above read as finishing.
    if (update.eta) return QStringLiteral("About %1 left").arg(shortDuration(*update.eta));
    return update.fraction < 0.2 ? QStringLiteral("Estimating time…") : QStringLiteral("Finishing synthesis…");
}

}  // namespace

GenerationCard::GenerationCard(StudioStore& store, LiveProgress& live, QWidget* parent)
    : CardFrame({10, ThemeColor(NamedColor::brand, 0.08), ThemeColor(NamedColor::brand, 0.35)}, parent),
      store_(store), live_(live), title_(styledLabel({}, TextStyle::callout.weighted(QFont::DemiBold))),
      detail_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      subline_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      percent_(styledLabel({}, TextStyle::title3.weighted(QFont::DemiBold).withEqualWidthDigits(), NamedColor::brand)),
      bar_(new BrandProgressBar(8)), clock_(new SymbolView(QStringLiteral("clock"), 11)),
      elapsed_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      timeLeft_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      parts_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      queue_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      cancel_(smallButton(QStringLiteral("Cancel"))),
      loadingNote_(styledLabel(QStringLiteral("Loading 3.55 GB of local model weights into memory. You can continue "
                                              "editing or browsing takes while this runs."),
                               systemFont(9), NamedColor::tertiary)),
      ticker_(new QTimer(this)) {
    setObjectName(QStringLiteral("generationCard"));
    for (auto [label, name] : {std::pair{title_, "title"}, {detail_, "detail"}, {subline_, "subline"},
                               {percent_, "percent"}, {elapsed_, "elapsed"}, {timeLeft_, "timeLeft"},
                               {parts_, "parts"}, {queue_, "queue"}, {loadingNote_, "loadingNote"}}) {
        label->setObjectName(QString::fromLatin1(name));
    }
    cancel_->setObjectName(QStringLiteral("cancel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    // The inner layouts are made without a parent; their widgets become the card's children once
    // the layout is added to column.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new Spinner(16), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(title_);
    titleLine->addWidget(detail_);
    titleLine->addStretch();
    texts->addLayout(titleLine);
    texts->addWidget(subline_);
    header->addLayout(texts, 1);
    header->addWidget(percent_, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(bar_);

    auto* stageRow = new QHBoxLayout;
    stageRow->setSpacing(6);
    for (size_t i = 0; i < stages_.size(); ++i) {
        stages_[i] = new StageCapsule(QString::fromUtf8(kStageTitles[i]));
        stageRow->addWidget(stages_[i]);
    }
    stageRow->addStretch();
    column->addLayout(stageRow);

    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(10);
    clock_->setColor(NamedColor::secondary);
    auto* elapsedBox = new QHBoxLayout;
    elapsedBox->setSpacing(4);
    elapsedBox->addWidget(clock_);
    elapsedBox->addWidget(elapsed_);
    timeRow->addLayout(elapsedBox);
    for (QLabel* label : {timeLeft_, parts_, queue_}) timeRow->addWidget(label);
    timeRow->addStretch();
    QPushButton* queueButton = linkButton(QStringLiteral("Queue & Log"), TextStyle::caption);
    timeRow->addWidget(queueButton);
    timeRow->addWidget(cancel_);
    column->addLayout(timeRow);
    loadingNote_->setWordWrap(true);
    column->addWidget(loadingNote_);

    connect(queueButton, &QPushButton::clicked, this, [this] { store_.setQueueVisible(true); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Asks for the running job at the time of the click; if it has ended meanwhile, nothing is
        // cancelled.
        if (const VoiceJob* job = store_.runningJob()) store_.cancel(job->id);
    });
    ticker_->setInterval(1000);
    connect(ticker_, &QTimer::timeout, this, &GenerationCard::refreshElapsed);
    // The card hides itself when idle, so being hidden must not by itself hold back a refresh, or
    // show() would never be reached again.
    auto* refresh = new LazyRefresh(*this, LazyRefresh::Hold::whileAncestorHides, [this] { this->refresh(); });
    connect(&store_, &StudioStore::workspaceChanged, refresh, &LazyRefresh::request);
    connect(&live_, &LiveProgress::updateChanged, refresh, &LazyRefresh::now);
    connect(&live_, &LiveProgress::startedAtChanged, refresh, &LazyRefresh::now);
    this->refresh();
}

void GenerationCard::showEvent(QShowEvent*) { ticker_->start(); }

// No ticks are spent on a hidden card. The next showing starts a full interval, which is harmless
// because refresh sets the elapsed time before show().
void GenerationCard::hideEvent(QHideEvent*) { ticker_->stop(); }

void GenerationCard::refresh() {
    const VoiceJob* job = store_.runningJob();
    const auto& update = live_.update();
    // Both are needed: the job gives the names and quality, the update the phase and numbers. A
    // job that has not reported yet keeps the card hidden.
    if (!job || !update) {
        hide();
        return;
    }
    // Stopping is recognised only by how the job's message begins, with case respected. Rewording
    // that message where it is set would leave Cancel enabled and the subline unchanged.
    const bool stopping = job->message.startsWith(QStringLiteral("Stopping"));
    const QString percent = percentText(update->fraction);
    title_->setText(QStringLiteral("Generating · ") + job->segmentName);
    // The two-argument form of arg fills both places in one pass, so a "%2" inside the first text
    // would not be replaced.
    detail_->setText(QStringLiteral("(%1 · %2)").arg(QualityInfo::rawValue(job->quality), synthesisDevice(job->cpu)));
    subline_->setText(stopping ? QStringLiteral("Stopping the voice engine…") : update->message);
    percent_->setText(percent + u'%');
    // The bar gets the raw fraction and clamps it itself, so at 0 it shows a dot while the
    // percentage is worked out from 0.
    bar_->setFraction(update->fraction);
    const int current = currentRank(update->phase);
    // Ranks count from 1 and indexes from 0. While synthesizing, current is 3: stages 1 and 2 are
    // done, 3 is current and 4 pending.
    for (int rank = 1; rank <= int(stages_.size()); ++rank) {
        stages_[size_t(rank - 1)]->setState(rank < current    ? StageCapsule::State::done
                                            : rank == current ? StageCapsule::State::current
                                                              : StageCapsule::State::pending);
    }
    timeLeft_->setText(timeLeft(*update));
    parts_->setVisible(update->totalParts >= 2);
    // The part in work is one past those completed: 2 of 5 done reads "Part 3 of 5". The min keeps
    // 5 of 5 from reading "Part 6 of 5". A single part hides the label.
    parts_->setText(QStringLiteral("Part %1 of %2")
                        .arg(std::min(update->completedParts + 1, update->totalParts))
                        .arg(update->totalParts));
    const qint64 pending = store_.pendingCount();
    // The running job is taken as one of the pending: 3 pending reads "2 more in queue". At 1
    // nothing else waits and the label is hidden, so its "0 more" is not seen.
    queue_->setVisible(pending >= 2);
    queue_->setText(QStringLiteral("%1 more in queue").arg(pending - 1));
    // Stays off while stopping, so that a second press can't cancel the same job again.
    cancel_->setEnabled(!stopping);
    loadingNote_->setVisible(update->phase == GenerationPhase::starting || update->phase == GenerationPhase::loading);
    setAccessibleName(QStringLiteral("Generating %1, %2 percent. %3").arg(job->segmentName, percent, update->message));
    // Done before show(), so the card doesn't appear with an old time and wait up to a second for
    // the first tick.
    refreshElapsed();
    show();
}

void GenerationCard::refreshElapsed() {
    const auto& started = live_.startedAt();
    // Without a start time the clock symbol and the text disappear together.
    clock_->setVisible(started.has_value());
    elapsed_->setVisible(started.has_value());
    if (started) {
        // Dividing by 1000.0 keeps the fraction: 1500 ms is passed on as 1.5 seconds. The current
        // time comes from the store's platform, not from the system clock directly.
        elapsed_->setText(QStringLiteral("Elapsed ") + shortDuration(started->msecsTo(store_.platform().now()) / 1000.0));
    }
}
