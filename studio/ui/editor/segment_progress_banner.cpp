/*
 * Shows one of two prebuilt forms in a stacked layout, or hides the whole banner, as the store's
 * job for the segment and the live progress decide. refresh() makes that choice again after the
 * store, the live update or the start time signals a change, or the segment id is replaced. The
 * once-a-second timer rewrites just the elapsed time and runs while the banner is shown. Both
 * Cancel buttons lead to the same lookup of the segment's job.
 */
#include "ui/editor/segment_progress_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "model/duration_text.h"
#include "model/live_progress.h"
#include "model/voice_job.h"
#include "store/studio_store.h"
#include "ui/editor/brand_progress_bar.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_view.h"

SegmentProgressBanner::SegmentProgressBanner(StudioStore& store, LiveProgress& live, const QUuid& segmentID,
                                             QWidget* parent)
    : CardFrame({}, parent), store_(store), live_(live), segmentID_(segmentID), forms_(new QStackedLayout(this)),
      message_(styledLabel({}, TextStyle::caption.weighted(QFont::Medium), NamedColor::brand)),
      elapsed_(styledLabel({}, systemFont(9).withEqualWidthDigits(), NamedColor::secondary)),
      percent_(styledLabel({}, TextStyle::caption.weighted(QFont::DemiBold).withEqualWidthDigits(),
                           NamedColor::brand)),
      cancel_(smallButton(QStringLiteral("Cancel"))), bar_(new BrandProgressBar(6)), ticker_(new QTimer(this)) {
    message_->setObjectName(QStringLiteral("message"));
    elapsed_->setObjectName(QStringLiteral("elapsed"));
    percent_->setObjectName(QStringLiteral("percent"));
    // The labels, bar and Cancel button made above get their parent as runningBanner() lays them
    // out. That has to come before the first refresh(), because making a label without a parent
    // visible would open it as a window of its own.
    running_ = runningBanner();
    queued_ = queuedBanner();
    forms_->addWidget(running_);
    forms_->addWidget(queued_);
    ticker_->setInterval(1000);
    connect(ticker_, &QTimer::timeout, this, &SegmentProgressBanner::refreshElapsed);
    // This local hides the method of the same name, so calls to the method in here need this->.
    auto* refresh =
        new LazyRefresh(*this, LazyRefresh::Hold::whileAncestorHides, [this] { this->refresh(); });
    connect(&store_, &StudioStore::workspaceChanged, refresh, &LazyRefresh::request);
    connect(&live_, &LiveProgress::updateChanged, refresh, &LazyRefresh::now);
    connect(&live_, &LiveProgress::startedAtChanged, refresh, &LazyRefresh::now);
    this->refresh();
}

QWidget* SegmentProgressBanner::runningBanner() {
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("running"));
    auto* column = new QVBoxLayout(banner);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new Spinner(12));
    row->addWidget(message_, 1);
    row->addWidget(elapsed_);
    row->addWidget(percent_);
    cancel_->setObjectName(QStringLiteral("cancelRunning"));
    row->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &SegmentProgressBanner::cancelJob);
    column->addLayout(row);
    column->addWidget(bar_);
    return banner;
}

QWidget* SegmentProgressBanner::queuedBanner() {
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("queued"));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("clock.fill"), 11, NamedColor::orange));
    row->addWidget(styledLabel(QStringLiteral("Waiting in queue · will start automatically after current job"),
                               TextStyle::caption, NamedColor::secondary),
                   1);
    QPushButton* cancel = smallButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelQueued"));
    row->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &SegmentProgressBanner::cancelJob);
    return banner;
}

void SegmentProgressBanner::setSegmentID(const QUuid& segmentID) {
    segmentID_ = segmentID;
    // A new id raises no signal, so the banner is brought up to date here.
    refresh();
}

void SegmentProgressBanner::showEvent(QShowEvent*) { ticker_->start(); }

void SegmentProgressBanner::hideEvent(QHideEvent*) { ticker_->stop(); }

// The job is looked up at the click, so what gets cancelled is the job the segment has by then;
// with none, nothing happens.
void SegmentProgressBanner::cancelJob() {
    if (const VoiceJob* job = store_.job(segmentID_)) store_.cancel(job->id);
}

void SegmentProgressBanner::refresh() {
    const VoiceJob* job = store_.job(segmentID_);
    const auto& update = live_.update();
    // A queued job is settled first, as it needs no live update. Nothing here checks which segment
    // the update belongs to: the running status of this segment's job is what ties it to the card.
    if (job && job->status == JobStatus::queued) {
        setLook({8, ThemeColor(NamedColor::orange, 0.08), std::nullopt});
        forms_->setCurrentWidget(queued_);
        show();
        return;
    }
    if (!job || job->status != JobStatus::running || !update) {
        hide();
        return;
    }
    // The start of the job's message is the sign that it is stopping, so a message worded
    // otherwise would leave Cancel enabled and the live message showing.
    const bool stopping = job->message.startsWith(QStringLiteral("Stopping"));
    setLook({8, ThemeColor(NamedColor::brand, 0.07), ThemeColor(NamedColor::brand, 0.25)});
    forms_->setCurrentWidget(running_);
    message_->setText(stopping ? QStringLiteral("Stopping engine…") : update->message);
    percent_->setText(percentText(update->fraction) + u'%');
    bar_->setFraction(update->fraction);
    cancel_->setEnabled(!stopping);
    refreshElapsed();
    show();
}

void SegmentProgressBanner::refreshElapsed() {
    const auto& started = live_.startedAt();
    elapsed_->setVisible(started.has_value());
    // A start 12,500 ms before the platform's clock hands shortDuration() 12.5 seconds; dividing
    // by 1000.0 keeps the fraction.
    if (started) elapsed_->setText(shortDuration(started->msecsTo(store_.platform().now()) / 1000.0));
}
