/*
 * Lists the store's takes under day headings, filtered by search, project and star. A change runs
 * through showContent(): the filter gives kept_, these positions are grouped into days_, and
 * listDays() flattens them into items_ with a height for each. The virtual list then asks placed()
 * for the widgets of a range of items. Positions point into the store's history and hold only for
 * the revision in shownRevision_, so that is compared before they are reused. The page has a
 * player of its own; it and the store's player silence each other.
 */
#include "ui/pages/history_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "audio/audio_player.h"
#include "model/duration_text.h"
#include "store/library_files.h"
#include "store/studio_store.h"
#include "ui/kit/divider.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/page_heading.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_icon.h"
#include "ui/pages/history_row.h"
#include "ui/pages/page_playback.h"
#include "ui/pages/trash_confirmation.h"
#include "ui/sheets/search_field.h"

namespace {

// The search can be empty here, when the project or the star alone filters out all takes; the
// title then quotes nothing.
QWidget* noResults(const QString& search) {
    const QString title = search.isEmpty() ? QStringLiteral("No Results")
                                           : QStringLiteral("No Results for “%1”").arg(search);
    return new EmptyState(QStringLiteral("magnifyingglass"), title,
                          QStringLiteral("Check the spelling or try a new search."));
}

}  // namespace

HistoryScreen::HistoryScreen(StudioStore& store, ViewPlatform platform, QWidget* parent)
    : QWidget(parent),
      store_(store),
      platform_(std::move(platform)),
      player_(store.makePlayer()),
      count_(styledLabel({}, TextStyle::headline)),
      total_(styledLabel({}, TextStyle::caption, NamedColor::secondary)),
      search_(new SearchField(QStringLiteral("Search script, project or voice"),
                              CardLook{.radius = 8, .stroke = std::nullopt}, QMargins(8, 8, 8, 8))),
      projects_(new QComboBox),
      starred_(new QPushButton(QStringLiteral("Starred"))),
      content_(new QStackedWidget),
      noTakes_(new EmptyState(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("No takes yet"),
                              QStringLiteral("Generate a segment in Studio. Every take you create is kept here."))),
      noResults_(noResults({})),
      list_(new VirtualList(QMargins(30, 18, 30, 18), 10,
                            [this](std::size_t first, std::size_t last) { return placed(first, last); })),
      refresh_(new LazyRefresh(*this, LazyRefresh::Hold::whileHidden, [this] { refresh(); })),
      rows_({.key = [](const Shown& shown) { return shown.entry.id(); },
             .make = [this](const Shown& shown) { return makeRow(shown); },
             .update =
                 [](HistoryRow& row, const Shown& shown) {
                     // A row cannot change its voice name, so a different one is refused before
                     // setEntry() gets to alter the row.
                     return row.voiceName() == shown.voiceName && row.setEntry(shown.entry);
                 }}),
      headings_({.key = [](const Heading& heading) { return heading.day; },
                 .make = [this](const Heading& heading) { return makeHeading(heading); },
                 .update =
                     [](QLabel& label, const Heading& heading) {
                         // A heading is known by its day, but its text depends on the current
                         // date: the same label turns from "TODAY" to "YESTERDAY" after midnight.
                         label.setText(heading.text);
                         return true;
                     }}) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    column->addWidget(new Divider(Qt::Horizontal));
    content_->addWidget(noTakes_);
    content_->addWidget(noResults_);
    content_->addWidget(list_);
    column->addWidget(content_, 1);

    connect(&store_, &StudioStore::workspaceChanged, refresh_, &LazyRefresh::request);
    // Playback elsewhere in the app silences this page; play() does the reverse.
    connect(&store_.player(), &AudioPlayer::isPlayingChanged, this, [this](bool playing) {
        if (playing) player_->stop();
    });
    stopOnLeaving(*this, *player_);
    refresh();
}

HistoryScreen::~HistoryScreen() = default;

QLineEdit* HistoryScreen::searchField() const { return search_->field(); }

QAbstractButton* HistoryScreen::clearSearchButton() const { return search_->clearButton(); }

QWidget* HistoryScreen::header() {
    auto* widget = new QWidget;
    auto* block = new QVBoxLayout(widget);
    block->setContentsMargins(30, 26, 30, 16);
    block->setSpacing(16);
    auto* top = new QHBoxLayout;
    top->addWidget(new PageHeading(QStringLiteral("Everything you've generated"), store_.tr(L10n::Key::history),
                                   QStringLiteral("Listen back, compare takes, and reuse the one you like.")),
                   1, Qt::AlignTop);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(3);
    counts->addWidget(count_, 0, Qt::AlignRight);
    counts->addWidget(total_, 0, Qt::AlignRight);
    counts->addStretch();
    top->addLayout(counts);
    block->addLayout(top);
    block->addWidget(filterRow());
    return widget;
}

QWidget* HistoryScreen::filterRow() {
    projects_->setAccessibleName(QStringLiteral("Project"));
    projects_->setFixedWidth(190);
    starred_->setCheckable(true);
    starred_->setIcon(symbolIcon(QStringLiteral("star"), QPalette::ButtonText));

    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(search_, 1);
    row->addWidget(projects_);
    row->addWidget(starred_);

    connect(search_, &SearchField::textChanged, this, [this](const QString& text) {
        filter_.search = text;
        showContent();
    });
    // Listens to activated, which is sent for the user's choices only, so filling the picker in
    // showProjects() does not start a filter run. The first item carries no id, and its invalid
    // value stands for all projects.
    connect(projects_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = projects_->itemData(index);
        filter_.project = id.isValid() ? std::optional(id.toUuid()) : std::nullopt;
        showContent();
    });
    // Unlike activated, toggled is also sent when the code changes the button, so startAfresh()
    // needs only to uncheck it.
    connect(starred_, &QPushButton::toggled, this, [this](bool on) {
        filter_.starredOnly = on;
        showContent();
    });
    return widget;
}

// A change beside the history only refills the rows in view, which show the voices' names; a search, which finds
// those names, is run again.
void HistoryScreen::refresh() {
    // Comes first because it may drop the project filter, and the choice below depends on that.
    const bool filterReset = showProjects();
    if (store_.historyRevision() == shownRevision_ && !filterReset && filter_.search.trimmed().isEmpty()) {
        return list_->refill();
    }
    // Forgetting the last filter makes showContent() search the whole history. A renamed voice may
    // now match a take that is not in kept_, which narrowing would miss.
    keptFor_.reset();
    showContent();
}

// The picker is filled again only when the projects' names or order changed, so an open picker stays open.
bool HistoryScreen::showProjects() {
    const std::vector<VoiceProject>& projects = store_.workspace().projects;
    // One item more than there are projects, for "All projects" at index 0: three projects make
    // four items, and project i sits at i + 1.
    bool same = projects_->count() == int(projects.size()) + 1;
    for (std::size_t i = 0; same && i < projects.size(); ++i) {
        same = projects_->itemText(int(i) + 1) == projects[i].name && projects_->itemData(int(i) + 1) == projects[i].id;
    }
    if (same) return false;
    projects_->clear();
    projects_->addItem(QStringLiteral("All projects"));
    for (const VoiceProject& project : projects) projects_->addItem(project.name, project.id);
    // A chosen project that no longer exists gives -1. The filter is then dropped, the picker
    // falls back to index 0, and the result true tells refresh() that the kept takes are out of
    // date.
    const int chosen = filter_.project ? projects_->findData(*filter_.project) : 0;
    if (chosen < 0) filter_.project.reset();
    projects_->setCurrentIndex(std::max(chosen, 0));
    return chosen < 0;
}

// Brings the counts, the kept takes, their days and the visible page in line with the filter and
// the store. It may be called after any filter change; the work that depends on the history alone
// is skipped while its revision stays the same.
void HistoryScreen::showContent() {
    const std::vector<HistoryEntry>& all = store_.historyEntries();
    const std::uint64_t revision = store_.historyRevision();
    // Compared before shownRevision_ is overwritten, since this decides whether old positions and
    // days still hold.
    const bool sameHistory = shownRevision_ == revision;
    shownRevision_ = revision;
    double seconds = 0;
    // The count and the total cover the whole history, whatever the filter shows.
    for (const HistoryEntry& entry : all) seconds += entry.take.duration;
    count_->setText(all.size() == 1 ? QStringLiteral("1 take") : QStringLiteral("%1 takes").arg(all.size()));
    total_->setText(durationLabel(seconds) + QStringLiteral(" of audio"));
    // Typing on from "riv" to "river" looks only through the takes already kept for "riv". A
    // changed history, a shorter search or another project or star setting starts again from all
    // takes.
    const bool narrower = sameHistory && keptFor_ && filter_.narrows(*keptFor_);
    // The folded texts are needed only for a search; the filter does not read them when the
    // trimmed search is empty.
    if (!filter_.search.trimmed().isEmpty()) searchTexts_.update(all, revision);
    kept_ = narrower ? filter_.apply(store_, all, searchTexts_, kept_) : filter_.apply(store_, all, searchTexts_);
    keptFor_ = filter_;
    // Indexed by position like the history itself, so it has to be renewed with each revision
    // before groupByDay() reads it.
    if (!sameHistory) dayOf_ = localDays(all);
    days_ = groupByDay(dayOf_, kept_);
    listDays();
    // Tested before the days, because an empty history also has no days and would otherwise be
    // reported as a failed search.
    if (all.empty()) return content_->setCurrentWidget(noTakes_);
    if (days_.empty()) return showNoResults();
    content_->setCurrentWidget(list_);
}

// Builds a new message only when the search text differs from the one last shown.
void HistoryScreen::showNoResults() {
    if (noResultsFor_ != filter_.search) {
        noResultsFor_ = filter_.search;
        // The new message goes in at the index of the old one, which is deleted once control is
        // back in the event loop.
        QWidget* replaced = std::exchange(noResults_, noResults(filter_.search));
        content_->insertWidget(content_->indexOf(replaced), noResults_);
        replaced->deleteLater();
    }
    content_->setCurrentWidget(noResults_);
}

// Turns the days into one flat list, in which a heading is an item without a position. Days of 3
// and 1 takes give six items: headings at 0 and 4, takes at 1 to 3 and at 5. items_ and the
// heights must keep the same order and length, since the list's indexes are used in items_ by
// placed().
void HistoryScreen::listDays() {
    // Without a day there is nothing to place, so an empty result needs no measuring.
    if (!days_.empty()) reckonHeights();
    items_.clear();
    std::vector<int> heights;
    heights.reserve(kept_.size() + days_.size());
    for (std::size_t day = 0; day < days_.size(); ++day) {
        items_.push_back({day, std::nullopt});
        heights.push_back(headingHeight_);
        for (const std::uint32_t position : days_[day].entries) {
            items_.push_back({day, position});
            heights.push_back(heightAt_[position]);
        }
    }
    list_->setHeights(std::move(heights));
}

// Once per state of the history, so that filtering reckons nothing.
void HistoryScreen::reckonHeights() {
    // Must come first: rowHeights_ is empty until the sample row has been measured.
    measure();
    if (heightsFor_ == shownRevision_) return;
    heightsFor_ = shownRevision_;
    const std::vector<HistoryEntry>& all = store_.historyEntries();
    heightAt_.resize(all.size());
    QHash<QUuid, QString> voiceNames;
    for (std::size_t position = 0; position < all.size(); ++position) {
        const AudioTake& take = all[position].take;
        // Takes without a voice share the null id as their key, so their name too is asked for
        // only once.
        const QUuid voiceID = take.voiceID.value_or(QUuid());
        auto voice = voiceNames.constFind(voiceID);
        if (voice == voiceNames.constEnd()) voice = voiceNames.insert(voiceID, store_.voiceName(take.voiceID));
        heightAt_[position] = rowHeights_->of(all[position], *voice);
    }
}

// One sample row with every optional part and two lines of script, and one heading, give the heights the fonts make:
// a row's script takes two lines at most, and room for the progress bar is kept in every row.
void HistoryScreen::measure() {
    if (rowHeights_) return;
    // The selection brings the badge, the generation time its metadata item, and forty repeats are
    // meant to fill both lines of the script.
    const HistoryEntry sample{.take = {.path = QStringLiteral("sample.wav"),
                                       .text = QStringLiteral("Two lines of script ").repeated(40),
                                       .generationSeconds = 1.0},
                              .isSelected = true};
    const std::unique_ptr<HistoryRow> row(makeRow({sample, store_.voiceName({})}));
    // Polishing applies the style's fonts, which a widget never shown would otherwise lack when
    // its size is asked for.
    row->ensurePolished();
    // Relies on the object name given in HistoryRow::titleLine(); the result is not checked for
    // null, so the two names must stay the same.
    rowHeights_.emplace(row->sizeHint().height(),
                        row->findChild<QWidget*>(QStringLiteral("titleLine"))->sizeHint().height());
    const std::unique_ptr<QLabel> heading(makeHeading({QDate(2000, 1, 1), dayLabel(QDate(2000, 1, 1), {})}));
    heading->ensurePolished();
    headingHeight_ = heading->sizeHint().height();
}

// Gives the widgets for the items from first up to but not including last, each paired with its
// index. Takes and headings are collected apart, shown through their own pools and then merged
// again in the order of the indexes.
VirtualList::Placed HistoryScreen::placed(std::size_t first, std::size_t last) {
    const std::vector<HistoryEntry>& all = store_.historyEntries();
    // The store may already hold another history than the one items_ was made from, and the old
    // positions would point at wrong takes or past the end. The last answer stands until
    // showContent() has caught up.
    if (store_.historyRevision() != shownRevision_) return placed_;
    std::vector<std::size_t> indexes;
    for (std::size_t index = first; index < last; ++index) indexes.push_back(index);
    // A row with the keyboard focus is kept even when scrolled out of the range. With a range of
    // 10 to 14 and the focus on item 3, the indexes are 3, 10, 11, 12, 13; inserting at the lower
    // bound keeps them ascending.
    if (const std::optional<std::size_t> focused = focusedItem(); focused && (*focused < first || *focused >= last)) {
        indexes.insert(std::lower_bound(indexes.begin(), indexes.end(), *focused), *focused);
    }
    // Read at each call, so headings follow the date without a change in the history.
    const QDate today = store_.platform().now().toLocalTime().date();
    std::vector<Shown> entries;
    std::vector<Heading> headings;
    for (const std::size_t index : indexes) {
        const HistoryDay& day = days_[items_[index].day];
        if (!items_[index].entry) {
            headings.push_back({day.day, dayLabel(day.day, today)});
            continue;
        }
        const HistoryEntry& entry = all[*items_[index].entry];
        entries.push_back({entry, store_.voiceName(entry.take.voiceID)});
    }
    const std::vector<HistoryRow*> rows = rows_.show(entries);
    const std::vector<QLabel*> labels = headings_.show(headings);
    placed_.clear();
    auto row = rows.begin();
    auto label = labels.begin();
    // Relies on both lists being in the order their items were handed over: each index takes the
    // next row or the next label, according to its kind.
    for (const std::size_t index : indexes) {
        placed_.emplace_back(index, items_[index].entry ? static_cast<QWidget*>(*row++) : *label++);
    }
    return placed_;
}

// Looks the focused row up by its take's id, because its index may have changed since it was
// placed. The answer is empty when the focus is in no row or the take is no longer listed.
std::optional<std::size_t> HistoryScreen::focusedItem() const {
    const QWidget* focused = list_->focusWidget();
    if (!focused) return std::nullopt;
    for (HistoryRow* row : rows()) {
        if (!row->isAncestorOf(focused)) continue;
        for (std::size_t index = 0; index < items_.size(); ++index) {
            const Listed& item = items_[index];
            if (item.entry && store_.historyEntries()[*item.entry].id() == row->entry().id()) return index;
        }
    }
    return std::nullopt;
}

// The callbacks hold a copy of the entry. It stays good while the row lives, because setEntry()
// accepts only changes of star and use, and the callbacks need just the path and the id.
HistoryRow* HistoryScreen::makeRow(const Shown& shown) {
    const HistoryEntry& entry = shown.entry;
    return new HistoryRow(store_, entry, *player_, platform_, [this, entry] { askToDelete(entry); },
                          [this, entry] { play(entry); });
}

QLabel* HistoryScreen::makeHeading(const Heading& heading) {
    QLabel* label = styledLabel(heading.text, TextStyle::caption.weighted(QFont::DemiBold), NamedColor::secondary);
    label->setContentsMargins(0, 10, 0, 0);
    label->setObjectName(QStringLiteral("dayHeading"));
    return label;
}

// Empty while one of the messages is shown instead of the list. The cast leaves out the day
// headings, which the list holds as well.
std::vector<HistoryRow*> HistoryScreen::rows() const {
    std::vector<HistoryRow*> found;
    if (content_->currentWidget() != list_) return found;
    for (QWidget* widget : list_->widgets()) {
        if (auto* row = qobject_cast<HistoryRow*>(widget)) found.push_back(row);
    }
    return found;
}

void HistoryScreen::play(const HistoryEntry& entry) {
    const std::optional<QString> file = LibraryFiles::location(store_.library(), entry.take.path);
    // Stops the app's other playback before this page's player starts, so that two takes are not
    // heard at once.
    store_.player().stop();
    if (!file || playOrToggle(*player_, *file)) {
        store_.showAlert(QStringLiteral("This take’s audio could not be played. The file may have been moved or deleted."));
    }
}

void HistoryScreen::askToDelete(const HistoryEntry& entry) {
    // The question is answered later, when the row that asked may be gone, so the entry is copied.
    // The copy is dropped after either answer.
    deletion_ = entry;
    confirmation_ = confirmTrash(
        this, QStringLiteral("Move this take to the Trash?"),
        QStringLiteral("Only this audio take is removed. Your script and other takes are kept. You can restore the "
                       "file from the Trash."),
        [this](bool confirmed) {
            if (confirmed && deletion_) store_.deleteTake(deletion_->id());
            deletion_.reset();
        });
}

// The page is kept between visits; each visit starts from the initial filters, at the top, with an empty player.
void HistoryScreen::startAfresh() {
    // A question left open from the last visit is turned down before the page starts over.
    if (confirmation_) confirmation_->reject();
    player_->clear();
    search_->field()->clear();
    starred_->setChecked(false);
    // setCurrentIndex() does not send activated, so the filter has to be cleared and the content
    // shown by hand, unlike for the search and the star.
    if (filter_.project) {
        filter_.project.reset();
        projects_->setCurrentIndex(0);
        showContent();
    }
    list_->verticalScrollBar()->setValue(0);
}

// New fonts make rows of other heights.
void HistoryScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        rowHeights_.reset();
        heightsFor_.reset();
        refresh_->request();
    }
    QWidget::changeEvent(event);
}

void HistoryScreen::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // They are not a new visit, so filters, scrolling and playback are left alone.
    if (!event->spontaneous()) startAfresh();
    QWidget::showEvent(event);
}
