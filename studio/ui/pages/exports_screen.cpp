#include "ui/pages/exports_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "audio/audio_player.h"
#include "model/private_files.h"
#include "store/failure.h"
#include "store/studio_store.h"
#include "ui/kit/column_scroll_area.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/page_heading.h"
#include "ui/pages/export_row.h"
#include "ui/pages/page_playback.h"

namespace {

// The whole file as UTF-8; nothing when it cannot be read or is not valid UTF-8.
std::optional<QString> utf8Text(const QString& path) {
    QByteArray bytes;
    if (failureOf([&] { bytes = PrivateFiles::read(path); })) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

ExportsScreen::ExportsScreen(StudioStore& store, QWidget* parent)
    : QWidget(parent), store_(store), preview_(store.makePlayer()),
      empty_(new EmptyState(QStringLiteral("square.and.arrow.up"), QStringLiteral("No exports yet"),
                            QStringLiteral("Generate a take in Studio, listen, then export."))),
      rowList_(new QVBoxLayout) {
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
    page->addWidget(columnScrollArea(content));
    connect(&store_, &StudioStore::changed, this, &ExportsScreen::refresh);
    // The player announces a change inside the press that caused it: the rows go once that press has returned.
    connect(preview_.get(), &AudioPlayer::isPlayingChanged, this, &ExportsScreen::scheduleRefresh);
    connect(preview_.get(), &AudioPlayer::loadedURLChanged, this, &ExportsScreen::scheduleRefresh);
    stopOnLeaving(*this, *preview_);
    refresh();
}

// The sheet goes with the page, before anything of the page it could call is gone.
ExportsScreen::~ExportsScreen() {
    delete audiogram_.data();
    preview_->stop();
}

QList<ExportRow*> ExportsScreen::rows() const {
    QList<ExportRow*> list;
    for (int i = 0; i < rowList_->count(); ++i) list << static_cast<ExportRow*>(rowList_->itemAt(i)->widget());
    return list;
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

void ExportsScreen::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(this, &ExportsScreen::refresh, Qt::QueuedConnection);
}

void ExportsScreen::refresh() {
    refreshPending_ = false;
    while (QLayoutItem* item = rowList_->takeAt(0)) {
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    const std::vector<ExportRecord>& exports = store_.workspace().exports;
    empty_->setVisible(exports.empty());
    for (const ExportRecord& record : exports) rowList_->addWidget(row(record));
}

ExportRow* ExportsScreen::row(const ExportRecord& record) {
    const bool playing = preview_->isPlaying() && preview_->loadedURL() == record.path;
    auto* row = new ExportRow(store_, record, ExportPresence::of(record), playing);
    const auto act = [this, row](void (ExportRow::*signal)(), std::function<void(const ExportRecord&)> action) {
        connect(row, signal, this, [row, action] { action(row->record()); });
    };
    DesktopServices& services = *store_.platform().services;
    act(&ExportRow::playPressed, [this](const ExportRecord& r) { play(r); });
    act(&ExportRow::copySubtitlesPressed, [this](const ExportRecord& r) { copySubtitles(r); });
    act(&ExportRow::audiogramPressed, [this](const ExportRecord& r) { presentAudiogram(r); });
    act(&ExportRow::openSubtitlesPressed, [&services](const ExportRecord& r) { services.openFile(*r.srtPath); });
    act(&ExportRow::openVideoPressed, [&services](const ExportRecord& r) { services.openFile(*r.videoPath); });
    act(&ExportRow::revealPressed, [&services](const ExportRecord& r) { services.reveal(r.path); });
    act(&ExportRow::removePressed, [this](const ExportRecord& r) { store_.removeExportRecord(r.id); });
    return row;
}

void ExportsScreen::play(const ExportRecord& record) {
    store_.player().stop();
    if (auto failure = playOrToggle(*preview_, record.path)) store_.setAlert(*failure);
}

void ExportsScreen::copySubtitles(const ExportRecord& record) {
    const std::optional<QString> text = utf8Text(*record.srtPath);
    if (!text) return;
    QGuiApplication::clipboard()->setText(*text);
    store_.setNotice(store_.tr(L10n::Key::subtitlesCopied));
}

void ExportsScreen::presentAudiogram(const ExportRecord& record) {
    if (audiogram_) return;
    audiogram_ = new AudiogramSheet(store_, record, [this] { closeAudiogram(); }, this);
    audiogram_->open();
}

// The sheet asks from inside one of its own handlers: it goes once that has returned.
void ExportsScreen::closeAudiogram() {
    if (!audiogram_) return;
    audiogram_->hide();
    audiogram_->deleteLater();
    audiogram_ = nullptr;
}
