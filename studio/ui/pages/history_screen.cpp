#include "ui/pages/history_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "audio/audio_player.h"
#include "model/duration_text.h"
#include "store/library_files.h"
#include "store/studio_store.h"
#include "ui/kit/column_scroll_area.h"
#include "ui/kit/divider.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/page_heading.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/symbol_button.h"
#include "ui/kit/symbol_icon.h"
#include "ui/pages/history_row.h"
#include "ui/pages/page_playback.h"
#include "ui/pages/trash_confirmation.h"
#include "ui/sheets/search_field.h"

namespace {

constexpr int rowBatch = 40;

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
      scroll_(columnScrollArea(nullptr)),
      list_(nullptr) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    column->addWidget(new Divider(Qt::Horizontal));
    content_->addWidget(noTakes_);
    content_->addWidget(noResults_);
    content_->addWidget(listPage());
    column->addWidget(content_, 1);

    connect(&store_, &StudioStore::changed, this, &HistoryScreen::refresh);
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
        showContent(store_.historyEntries());
    });
    connect(projects_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = projects_->itemData(index);
        filter_.project = id.isValid() ? std::optional(id.toUuid()) : std::nullopt;
        showContent(store_.historyEntries());
    });
    connect(starred_, &QPushButton::toggled, this, [this](bool on) {
        filter_.starredOnly = on;
        showContent(store_.historyEntries());
    });
    return widget;
}

QWidget* HistoryScreen::listPage() {
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= scroll_->verticalScrollBar()->maximum() - scroll_->viewport()->height()) buildRows(rowBatch);
    });
    return scroll_;
}

void HistoryScreen::refresh() {
    const std::vector<HistoryEntry> all = store_.historyEntries();
    double seconds = 0;
    for (const HistoryEntry& entry : all) seconds += entry.take.duration;
    count_->setText(all.size() == 1 ? QStringLiteral("1 take") : QStringLiteral("%1 takes").arg(all.size()));
    total_->setText(durationLabel(seconds) + QStringLiteral(" of audio"));
    showProjects();
    showContent(all);
}

void HistoryScreen::showProjects() {
    projects_->clear();
    projects_->addItem(QStringLiteral("All projects"));
    for (const VoiceProject& project : store_.workspace().projects) projects_->addItem(project.name, project.id);
    const int chosen = filter_.project ? projects_->findData(*filter_.project) : 0;
    if (chosen < 0) filter_.project.reset();
    projects_->setCurrentIndex(std::max(chosen, 0));
}

void HistoryScreen::showContent(const std::vector<HistoryEntry>& all) {
    if (all.empty()) return content_->setCurrentWidget(noTakes_);
    const std::vector<HistoryEntry> filtered = filter_.apply(store_, all);
    if (filtered.empty()) {
        QWidget* replaced = std::exchange(noResults_, noResults(filter_.search));
        content_->insertWidget(content_->indexOf(replaced), noResults_);
        replaced->deleteLater();
        return content_->setCurrentWidget(noResults_);
    }
    const int scrolled = scroll_->verticalScrollBar()->value();
    const int built = int(rows().size());
    auto* list = new QWidget;
    list_ = new QVBoxLayout(list);
    list_->setContentsMargins(30, 18, 30, 18);
    list_->setSpacing(10);
    list_->addStretch();
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
    scroll_->setWidget(list);
    days_ = groupByDay(filtered);
    day_ = entry_ = 0;
    buildRows(std::max(built, rowBatch));
    content_->setCurrentWidget(scroll_);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void HistoryScreen::buildRows(int count) {
    const QDate today = store_.platform().now().toLocalTime().date();
    for (; count > 0 && day_ < days_.size(); --count) {
        const HistoryDay& day = days_[day_];
        if (entry_ == 0) {
            QLabel* heading = styledLabel(dayLabel(day.day, today), TextStyle::caption.weighted(QFont::DemiBold),
                                          NamedColor::secondary);
            heading->setContentsMargins(0, 10, 0, 0);
            heading->setObjectName(QStringLiteral("dayHeading"));
            list_->insertWidget(list_->count() - 1, heading);
        }
        const HistoryEntry& entry = day.entries[entry_];
        list_->insertWidget(list_->count() - 1,
                            new HistoryRow(store_, entry, *player_, platform_,
                                           [this, entry] { askToDelete(entry); }, [this, entry] { play(entry); }));
        if (++entry_ == day.entries.size()) {
            ++day_;
            entry_ = 0;
        }
    }
}

std::vector<HistoryRow*> HistoryScreen::rows() const {
    std::vector<HistoryRow*> found;
    if (!list_ || content_->currentWidget() != scroll_) return found;
    for (int i = 0; i < list_->count(); ++i) {
        if (auto* row = qobject_cast<HistoryRow*>(list_->itemAt(i)->widget())) found.push_back(row);
    }
    return found;
}

void HistoryScreen::play(const HistoryEntry& entry) {
    const std::optional<QString> file = LibraryFiles::location(store_.library(), entry.take.path);
    store_.player().stop();
    if (!file || playOrToggle(*player_, *file)) {
        store_.setAlert(QStringLiteral("This take’s audio could not be played. The file may have been moved or deleted."));
    }
}

void HistoryScreen::askToDelete(const HistoryEntry& entry) {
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
