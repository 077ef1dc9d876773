/*
 * Turns the segment's takes into a list of row states, then builds widgets for the rows in reach
 * and puts spacers where the others would be. refresh() rereads the store and the player and ends
 * in place(), which gets the indexes from wanted(), has the keyed rows supply the widgets, notes
 * their heights and leaves the ordering to layOut(). The scroll helper's callback and the show
 * event enter at place() directly and work from the list the last refresh() left. Row actions go
 * to the store, the player or the platform's dialogs and panels, and the store's and player's
 * signals lead back to refresh().
 */
#include "ui/editor/segment_takes_strip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <algorithm>

#include "model/safe_file_name.h"
#include "model/voice_project.h"
#include "store/library_files.h"
#include "store/studio_store.h"
#include "ui/kit/focus_chain.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/ordered_layout.h"
#include "ui/kit/scroll_reach.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/take_export.h"

namespace {

// Both the list's layout and the height sums in wanted() and layOut() use this; if they differed,
// the spacers would no longer match the rows they stand for.
constexpr int kRowSpacing = 4;

// The result points into the store's project, so use it at once and don't keep it. It is null
// without a project or when the project has no segment with the id.
const Segment* findSegment(const StudioStore& store, const QUuid& id) {
    const VoiceProject* project = store.project();
    if (!project) return nullptr;
    for (const Segment& s : project->segments) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

}  // namespace

SegmentTakesStrip::SegmentTakesStrip(StudioStore& store, ViewPlatform platform, const QUuid& segmentID,
                                     QWidget* parent)
    : QWidget(parent), store_(store), platform_(std::move(platform)), segmentID_(segmentID),
      header_(styledLabel({}, systemFont(11, QFont::DemiBold), NamedColor::secondary)), list_(new QVBoxLayout),
      refresh_(new LazyRefresh(*this, LazyRefresh::Hold::whileAncestorHides, [this] { refresh(); })),
      reach_(new ScrollReach(*this, [this] { place(); })),
      rows_({.key = [](const Shown& shown) { return shown.take.id; },
             .make = [this](const Shown& shown) { return makeRow(shown); },
             .update = [](TakeRow& row, const Shown& shown) {
                 row.showTake(shown.take, shown.state, shown.voiceName);
                 return true;
             }}),
      placeable_(parent == nullptr) {
    setObjectName(QStringLiteral("takesStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolView(QStringLiteral("clock.arrow.circlepath"), 11, NamedColor::secondary));
    header_->setObjectName(QStringLiteral("header"));
    header->addWidget(header_);
    header->addWidget(styledLabel(QStringLiteral("· All generated takes are kept"), systemFont(10), NamedColor::tertiary));
    header->addStretch();
    QPushButton* history = linkButton(QStringLiteral("Full History"), systemFont(10, QFont::Medium));
    history->setIcon(symbolIcon(QStringLiteral("arrow.right"), NamedColor::brand));
    history->setIconSize({10, 10});
    // The arrow follows the text, as a button laid out right to left places its icon.
    history->setLayoutDirection(Qt::RightToLeft);
    history->setObjectName(QStringLiteral("fullHistory"));
    connect(history, &QPushButton::clicked, this, [this] { store_.setPage(AppPage::history); });
    header->addWidget(history);
    fullHistory_ = history;
    column->addLayout(header);
    headerRow_ = header;
    list_->setSpacing(kRowSpacing);
    column->addLayout(list_);
    column->addStretch();
    // A row's playing mark depends on the player as well as the store, so all three signals lead
    // to the same refresh.
    connect(&store_, &StudioStore::workspaceChanged, refresh_, &LazyRefresh::request);
    connect(&store_.player(), &AudioPlayer::isPlayingChanged, refresh_, &LazyRefresh::request);
    connect(&store_.player(), &AudioPlayer::loadedURLChanged, refresh_, &LazyRefresh::request);
    refresh();
}

std::optional<QString> SegmentTakesStrip::fileOf(const AudioTake& take) const {
    return LibraryFiles::location(store_.library(), take.path);
}

void SegmentTakesStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Until this is set, place() returns at once, and a refresh() merely updates the list and
    // header.
    placeable_ = true;
    place();
}

void SegmentTakesStrip::refresh() {
    const Segment* segment = findSegment(store_, segmentID_);
    const QList<AudioTake> takes = segment ? segment->takes : QList<AudioTake>{};
    const AudioPlayer& player = store_.player();
    shown_.clear();
    shown_.reserve(size_t(takes.size()));
    // Takes are numbered by position, from 1 for the first in the segment's list. Three takes give
    // rows 3, 2, 1, with 3 marked as the newest; should one leave the list, those after it move
    // down a number. Without a segment the list is empty, so the loop never reaches the null
    // pointer.
    for (int n = int(takes.size()); n >= 1; --n) {
        const AudioTake& take = takes[n - 1];
        const TakeRowState state{n, n == int(takes.size()), segment->selectedTakeID == take.id,
                                 player.isPlaying() && player.loadedURL() == fileOf(take)};
        shown_.push_back({take, state, store_.voiceName(take.voiceID)});
    }
    forgetGoneHeights();
    // Becoming visible can run showEvent(), and through it place(), right here, so shown_ has to
    // be complete before this line.
    setVisible(!takes.empty());
    segmentName_ = segment ? segment->name : QString();
    header_->setText(QStringLiteral("Take History (%1)").arg(takes.size()));
    place();
}

// Rows never built are taken to be as high as the first row built, so a strip that has none yet builds its newest.
void SegmentTakesStrip::place() {
    // The flag keeps a callback that arrives while rows are being built or laid out from starting
    // a second placement inside the first.
    if (placing_ || !placeable_) return;
    const QScopedValueRollback guard(placing_, true);
    const bool measured = usualHeight_ > 0;
    // Until a row has been measured there is no height to reckon with, so the first pass builds
    // row 0 alone. With ten takes and a first row 40 high, the second pass counts the other nine
    // as 40 each and picks those in reach.
    const std::vector<std::size_t> indexes =
        measured || shown_.empty() ? wanted() : std::vector<std::size_t>{0};
    std::vector<Shown> items;
    items.reserve(indexes.size());
    for (const std::size_t index : indexes) items.push_back(shown_[index]);
    const std::vector<TakeRow*> rows = rows_.show(items);
    // The size hint is used because the layout may not have given a new row its geometry yet. A
    // height stays on record after its row is dropped, so the spacer replacing the row can match
    // it.
    for (TakeRow* row : rows) heights_.insert(row->take().id, row->sizeHint().height());
    if (!rows.empty() && !measured) usualHeight_ = rows.front()->sizeHint().height();
    layOut(indexes, rows);
    // The tab order is rebuilt when the widgets or their order differ. placed_ may name rows
    // dropped since, so its pointers are compared but must not be followed.
    if (rows != placed_) chainFocus(fullHistory_, {rows.begin(), rows.end()});
    placed_ = rows;
    if (!measured && usualHeight_ > 0) {
        // The guard is still in force here, so the flag is cleared by hand to let the second pass
        // in. That pass finds usualHeight_ set and cannot repeat itself again.
        placing_ = false;
        place();
    }
}

void SegmentTakesStrip::forgetGoneHeights() {
    // Heights of vanished takes may linger while the table is no larger than the list; being
    // looked up by id, they affect no other row. Twelve heights against ten takes trigger the
    // clean-up.
    if (heights_.size() <= qsizetype(shown_.size())) return;
    QHash<QUuid, int> kept;
    for (const Shown& shown : shown_) {
        if (const auto found = heights_.constFind(shown.take.id); found != heights_.constEnd()) {
            kept.insert(shown.take.id, *found);
        }
    }
    heights_ = std::move(kept);
}

int SegmentTakesStrip::heightOf(std::size_t index) const {
    return heights_.value(shown_[index].take.id, usualHeight_);
}

// Rows are built within a screen of the view and kept within two, so that a view moving back and forth a little
// neither builds nor drops rows at its edges.
std::vector<std::size_t> SegmentTakesStrip::wanted() const {
    const std::optional<std::pair<int, int>> near = reach_->span(1);
    const std::optional<std::pair<int, int>> far = reach_->span(2);
    const std::optional<std::size_t> kept = held();
    std::vector<std::size_t> indexes;
    int top = listTop();
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const int bottom = top + heightOf(i);
        const auto within = [&](const std::optional<std::pair<int, int>>& span) {
            // Without a span, every row counts as within reach. Both comparisons are strict: with
            // the list starting at 30 and rows 40 high, row 0 covers 30 to 70 and row 1 starts at
            // 74, so a span ending at 74 takes the first and not the second.
            return !span || (bottom > span->first && top < span->second);
        };
        // The wider span keeps a row that already exists but never builds one. Indexes come out in
        // ascending order, which layOut() relies on.
        if (within(near) || kept == i || (within(far) && rows_.row(shown_[i].take.id))) indexes.push_back(i);
        top = bottom + kRowSpacing;
    }
    return indexes;
}

// Where the first row goes, known before the layout has placed anything.
int SegmentTakesStrip::listTop() const {
    const QLayout* column = layout();
    // With a top margin of 4, a header 20 high and a spacing of 6, the first row starts at 30.
    return column->contentsMargins().top() + headerRow_->sizeHint().height() + column->spacing();
}

// Climbs from the focused widget, then from the open popup, to a row of this strip; rows of other
// strips are passed over. A row whose take has left the list does not count, so it can go even
// while focused.
std::optional<std::size_t> SegmentTakesStrip::held() const {
    for (QWidget* widget : {QApplication::focusWidget(), QApplication::activePopupWidget()}) {
        for (; widget; widget = widget->parentWidget()) {
            const auto* row = qobject_cast<const TakeRow*>(widget);
            if (!row || row->parentWidget() != this) continue;
            for (std::size_t i = 0; i < shown_.size(); ++i) {
                if (shown_[i].take.id == row->take().id) return i;
            }
        }
    }
    return std::nullopt;
}

// Each run of rows not built is one empty space as tall as they would be, so the page keeps its height.
void SegmentTakesStrip::layOut(const std::vector<std::size_t>& indexes, const std::vector<TakeRow*>& rows) {
    std::vector<QWidget*> widgets;
    std::size_t gaps = 0;
    const auto gap = [&](std::size_t from, std::size_t to) {
        if (from == to) return;
        if (gaps == gaps_.size()) gaps_.push_back(new QWidget(this));
        QWidget* space = gaps_[gaps++];
        // A run of n rows has n - 1 spacings inside it, and the layout adds those around it. Three
        // rows of 40 give -4 + 3 × 44 = 128, the same as 40 + 4 + 40 + 4 + 40.
        int height = -kRowSpacing;
        for (std::size_t i = from; i < to; ++i) height += heightOf(i) + kRowSpacing;
        space->setFixedHeight(height);
        widgets.push_back(space);
    };
    // rows[i] must be the row for indexes[i]. With six takes and indexes 1 and 2, this yields a
    // spacer for row 0, the two rows, then one spacer for rows 3 to 5.
    std::size_t next = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        gap(next, indexes[i]);
        widgets.push_back(rows[i]);
        next = indexes[i] + 1;
    }
    gap(next, shown_.size());
    // Spacers are reused from one pass to the next; deleting a surplus one also takes it out of
    // the layout.
    while (gaps_.size() > gaps) {
        delete gaps_.back();
        gaps_.pop_back();
    }
    placeInOrder(*list_, 0, widgets);
}

TakeRow* SegmentTakesStrip::makeRow(const Shown& shown) {
    auto* row = new TakeRow(store_, shown.take, shown.state, shown.voiceName, this);
    // The row shows its take's latest state, which its actions act on.
    connect(row, &TakeRow::playPressed, this, [this, row] { play(row->take(), row->state().active); });
    connect(row, &TakeRow::starPressed, this, [this, row] { store_.toggleFavorite(row->take().id); });
    connect(row, &TakeRow::usePressed, this, [this, row] { choose(row->take(), false); });
    connect(row, &TakeRow::setActiveChosen, this, [this, row] { choose(row->take(), false); });
    connect(row, &TakeRow::playFromStartChosen, this, [this, row] { choose(row->take(), true); });
    connect(row, &TakeRow::restoreChosen, this, [this, row] { store_.restoreTake(row->take(), segmentID_); });
    connect(row, &TakeRow::exportChosen, this,
            [this, row](const QString& format) { exportTake(row->take(), row->state().number, format); });
    connect(row, &TakeRow::revealChosen, this, [this, row] {
        if (const std::optional<QString> file = fileOf(row->take())) store_.platform().services->reveal(*file);
    });
    connect(row, &TakeRow::trashChosen, this, [this, row] { trash(row->take()); });
    return row;
}

void SegmentTakesStrip::play(const AudioTake& take, bool active) {
    AudioPlayer& player = store_.player();
    const std::optional<QString> file = fileOf(take);
    // When the active take is already loaded, its button just toggles the player and leaves the
    // selection alone.
    if (active && player.loadedURL() == file) {
        player.toggle();
        return;
    }
    store_.selectSegment(segmentID_);
    // The same check failed above, so it can hold now only if selecting the segment changed what
    // the player has loaded. Otherwise the take is selected and set to play.
    if (active && player.loadedURL() == file) {
        player.toggle();
    } else {
        store_.selectTake(take.id, true);
    }
}

void SegmentTakesStrip::choose(const AudioTake& take, bool autoplay) {
    // selectTake() is given no segment, so the strip's own segment is selected first.
    store_.selectSegment(segmentID_);
    store_.selectTake(take.id, autoplay);
}

void SegmentTakesStrip::exportTake(const AudioTake& take, int number, const QString& format) {
    // The number is made text so that arg() can fill both places in one pass; chained calls would
    // also replace a "%2" inside the segment's name. A segment "Intro", take 3 and format "WAV"
    // give the name "Intro Take 3" and, if safeFileName() changes nothing, the file
    // "Intro-Take-3.wav".
    const QString numeral = QString::number(number);
    const QString file =
        safeFileName(QStringLiteral("%1-Take-%2").arg(segmentName_, numeral)) + u'.' + format.toLower();
    const QString name = QStringLiteral("%1 Take %2").arg(segmentName_, numeral);
    TakeExport::run(store_, *platform_.filePanels, this, take, name, file, format);
}

void SegmentTakesStrip::trash(const AudioTake& take) {
    // Button 1, Cancel, is both the default and the cancel choice, so the take is deleted only
    // when button 0 is chosen.
    const Alert confirmation{
        .message = QStringLiteral("Move this take to the Trash?"),
        .informativeText = QStringLiteral("Only this audio take is removed. Your script and other takes are kept."),
        .buttons = {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")},
        .defaultButton = 1,
        .cancelButton = 1,
    };
    // The store and the take's id outlive a strip that is rebuilt while the question is open.
    platform_.dialogs->open(this, confirmation, [&store = store_, id = take.id](int chosen) {
        if (chosen == 0) store.deleteTake(id);
    });
}
