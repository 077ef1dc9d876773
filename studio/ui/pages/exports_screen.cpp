/*
 * Turns the workspace's export records into rows and carries out what their buttons ask for. All
 * row state is put together in refresh: it takes as many records as the batches allow, pairs each
 * with its files on disk and its playback, and lets rows_ keep, update or make the widgets.
 * Changes of the workspace and the player reach it through a LazyRefresh that holds them back
 * while the page is hidden; scrolling and showing the page call it directly. The actions pass the
 * row's record on to the store, the desktop services or the page's own player.
 */
#include "ui/pages/exports_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <span>

#include "audio/audio_player.h"
#include "model/private_files.h"
#include "store/failure.h"
#include "store/studio_store.h"
#include "ui/kit/column_scroll_area.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/ordered_layout.h"
#include "ui/kit/page_heading.h"
#include "ui/kit/row_batches.h"
#include "ui/pages/export_row.h"
#include "ui/pages/page_playback.h"

namespace {

constexpr std::size_t rowBatch = 20;

// The whole file as UTF-8; nothing when it cannot be read or is not valid UTF-8.
std::optional<QString> utf8Text(const QString& path) {
    QByteArray bytes;
    if (failureOf([&] { bytes = PrivateFiles::read(path); })) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The type has to be spelled out: the decoder returns an object that decodes only when
    // converted to a string, and hasError below tells something only after that.
    QString text = decoder(bytes);
    // Bytes that are not valid are replaced in the text rather than refused, so this flag is what
    // keeps a damaged text off the clipboard.
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

ExportsScreen::ExportsScreen(StudioStore& store, QWidget* parent)
    : QWidget(parent), store_(store), preview_(store.makePlayer()),
      empty_(new EmptyState(QStringLiteral("square.and.arrow.up"), QStringLiteral("No exports yet"),
                            QStringLiteral("Generate a take in Studio, listen, then export."))),
      rowList_(new QVBoxLayout),
      scroll_(nullptr),
      refresh_(new LazyRefresh(*this, LazyRefresh::Hold::whileHidden, [this] { refresh(); })),
      rows_({.key = [](const Shown& shown) { return shown.record.id; },
             .make = [this](const Shown& shown) { return row(shown); },
             .update =
                 [](ExportRow& row, const Shown& shown) {
                     // A row's record and files are fixed when it is built, so a difference in
                     // either is answered with false; a change of playback alone is applied to the
                     // existing row.
                     if (row.record() != shown.record || row.presence() != shown.presence) return false;
                     row.setPlaying(shown.playing);
                     return true;
                 }}) {
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(30, 30, 30, 30);
    stack->setSpacing(25);
    stack->addLayout(topRow());
    empty_->setObjectName(QStringLiteral("emptyState"));
    stack->addWidget(empty_);
    rowList_->setSpacing(25);
    stack->addLayout(rowList_);
    stack->addStretch();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    scroll_ = columnScrollArea(content);
    page->addWidget(scroll_);
    // refresh uses batches_ and scroll_ has to exist for it, so the first direct call to refresh
    // stands at the end of the constructor.
    batches_ = new RowBatches(*scroll_, rowBatch, [this] { refresh(); });
    connect(&store_, &StudioStore::workspaceChanged, refresh_, &LazyRefresh::request);
    // A row counts as playing by two facts, whether the player runs and which file it has loaded,
    // so a change of either has to reach the rows.
    connect(preview_.get(), &AudioPlayer::isPlayingChanged, refresh_, &LazyRefresh::request);
    connect(preview_.get(), &AudioPlayer::loadedURLChanged, refresh_, &LazyRefresh::request);
    stopOnLeaving(*this, *preview_);
    refresh();
}

// The sheet goes with the page, before anything of the page it could call is gone.
ExportsScreen::~ExportsScreen() {
    // Without a sheet the pointer is null, and deleting it does nothing.
    delete audiogram_.data();
    preview_->stop();
}

QList<ExportRow*> ExportsScreen::rows() const {
    QList<ExportRow*> list;
    // The cast relies on this layout holding nothing but rows; the empty state sits in the layout
    // around it.
    for (int i = 0; i < rowList_->count(); ++i) list << static_cast<ExportRow*>(rowList_->itemAt(i)->widget());
    return list;
}

// The page is kept between visits; each visit starts with the player stopped and empty, no sheet, at the top, and
// asks again which files are there.
void ExportsScreen::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. It is no new visit, so playback and scroll position stay.
    if (!event->spontaneous()) {
        closeAudiogram();
        preview_->clear();
        scroll_->verticalScrollBar()->setValue(0);
        // Has to come before the refresh, which asks the batches how many records to take.
        batches_->restart();
        refresh();
    }
    QWidget::showEvent(event);
}


QLayout* ExportsScreen::topRow() {
    auto* row = new QHBoxLayout;
    row->addWidget(new PageHeading(store_.tr(L10n::Key::exports), QStringLiteral("Ready for your next edit."),
                                   QStringLiteral("WAV for editing. MP3 for sharing.")),
                   1);
    auto* open = new QPushButton(QStringLiteral("Open library"));
    open->setObjectName(QStringLiteral("openLibrary"));
    connect(open, &QPushButton::clicked, this,
            [this] { store_.platform().services->openFile(store_.library().url(QStringLiteral("Exports"))); });
    row->addWidget(open, 0, Qt::AlignVCenter);
    return row;
}

// Rows, and the file system's answers, only for the first records; more as the page is scrolled towards them.
void ExportsScreen::refresh() {
    const std::vector<ExportRecord>& records = store_.workspace().exports;
    std::vector<Shown> shown;
    const std::size_t count = batches_->take(records.size());
    // The count may not exceed the number of records, since first does not check it.
    for (const ExportRecord& record : std::span(records).first(count)) {
        // Compared by path, so a paused file shows the play symbol, and two records with the same
        // path would both show as playing.
        const bool playing = preview_->isPlaying() && preview_->loadedURL() == record.path;
        shown.push_back({record, ExportPresence::of(record), playing});
    }
    // Goes by the records themselves, not by the rows built so far.
    empty_->setVisible(records.empty());
    const std::vector<ExportRow*> rows = rows_.show(shown);
    placeInOrder(*rowList_, 0, {rows.begin(), rows.end()});
}

ExportRow* ExportsScreen::row(const Shown& shown) {
    auto* row = new ExportRow(store_, shown.record, shown.presence, shown.playing);
    const auto act = [this, row](void (ExportRow::*signal)(), std::function<void(const ExportRecord&)> action) {
        // The record is read from the row at the press instead of being copied here. The action is
        // captured by value because the connection outlives this helper.
        connect(row, signal, this, [row, action] { action(row->record()); });
    };
    // The handlers below keep this reference, so the services must last as long as the rows do.
    DesktopServices& services = *store_.platform().services;
    act(&ExportRow::playPressed, [this](const ExportRecord& r) { play(r); });
    act(&ExportRow::copySubtitlesPressed, [this](const ExportRecord& r) { copySubtitles(r); });
    act(&ExportRow::audiogramPressed, [this](const ExportRecord& r) { presentAudiogram(r); });
    // The path is used without a check: the button exists only when the presence found a subtitle
    // file, which takes a path that is set. The video button below follows the same rule.
    act(&ExportRow::openSubtitlesPressed, [&services](const ExportRecord& r) { services.openFile(*r.srtPath); });
    act(&ExportRow::openVideoPressed, [&services](const ExportRecord& r) { services.openFile(*r.videoPath); });
    act(&ExportRow::revealPressed, [&services](const ExportRecord& r) { services.reveal(r.path); });
    act(&ExportRow::removePressed, [this](const ExportRecord& r) { store_.removeExportRecord(r.id); });
    return row;
}

void ExportsScreen::play(const ExportRecord& record) {
    // Stops the store's player at each press, even one that only pauses the preview, so the two
    // are not heard together.
    store_.player().stop();
    if (auto failure = playOrToggle(*preview_, record.path)) store_.showAlert(*failure);
}

void ExportsScreen::copySubtitles(const ExportRecord& record) {
    const std::optional<QString> text = utf8Text(*record.srtPath);
    // On a file that cannot be read or decoded, the clipboard keeps what it had and no notice
    // appears.
    if (!text) return;
    QGuiApplication::clipboard()->setText(*text);
    store_.showNotice(store_.tr(L10n::Key::subtitlesCopied));
}

void ExportsScreen::presentAudiogram(const ExportRecord& record) {
    // One sheet at a time: a press while one is open changes nothing.
    if (audiogram_) return;
    audiogram_ = new AudiogramSheet(store_, record, [this] { closeAudiogram(); }, this);
    audiogram_->open();
}

// The sheet asks from inside one of its own handlers: it goes once that has returned.
void ExportsScreen::closeAudiogram() {
    if (!audiogram_) return;
    audiogram_->hide();
    audiogram_->deleteLater();
    // The pointer would become null by itself only once the sheet is destroyed. Clearing it now
    // lets a new sheet open before that.
    audiogram_ = nullptr;
}
