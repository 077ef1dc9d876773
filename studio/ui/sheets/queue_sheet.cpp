/*
 * Shows the store's jobs as rows and turns clicks into store calls, keeping no job state of its
 * own. Each change the store announces runs refresh, which decides which buttons are visible and
 * has placeRows match the row widgets to the jobs. Takes play on the sheet's own player, after the
 * studio's has been stopped. Closing goes through the store's visibility flag, not through the
 * widget.
 */
#include "ui/sheets/queue_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "audio/audio_player.h"
#include "store/failure.h"
#include "store/studio_store.h"
#include "ui/kit/column_scroll_area.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/sheet_header.h"
#include "ui/kit/styled_text.h"
#include "ui/sheets/queue_row.h"
#include "ui/sheets/sheet_parts.h"

QueueSheet::QueueSheet(StudioStore& store, QWidget* parent)
    : Sheet(parent), store_(store), preview_(store.makePlayer()),
      allClear_(new EmptyState(QStringLiteral("checkmark.circle"), QStringLiteral("All clear"),
                               QStringLiteral("Your next generation job will appear here."))),
      clearFinished_(textButton(QStringLiteral("Clear finished"))),
      cancelAll_(textButton(QStringLiteral("Cancel all pending"))) {
    setWindowTitle(QStringLiteral("Generation queue"));
    allClear_->setObjectName(QStringLiteral("allClear"));
    clearFinished_->setObjectName(QStringLiteral("clearFinished"));
    cancelAll_->setObjectName(QStringLiteral("cancelAllPending"));
    QPushButton* done = textButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);

    QVBoxLayout* column = sheetColumn(*this, 680);
    column->addWidget(new SheetHeader(QStringLiteral("Generation queue"),
                                      QStringLiteral("One active job at a time. Closing this panel keeps work running."),
                                      [this] { close(); }));
    column->addWidget(allClear_);
    column->addWidget(buildList());
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    QLabel* note = styledLabel(QStringLiteral("Interrupted jobs never restart automatically. Saved takes live in History."),
                             TextStyle::caption, NamedColor::secondary);
    note->setWordWrap(true);
    footer->addWidget(note, 1);
    footer->addWidget(clearFinished_);
    footer->addWidget(cancelAll_);
    footer->addWidget(done);
    column->addLayout(footer);

    connect(done, &QPushButton::clicked, this, &QueueSheet::close);
    connect(clearFinished_, &QPushButton::clicked, this, [this] {
        // Stopped first, because the take now playing may belong to a job that is about to be
        // cleared.
        preview_->stop();
        store_.clearFinishedJobs();
    });
    connect(cancelAll_, &QPushButton::clicked, this, [this] { store_.cancelAll(); });
    connect(&store_, &StudioStore::changed, this, &QueueSheet::refresh);
    // The signal only tells of later changes, so the first fill is made by hand; buildList must
    // have set list_ by then.
    refresh();
}

QueueSheet::~QueueSheet() {
    preview_->stop();
    // The rows outlive the player by a moment: they go with the widget, after the members.
    disconnect(preview_.get(), nullptr, nullptr, nullptr);
}

QWidget* QueueSheet::buildList() {
    auto* rows = new QWidget;
    list_ = new QVBoxLayout(rows);
    list_->setContentsMargins(0, 0, 4, 0);
    list_->setSpacing(8);
    list_->addStretch();
    QScrollArea* scroll = columnScrollArea(rows);
    scroll->setObjectName(QStringLiteral("jobList"));
    scroll->setFixedHeight(360);
    // QScrollArea switches background filling on for the widget it is given, so this has to come
    // after the scroll area is made.
    rows->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void QueueSheet::refresh() {
    const auto& jobs = store_.workspace().jobs;
    allClear_->setVisible(jobs.empty());
    clearFinished_->setVisible(std::any_of(jobs.begin(), jobs.end(),
                                           [](const VoiceJob& job) { return !JobStatusInfo::active(job.status); }));
    cancelAll_->setVisible(store_.pendingCount() >= 1);
    placeRows();
}

// Walks the jobs from last to first, so the newest gets index 0. With rows B, A and a new job C, C
// goes in at 0, and B and A are then found at 1 and 2, so neither moves.
void QueueSheet::placeRows() {
    const auto& jobs = store_.workspace().jobs;
    std::map<QUuid, QueueRow*> kept;
    int index = 0;
    for (auto job = jobs.rbegin(); job != jobs.rend(); ++job, ++index) {
        QueueRow*& row = rows_[job->id];
        if (!row) {
            row = new QueueRow(store_, *preview_);
            connect(row, &QueueRow::playRequested, this, &QueueSheet::play);
            connect(row, &QueueRow::historyRequested, this, [this] {
                close();
                store_.setPage(AppPage::history);
            });
        }
        row->setJob(*job);
        // indexOf gives -1 for a new row, which differs from every index, so new and misplaced
        // rows take the same path.
        if (list_->indexOf(row) != index) {
            list_->removeWidget(row);
            list_->insertWidget(index, row);
        }
        kept[job->id] = row;
    }
    // Rows whose job is gone are still in the layout, pushed behind the kept ones; deleting a
    // widget also takes it out of its layout.
    for (auto& [id, row] : rows_) {
        if (!kept.count(id)) delete row;
    }
    rows_ = std::move(kept);
}

void QueueSheet::play(const QString& take) {
    store_.player().stop();
    // A second press on the loaded take toggles it instead of loading it again.
    if (preview_->loadedURL() == take) return preview_->toggle();
    if (const auto failure = failureOf([&] { preview_->load(take, true); })) store_.showAlert(*failure);
}

// Hides QWidget::close within this class: it does not close the widget itself but tells the store
// that the queue is no longer shown.
void QueueSheet::close() {
    preview_->stop();
    store_.setQueueVisible(false);
}

void QueueSheet::hideEvent(QHideEvent*) { preview_->stop(); }
