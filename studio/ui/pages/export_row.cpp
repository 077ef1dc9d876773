/*
 * Builds its widgets once from the record and presence it is given, without asking the disk
 * itself. The constructor adds the play button, the texts, the file buttons and the remove button
 * to one horizontal layout, so the order of those steps is the order on screen. Afterwards only
 * the play button's symbol and accessible name change, through setPlaying; another record or
 * presence needs a new row. Clicks leave as signals without arguments, and the receiver reads
 * record() for what they concern.
 */
#include "ui/pages/export_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/date_text.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/file_drag.h"
#include "ui/kit/round_symbol_button.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/verbatim_text.h"
#include "ui/pages/page_widgets.h"

namespace {

CapsuleBadge* badge(const QString& text, NamedColor hue, const QString& name) {
    auto* b = new CapsuleBadge({systemFont(8, QFont::Bold), {4, 1, 4, 1}, {hue, 0.15}, {hue}});
    b->setObjectName(name);
    b->setText(text);
    return b;
}

}  // namespace

ExportRow::ExportRow(const StudioStore& store, ExportRecord record, ExportPresence presence, bool playing,
                     QWidget* parent)
    : CardFrame({9, NamedColor::controlBackground, std::nullopt}, parent), record_(std::move(record)),
      presence_(presence), play_(new RoundSymbolButton(34)) {
    setObjectName(QStringLiteral("exportRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(15, 15, 15, 15);
    row->setSpacing(14);
    row->addWidget(playButton());
    // Uses the same method as later updates, so a new row and an updated one look alike.
    setPlaying(playing);
    // The texts take the spare width, which pushes the buttons after them to the right edge.
    row->addWidget(texts(), 1);
    addFileButtons(store);
    auto* remove = new SymbolButton(QStringLiteral("xmark"), 11, NamedColor::secondary);
    remove->setObjectName(QStringLiteral("remove"));
    remove->setToolTip(QStringLiteral("Remove from export list"));
    remove->setAccessibleName(QStringLiteral("Remove from export list"));
    connect(remove, &QAbstractButton::clicked, this, &ExportRow::removePressed);
    row->addWidget(remove);
}

QWidget* ExportRow::playButton() {
    play_->setObjectName(QStringLiteral("play"));
    // Fill and enabled state follow the same flag, which stays fixed for the life of the row. A
    // record whose path is a folder therefore gets a grey, disabled button.
    play_->setFill(presence_.audioFile ? NamedColor::brand : NamedColor::secondary);
    play_->setEnabled(presence_.audioFile);
    connect(play_, &QAbstractButton::clicked, this, &ExportRow::playPressed);
    return play_;
}

void ExportRow::setPlaying(bool playing) {
    play_->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    play_->setAccessibleName(playing ? QStringLiteral("Pause export") : QStringLiteral("Play export"));
}

QWidget* ExportRow::texts() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(titleRow());
    // The form of arg that takes several strings fills all places in one pass, so a percent sign
    // and digit inside one value are not mistaken for a place still to be filled.
    QLabel* details = styledLabel(QStringLiteral("%1 · %2 segment(s) · %3")
                                      .arg(record_.format, QString::number(record_.segments), abbreviatedDateTime(record_.created)),
                                  TextStyle::caption, NamedColor::secondary);
    details->setObjectName(QStringLiteral("details"));
    layout->addWidget(details);
    return column;
}

QWidget* ExportRow::titleRow() {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* name = new ElidedLabel(record_.name);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(TextStyle::headline.font());
    row->addWidget(name, 0);
    // These two badges go by the record alone and stay when the subtitle file is gone from disk,
    // whereas the copy and open buttons need the file itself.
    if (record_.srtPath) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(4);
        pair->addWidget(badge(QStringLiteral("SRT"), NamedColor::green, QStringLiteral("srtBadge")));
        pair->addWidget(badge(QStringLiteral("VTT"), NamedColor::blue, QStringLiteral("vttBadge")));
        row->addLayout(pair);
    }
    if (presence_.video) row->addWidget(badge(QStringLiteral("MP4"), NamedColor::purple, QStringLiteral("mp4Badge")));
    // Shown only when the path is neither a file nor a folder. In that case the play button is
    // disabled and the reveal button left out as well.
    if (!presence_.audioPresent()) {
        QWidget* missing = PageWidgets::labelled(QStringLiteral("exclamationmark.triangle"),
                                                 QStringLiteral("File moved or deleted"), TextStyle::caption2,
                                                 NamedColor::orange);
        missing->setObjectName(QStringLiteral("missing"));
        row->addWidget(missing);
    }
    // Takes up the remaining width, so the badges stay next to the name instead of spreading over
    // the row.
    row->addStretch(1);
    return box;
}

void ExportRow::addFileButtons(const StudioStore& store) {
    // This is the layout the constructor installs, so the method can run only after that; the cast
    // itself checks nothing. The buttons are appended, which puts them between the texts and the
    // remove button.
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Captures by reference are enough, because the helper is used only during this call; connect
    // keeps its own copy of the signal pointer.
    const auto add = [&](QPushButton* button, const char* name, void (ExportRow::*signal)()) {
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, signal);
        row->addWidget(button);
    };
    if (presence_.subtitles) {
        add(smallButton(store.tr(L10n::Key::copySubtitles), QStringLiteral("doc.on.doc")), "copySubtitles",
            &ExportRow::copySubtitlesPressed);
        QPushButton* open = smallButton(QStringLiteral("SRT"), QStringLiteral("captions.bubble"));
        open->setToolTip(Verbatim::toolTip(store.tr(L10n::Key::openSubtitles)));
        add(open, "openSubtitles", &ExportRow::openSubtitlesPressed);
    }
    // An existing video takes the place of the offer to make one. With no video, the offer needs
    // an audio file, so an export recorded as a folder shows neither button.
    if (presence_.video) {
        add(smallButton(QStringLiteral("Video"), QStringLiteral("play.rectangle.fill")), "video",
            &ExportRow::openVideoPressed);
    } else if (presence_.audioFile) {
        QPushButton* audiogram = smallButton(QStringLiteral("Audiogram"), QStringLiteral("film"));
        audiogram->setToolTip(Verbatim::toolTip(store.tr(L10n::Key::audiogramPrompt)));
        add(audiogram, "audiogram", &ExportRow::audiogramPressed);
    }
    if (presence_.audioPresent()) {
        add(textButton(store.tr(L10n::Key::showInFinder), QStringLiteral("folder")), "reveal",
            &ExportRow::revealPressed);
    }
}

void ExportRow::mousePressEvent(QMouseEvent* event) {
    // Kept in the row's own coordinates as the starting point against which later moves are
    // judged.
    if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
    CardFrame::mousePressEvent(event);
}

void ExportRow::mouseMoveEvent(QMouseEvent* event) {
    // Until the move counts as a drag, it is passed on as an ordinary one.
    if (!startsDrag(*event, pressedAt_)) return CardFrame::mouseMoveEvent(event);
    dragFile(this, record_.path);
}
