/*
 * Shows one job of the queue with the actions its status allows. setJob() stores a copy of the
 * job, fills the row and ends with refreshPlay() and refreshProgress(), which also run on their
 * own when the preview player or the live progress changes. A timer of one second keeps the
 * elapsed time moving while progress is shown. Cancel, retry and the log go straight to the store,
 * whereas play and history are signals for the owner.
 */
#include "ui/sheets/queue_row.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "audio/audio_player.h"
#include "model/duration_text.h"
#include "model/live_progress.h"
#include "store/library_files.h"
#include "store/studio_store.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/foreground.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/whole_number.h"
#include "ui/sheets/clamped_label.h"

namespace {

struct StatusLook {
    // Points at a string literal, so the struct can be copied freely.
    const char* symbol;
    NamedColor color;
};

StatusLook statusLook(JobStatus status) {
    switch (status) {
        case JobStatus::completed: return {"checkmark.circle.fill", NamedColor::green};
        case JobStatus::running: return {"waveform", NamedColor::brand};
        case JobStatus::failed: return {"exclamationmark.circle", NamedColor::orange};
        // These statuses share the clock below. They are listed instead of covered by a default,
        // so that a compiler can warn about a status added later.
        case JobStatus::queued:
        case JobStatus::cancelled:
        case JobStatus::interrupted: break;
    }
    return {"clock", NamedColor::secondary};
}

// Raises the first letter only: a raw value "queued" would read "Queued". An empty value stays
// empty.
QString badgeText(JobStatus status) {
    const QString raw = JobStatusInfo::rawValue(status);
    return raw.left(1).toUpper() + raw.mid(1);
}

BadgeLook badgeLook(NamedColor color) {
    return {.font = TextStyle::caption2.weighted(QFont::Medium),
            .padding = {7, 2, 7, 2},
            .fill = ThemeColor(color, 0.12),
            .text = ThemeColor(color)};
}

constexpr FontRole kNumbers = TextStyle::caption.withEqualWidthDigits();

}  // namespace

// progress_ is missing from the initialisers because buildProgress() creates it further down;
// nothing may call refreshProgress() before that.
QueueRow::QueueRow(StudioStore& store, const AudioPlayer& preview, QWidget* parent)
    : CardFrame({10, ThemeColor(NamedColor::controlBackground), std::nullopt}, parent), store_(store), preview_(preview),
      icon_(new SymbolView(QStringLiteral("clock"), 18)), segment_(new ElidedLabel), project_(new ElidedLabel),
      badge_(new CapsuleBadge),
      text_(new ClampedLabel({}, 2)),
      message_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      progressMessage_(styledLabel({}, TextStyle::caption.weighted(QFont::Medium), NamedColor::brand)),
      elapsed_(styledLabel({}, kNumbers, NamedColor::secondary)), left_(styledLabel({}, kNumbers, NamedColor::secondary)),
      percent_(styledLabel({}, kNumbers.weighted(QFont::DemiBold), NamedColor::brand)), bar_(new QProgressBar),
      cancel_(textButton(QStringLiteral("Cancel"))), play_(textButton({})),
      history_(textButton(QStringLiteral("History"))), retry_(textButton(QStringLiteral("Retry"))),
      log_(textButton(QStringLiteral("Engine Log"))), ticker_(new QTimer(this)) {
    for (auto [widget, name] : {std::pair<QWidget*, const char*>{segment_, "segment"}, {project_, "project"},
                                {badge_, "badge"}, {text_, "text"},
                                {message_, "message"}, {progressMessage_, "progressMessage"}, {elapsed_, "elapsed"},
                                {left_, "timeLeft"}, {percent_, "percent"}, {cancel_, "cancel"}, {play_, "play"},
                                {history_, "history"}, {retry_, "retry"}, {log_, "engineLog"}}) {
        widget->setObjectName(QString::fromLatin1(name));
    }
    segment_->setFont(TextStyle::body.weighted(QFont::DemiBold).font());
    project_->setFont(TextStyle::caption.font());
    // The project gives way first; the segment's name is cut only when it alone is too long.
    project_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setForeground(*project_, NamedColor::secondary);
    text_->setFont(TextStyle::caption.font());
    setForeground(*text_, NamedColor::secondary);
    message_->setWordWrap(true);
    // The message can be selected, and so copied, with mouse or keyboard.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(segment_, 0);
    title->addWidget(project_, 1);
    title->addWidget(badge_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addLayout(title);
    texts->addWidget(text_);
    texts->addWidget(buildProgress());
    texts->addWidget(message_);

    auto* slot = new QVBoxLayout;
    slot->setContentsMargins(0, 2, 0, 0);
    slot->addWidget(icon_, 0, Qt::AlignHCenter | Qt::AlignTop);
    // Keeps the icon beside the title when the texts make the row taller.
    slot->addStretch();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addLayout(slot);
    row->addLayout(texts, 1);
    row->addLayout(buildActions());

    // Only the interval is set here; refreshProgress() decides when the timer runs.
    ticker_->setInterval(1000);
    connect(ticker_, &QTimer::timeout, this, &QueueRow::refreshElapsed);
    LiveProgress& live = store_.live();
    // The live progress belongs to the store and not to one job, so each row hears each change,
    // and refreshProgress() ignores it unless this row's job is running.
    connect(&live, &LiveProgress::updateChanged, this, &QueueRow::refreshProgress);
    connect(&live, &LiveProgress::startedAtChanged, this, &QueueRow::refreshProgress);
    connect(&preview_, &AudioPlayer::isPlayingChanged, this, &QueueRow::refreshPlay);
    // Needed besides the playing state: another file may be loaded, which changes whether the
    // player's file is this row's take.
    connect(&preview_, &AudioPlayer::loadedURLChanged, this, &QueueRow::refreshPlay);
}

// Text line and bar share one parent widget, so a single setVisible() shows or hides them
// together.
QWidget* QueueRow::buildProgress() {
    progress_ = new QWidget;
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(progressMessage_);
    line->addStretch();
    line->addWidget(elapsed_);
    line->addWidget(left_);
    line->addWidget(percent_);
    // A thousand steps let the bar move by tenths of a percent.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->setObjectName(QStringLiteral("progressBar"));
    auto* block = new QVBoxLayout(progress_);
    block->setContentsMargins(0, 2, 0, 0);
    block->setSpacing(4);
    block->addLayout(line);
    block->addWidget(bar_);
    return progress_;
}

// Hidden buttons take no room in a layout, so the column closes up around those that setJob()
// leaves visible.
QLayout* QueueRow::buildActions() {
    for (QPushButton* button : {cancel_, play_, history_, retry_}) button->setFont(TextStyle::caption.font());
    log_->setFlat(true);
    log_->setFont(TextStyle::caption2.font());
    setForeground(*log_, NamedColor::brand);

    auto* playRow = new QHBoxLayout;
    playRow->setSpacing(6);
    playRow->addWidget(play_);
    playRow->addWidget(history_);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(cancel_, 0, Qt::AlignRight);
    column->addLayout(playRow);
    column->addWidget(retry_, 0, Qt::AlignRight);
    column->addWidget(log_, 0, Qt::AlignRight);
    column->addStretch();

    // The handlers read job_ and take_ at the click, so one connection serves each job the row is
    // given later.
    connect(cancel_, &QPushButton::clicked, this, [this] { store_.cancel(job_.id); });
    connect(retry_, &QPushButton::clicked, this, [this] { store_.retry(job_.id); });
    connect(play_, &QPushButton::clicked, this, [this] {
        if (take_) emit playRequested(*take_);
    });
    connect(history_, &QPushButton::clicked, this, &QueueRow::historyRequested);
    connect(log_, &QPushButton::clicked, this, [this] {
        // The location is worked out again at the click, and nothing opens when there is none.
        if (const auto log = LibraryFiles::location(store_.library(), job_.log())) store_.platform().services->openFile(*log);
    });
    return column;
}

void QueueRow::setJob(const VoiceJob& job) {
    // Stored first, because refreshProgress() reads the status from job_; take_ likewise has to be
    // set before refreshPlay() below.
    job_ = job;
    const StatusLook look = statusLook(job.status);
    icon_->setSymbol(QString::fromLatin1(look.symbol));
    icon_->setColor(look.color);
    segment_->setText(job.segmentName);
    project_->setText(QStringLiteral("· ") + job.projectName);
    const bool running = job.status == JobStatus::running;
    // Only a running job has a coloured badge. A failed one has an orange icon but a grey badge.
    badge_->setLook(badgeLook(running ? NamedColor::brand : NamedColor::secondary));
    badge_->setText(badgeText(job.status));
    text_->setText(job.text);
    message_->setText(job.message);

    const bool active = JobStatusInfo::active(job.status);
    // Set only for a completed job whose output file exists now. If the file is gone, Play and
    // History disappear, and Retry stays hidden as well because the job is completed.
    take_ = job.status == JobStatus::completed && job.output ? LibraryFiles::existingFile(store_.library(), *job.output)
                                                             : std::nullopt;
    cancel_->setVisible(active);
    play_->setVisible(take_.has_value());
    history_->setVisible(take_.has_value());
    retry_->setVisible(!active && job.status != JobStatus::completed);
    // Read only here, so a change in the engine's readiness shows in the button at the next
    // setJob().
    retry_->setEnabled(store_.engineReady());
    log_->setVisible(LibraryFiles::existingFile(store_.library(), job.log()).has_value());
    refreshPlay();
    refreshProgress();
}

// Stops the ticks of a hidden row; the next refreshProgress() with something to show starts the
// timer again.
void QueueRow::hideEvent(QHideEvent*) { ticker_->stop(); }

void QueueRow::refreshProgress() {
    const auto& update = store_.live().update();
    // Progress and message exclude each other. A running job without an update yet still shows its
    // message.
    const bool showing = job_.status == JobStatus::running && update;
    progress_->setVisible(showing);
    message_->setVisible(!showing);
    if (!showing) {
        ticker_->stop();
        return;
    }
    progressMessage_->setText(update->message);
    left_->setVisible(update->eta.has_value());
    if (update->eta) left_->setText(QStringLiteral("· ~%1 left").arg(shortDuration(*update->eta)));
    percent_->setText(percentText(update->fraction) + u'%');
    // A fraction of 0.4567 becomes 456.7 and then 457; the clamp holds a value such as 1.2 at the
    // end of the bar.
    bar_->setValue(int(wholeNumber(std::clamp(update->fraction, 0.0, 1.0) * 1000, Rounding::toNearest)));
    refreshElapsed();
    // Starting an active timer begins its interval anew, so updates arriving faster than once a
    // second would hold back the tick for good.
    if (!ticker_->isActive()) ticker_->start();
}

void QueueRow::refreshElapsed() {
    const auto& started = store_.live().startedAt();
    elapsed_->setVisible(started.has_value());
    if (started) {
        // Dividing by 1000.0 turns milliseconds into seconds and keeps the fraction: 75500 becomes
        // 75.5.
        elapsed_->setText(QStringLiteral("Elapsed ") + shortDuration(started->msecsTo(store_.platform().now()) / 1000.0));
    }
}

void QueueRow::refreshPlay() {
    // The player is shared, so playing alone is not enough: while it plays another file, this row
    // keeps offering "Play".
    const bool playing = take_ && preview_.loadedURL() == take_ && preview_.isPlaying();
    play_->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    play_->setIcon(symbolIcon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                              QPalette::ButtonText));
}
