/*
 * Builds one card of the history list from a copied take and keeps its star, use badge and
 * playback marks up to date. The constructor works out the voice name and the file once, lays out
 * the title, script, metadata and progress bar, then fills two menus. Changes arrive by two ways:
 * setEntry() for a new state of the same take, and the shared player's signals, which lead to
 * showPlayback(). Clicks go out through the store or through the two callbacks handed in. Whether
 * the file exists is looked up only at construction and decides which actions are enabled.
 */
#include "ui/pages/history_row.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "audio/audio_player.h"
#include "model/duration_text.h"
#include "store/library_files.h"
#include "store/studio_store.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/file_drag.h"
#include "ui/kit/foreground.h"
#include "ui/kit/round_symbol_button.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/take_export.h"
#include "ui/pages/page_widgets.h"
#include "ui/sheets/clamped_label.h"

namespace {

// An empty symbol gives an item without an icon. The new action is returned so that the caller can
// connect or disable it.
QAction* addItem(QMenu* menu, const QString& symbol, const QString& text) {
    QAction* action = menu->addAction(text);
    if (!symbol.isEmpty()) action->setIcon(symbolIcon(symbol, QPalette::Text));
    return action;
}

}  // namespace

// The members are initialised in the order the header declares them, and the list relies on it:
// entry_ is filled before the voice name and file are read from it, and file_ before exists_. A
// path without a location leaves file_ empty, so exists_ is false without touching the disk.
// inUse_ and more_ stay null until titleLine() and buildMenus() create them.
HistoryRow::HistoryRow(StudioStore& store, HistoryEntry entry, AudioPlayer& player, ViewPlatform platform,
                       std::function<void()> remove, std::function<void()> play, QWidget* parent)
    : CardFrame({10, NamedColor::controlBackground, std::nullopt, 1}, parent),
      store_(store),
      entry_(std::move(entry)),
      voiceName_(store.voiceName(entry_.take.voiceID)),
      player_(player),
      platform_(std::move(platform)),
      remove_(std::move(remove)),
      file_(LibraryFiles::location(store.library(), entry_.take.path)),
      exists_(file_ && QFileInfo::exists(*file_)),
      play_(new RoundSymbolButton(38)),
      star_(new SymbolButton(QStringLiteral("star"), 14)),
      inUse_(nullptr),
      progress_(new QProgressBar),
      actions_(new QMenu(this)),
      context_(new QMenu(this)),
      more_(nullptr) {
    play_->setFill(exists_ ? ThemeColor(NamedColor::brand) : ThemeColor(NamedColor::secondary));
    play_->setEnabled(exists_);
    showStar();

    // HistoryRowHeights::of() counts on this limit of two lines when it adds a script's extra line
    // height twice; change both together.
    auto* script = new ClampedLabel(entry_.take.text, 2);
    script->setObjectName(QStringLiteral("script"));
    script->setFont(TextStyle::callout.font());
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    progress_->setAccessibleName(QStringLiteral("Playback position"));
    // The page gives every row one height, with the progress bar's room, so playing moves no row.
    QSizePolicy keepsRoom = progress_->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(keepsRoom);

    auto* info = new QVBoxLayout;
    info->setSpacing(6);
    info->addWidget(titleLine());
    info->addWidget(script);
    info->addWidget(metadataLine());
    info->addWidget(progress_);
    info->addStretch();

    // Must run before the row's layout is filled, because it creates more_, which is added there.
    buildMenus();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    row->addWidget(play_, 0, Qt::AlignTop);
    row->addLayout(info, 1);
    row->addSpacing(8);
    row->addWidget(star_, 0, Qt::AlignTop);
    row->addWidget(more_, 0, Qt::AlignTop);

    // The callback is moved into the connection, so play is empty from here on. The other callback
    // is kept in remove_ because two menu items share it.
    connect(play_, &QAbstractButton::clicked, this, std::move(play));
    connect(star_, &QAbstractButton::clicked, this, [this] { store_.toggleFavorite(entry_.id()); });
    // The player is shared by the page's rows, so each of its signals reaches all of them, and
    // showPlayback() works out whether this row is the one concerned.
    connect(&player_, &AudioPlayer::isPlayingChanged, this, &HistoryRow::showPlayback);
    connect(&player_, &AudioPlayer::positionChanged, this, &HistoryRow::showPlayback);
    connect(&player_, &AudioPlayer::durationChanged, this, &HistoryRow::showPlayback);
    connect(&player_, &AudioPlayer::loadedURLChanged, this, &HistoryRow::showPlayback);
    // The signals tell only of later changes. A row built while its take is already loaded needs
    // this call to show the right symbol, border and progress.
    showPlayback();
}

// The fonts and the project text are static so that HistoryRowHeights measures exactly what
// titleLine() draws. Styling a name in titleLine() without them would make the reckoned heights
// differ from the real ones.
QFont HistoryRow::segmentFont() { return TextStyle::callout.weighted(QFont::DemiBold).font(); }

QFont HistoryRow::projectFont() { return TextStyle::caption.font(); }

QString HistoryRow::projectText(const QString& projectName) { return QStringLiteral("· ") + projectName; }

// Sets inUse_, which setEntry() later shows or hides without a null check, so the constructor has
// to call this before the row is handed out. The object names are looked up from outside:
// HistoryScreen::measure() finds this widget by "titleLine".
QWidget* HistoryRow::titleLine() {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("titleLine"));
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* segment = new ElidedLabel(entry_.segmentName);
    segment->setFont(segmentFont());
    // The project's name gives way first; a segment's name only beyond a width of its own.
    segment->setMinimumWidth(std::min(segment->sizeHint().width(), 260));
    line->addWidget(segment);
    auto* project = new ElidedLabel(projectText(entry_.projectName));
    project->setFont(projectFont());
    setForeground(*project, NamedColor::secondary);
    // Only the project takes up spare width, which pushes the badges to the right edge.
    line->addWidget(project, 1);
    auto* inUse = new CapsuleBadge({.font = systemFont(9, QFont::DemiBold),
                                    .padding = {6, 2, 6, 2},
                                    .fill = {NamedColor::brand, 0.15},
                                    .text = NamedColor::brand});
    inUse->setText(QStringLiteral("In use"));
    inUse->setObjectName(QStringLiteral("inUse"));
    inUse->setVisible(entry_.isSelected);
    line->addWidget(inUse);
    inUse_ = inUse;
    // Added at construction or not at all: a file that vanishes or returns later changes nothing
    // in an existing row.
    if (!exists_) {
        QWidget* missing = PageWidgets::labelled(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("File missing"),
                                    TextStyle::caption2, NamedColor::orange);
        missing->setObjectName(QStringLiteral("fileMissing"));
        line->addWidget(missing);
    }
    return widget;
}

// Copies the old star and use into the new entry and compares the rest. If only the star went from
// unset to true, the two are then equal and the new entry is adopted; if the script changed too,
// they differ, and the row is left untouched with false as the answer. The other labels are never
// rewritten, so a field shown elsewhere must not be added to the exceptions without updating its
// label.
bool HistoryRow::setEntry(const HistoryEntry& entry) {
    HistoryEntry rest = entry;
    rest.take.favorite = entry_.take.favorite;
    rest.isSelected = entry_.isSelected;
    if (!(rest == entry_)) return false;
    entry_ = entry;
    showStar();
    inUse_->setVisible(entry_.isSelected);
    return true;
}

// A favorite that was never set counts as not starred. The accessible name tells what a click will
// do, not the present state, so it switches together with the symbol.
void HistoryRow::showStar() {
    const bool starred = entry_.take.favorite.value_or(false);
    star_->setSymbol(starred ? QStringLiteral("star.fill") : QStringLiteral("star"),
                     starred ? ThemeColor(NamedColor::yellow) : ThemeColor(NamedColor::secondary));
    star_->setAccessibleName(starred ? QStringLiteral("Remove star") : QStringLiteral("Star this take"));
}

// Reads voiceName_ as it was at construction. A renamed voice therefore needs a new row, which is
// why the page compares voiceName() before it calls setEntry().
QWidget* HistoryRow::metadataLine() {
    const AudioTake& take = entry_.take;
    auto* widget = new QWidget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    const auto add = [line](const QString& symbol, const QString& text) {
        line->addWidget(PageWidgets::labelled(symbol, text, TextStyle::caption, NamedColor::secondary));
    };
    add(QStringLiteral("clock"), QLocale().toString(take.created.toLocalTime().time(), QLocale::ShortFormat));
    add(QStringLiteral("waveform"), durationLabel(take.duration));
    add(QStringLiteral("person.wave.2"), voiceName_);
    add({}, QualityInfo::rawValue(take.quality));
    // The time it took to make the take is optional; without it the item is left out rather than
    // shown as zero.
    if (take.generationSeconds) add({}, QStringLiteral("made in ") + shortDuration(*take.generationSeconds));
    line->addStretch();
    return widget;
}

void HistoryRow::buildMenus() {
    // The handlers capture the row and read entry_ when triggered, so they act on the state last
    // adopted by setEntry().
    const auto open = [this] { store_.openTake(entry_); };
    const auto exportAs = [this](const QString& format) {
        TakeExport::run(store_, *platform_.filePanels, window(), entry_.take, entry_.segmentName,
                        TakeExport::suggestedName(entry_, format), format);
    };
    connect(addItem(actions_, QStringLiteral("slider.horizontal.3"), QStringLiteral("Open in Studio")),
            &QAction::triggered, this, open);
    actions_->addSeparator();
    for (const QString& format : {QStringLiteral("WAV"), QStringLiteral("MP3")}) {
        QAction* item = addItem(actions_, QStringLiteral("square.and.arrow.up"),
                                QStringLiteral("Export as %1…").arg(format));
        item->setEnabled(exists_);
        // exportAs and format are copied into the handler, since both are gone by the time the
        // item is chosen.
        connect(item, &QAction::triggered, this, [exportAs, format] { exportAs(format); });
    }
    connect(addItem(actions_, QStringLiteral("doc.on.doc"), QStringLiteral("Copy script text")), &QAction::triggered,
            this, [this] { QApplication::clipboard()->setText(entry_.take.text); });
    QAction* reveal = addItem(actions_, QStringLiteral("folder"), store_.tr(L10n::Key::showInFinder));
    reveal->setEnabled(exists_);
    // file_ holds a value whenever this item can be chosen: the item is enabled only with exists_,
    // which requires it.
    connect(reveal, &QAction::triggered, this, [this] { store_.platform().services->reveal(*file_); });
    actions_->addSeparator();
    connect(addItem(actions_, QStringLiteral("trash"), QStringLiteral("Move to Trash…")), &QAction::triggered, this,
            [this] { remove_(); });
    more_ = menuButton(actions_, 24, 14, QStringLiteral("More actions"));

    connect(context_->addAction(QStringLiteral("Open in Studio")), &QAction::triggered, this, open);
    connect(context_->addAction(QStringLiteral("Move to Trash…")), &QAction::triggered, this, [this] { remove_(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the row's own coordinates, while a popup menu is placed in screen
    // coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { context_->popup(mapToGlobal(at)); });
}

// Sets the whole playback look from the player's present state, so it can be called at any time
// and in any order of signals.
void HistoryRow::showPlayback() {
    // file_ is tested first so that a row without a file is never the current one, whatever the
    // player has loaded.
    const bool current = file_ && player_.loadedURL() == file_;
    const bool playing = current && player_.isPlaying();
    play_->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    play_->setAccessibleName(playing ? QStringLiteral("Pause take") : QStringLiteral("Play take"));
    setLook({10, NamedColor::controlBackground,
             current ? std::optional<ThemeColor>({NamedColor::brand, 0.5}) : std::nullopt, 1});
    progress_->setVisible(current);
    // Position 3 of a duration of 12 gives 0.25, which is 250 on the bar's scale of 1000. A
    // duration of 0 would divide by zero and counts as no progress; a position beyond the end is
    // held at full.
    const double fraction = player_.duration() > 0 ? std::min(player_.position() / player_.duration(), 1.0) : 0;
    progress_->setValue(current ? int(fraction * progress_->maximum()) : 0);
}

// Accepting the left press makes this row receive the moves that follow, and the remembered point
// is what mouseMoveEvent() measures the drag from.
void HistoryRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return CardFrame::mousePressEvent(event);
    pressedAt_ = event->position().toPoint();
    event->accept();
}

// Moves go on to the card until startsDrag() finds that a drag has begun; a take whose path gave
// no location never starts one.
void HistoryRow::mouseMoveEvent(QMouseEvent* event) {
    if (!file_ || !startsDrag(*event, pressedAt_)) return CardFrame::mouseMoveEvent(event);
    dragFile(this, *file_);
}
