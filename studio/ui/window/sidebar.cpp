/*
 * Lays out the sidebar as a fixed header, a scrolling list of pages and recent projects, and a
 * footer. Clicks and arrow keys only tell the store which page or project to show; refresh() then
 * reads the store and updates highlights, the history count and the recent rows. The page rows are
 * made once and kept, while the recent rows are replaced when the projects at the head of the
 * store's list change.
 */
#include "ui/window/sidebar.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "store/studio_store.h"
#include "ui/kit/divider.h"
#include "ui/kit/font_role.h"
#include "ui/kit/foreground.h"
#include "ui/kit/symbol_view.h"
#include "ui/kit/verbatim_text.h"
#include "ui/window/brand_tile.h"
#include "ui/window/label_button.h"
#include "ui/window/page_title.h"
#include "ui/window/recent_project_row.h"

namespace {

const size_t kRecentProjects = 5;

// Without a colour the label keeps the foreground it was made with.
QLabel* text(const QString& content, const FontRole& font, std::optional<ThemeColor> color = std::nullopt) {
    QLabel* label = Verbatim::label(content);
    label->setFont(font.font());
    if (color) setForeground(*label, *color);
    return label;
}

QLabel* sectionHeader(const QString& title) {
    QLabel* label = text(title, TextStyle::caption.weighted(QFont::DemiBold), NamedColor::secondary);
    label->setContentsMargins(10, 12, 10, 4);
    return label;
}

}  // namespace

Sidebar::Sidebar(StudioStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    // The stretch gives spare height to the list, so header and footer keep their own.
    column->addWidget(list(), 1);
    column->addWidget(footer());
    // Has to come last: it uses the page rows and the recent list's layout, which list() creates.
    refresh();
}

// The enum value serves as the index, while list() fills the rows in the order of allCases, so the
// two orders must agree. A page beyond the rows gives null.
LabelButton* Sidebar::pageRow(AppPage page) const {
    const auto index = size_t(page);
    return index < pages_.size() ? pages_[index] : nullptr;
}

// Up and Down move between the page rows and open the page they reach, as in a sidebar list; the ends stay put.
bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first because the cast below is valid only for a key event.
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const auto row = std::find(pages_.begin(), pages_.end(), watched);
    // Other keys go on to the button, so Space still presses a row.
    if ((key != Qt::Key_Up && key != Qt::Key_Down) || row == pages_.end()) return QWidget::eventFilter(watched, event);
    const auto index = size_t(row - pages_.begin());
    // Clamped at both ends. Up on row 0 stays at 0; with five rows, Down on row 4 gives min(5, 4)
    // = 4. Testing for 0 first keeps the unsigned index from wrapping round.
    const size_t next = key == Qt::Key_Up ? (index == 0 ? 0 : index - 1) : std::min(index + 1, pages_.size() - 1);
    pages_[next]->setFocus(Qt::TabFocusReason);
    store_.setPage(AppPageInfo::allCases[next]);
    // Consumes the key, so the button's own arrow handling does not move the focus a second time.
    return true;
}

QSize Sidebar::sizeHint() const { return {200, QWidget::sizeHint().height()}; }

QWidget* Sidebar::header() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(10);
    row->addWidget(new BrandTile);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(text(QStringLiteral("Fennimar"), TextStyle::headline));
    names->addWidget(text(QStringLiteral("VOICE STUDIO"), systemFont(9, QFont::Medium).tracked(2),
                          NamedColor::secondary));
    row->addLayout(names, 1);
    return header;
}

QWidget* Sidebar::list() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(1);
    column->addWidget(sectionHeader(store_.tr(L10n::Key::projects)));
    for (size_t i = 0; i < pages_.size(); ++i) {
        const AppPage page = AppPageInfo::allCases[i];
        pages_[i] = new LabelButton(AppPageInfo::symbol(page), pageTitle(store_, page), 15, NamedColor::brand);
        pages_[i]->setObjectName(QStringLiteral("sidebarPage.") + AppPageInfo::rawValue(page));
        connect(pages_[i], &LabelButton::clicked, this, [this, page] { store_.setPage(page); });
        // Routes the row's key presses through eventFilter() above.
        pages_[i]->installEventFilter(this);
        column->addWidget(pages_[i]);
    }
    column->addWidget(sectionHeader(store_.tr(L10n::Key::recentProjects)));
    // Left empty here; refreshRecent() fills it. Its own layout keeps the recent rows together
    // between their heading and the stretch.
    recentList_ = new QVBoxLayout;
    recentList_->setSpacing(0);
    column->addLayout(recentList_);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content takes the viewport's width, so with the horizontal bar off, long names have to
    // elide rather than scroll.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns the content's background fill on. With both fills off,
    // the sidebar's own background shows through.
    content->setAutoFillBackground(false);
    return scroll;
}

QWidget* Sidebar::footer() {
    auto* footer = new QWidget;
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(7);

    auto* privacy = new QHBoxLayout;
    privacy->setContentsMargins(0, 2, 0, 0);
    privacy->setSpacing(6);
    privacy->addWidget(new SymbolView(QStringLiteral("lock.shield"), 11));
    privacy->addWidget(text(store_.tr(L10n::Key::privateByDefault), TextStyle::caption.weighted(QFont::Medium)), 1);
    column->addLayout(privacy);

    QLabel* stays = text(store_.tr(L10n::Key::voiceFilesStay), TextStyle::caption2, NamedColor::secondary);
    stays->setWordWrap(true);
    column->addWidget(stays);

    column->addSpacing(6);
    column->addWidget(new Divider(Qt::Horizontal));
    column->addSpacing(6);

    settings_ = new LabelButton(QStringLiteral("gearshape"), store_.tr(L10n::Key::settings), 15, std::nullopt);
    settings_->setObjectName(QStringLiteral("sidebarSettings"));
    // The footer's margins already inset the button, so its side margins drop to zero to line up
    // with the texts above.
    settings_->layout()->setContentsMargins(0, 4, 0, 4);
    connect(settings_, &LabelButton::clicked, this, [this] { store_.setPage(AppPage::settings); });
    column->addWidget(settings_);
    return footer;
}

void Sidebar::refresh() {
    for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->setSelected(store_.page() == AppPageInfo::allCases[i]);
    const size_t takes = store_.historyCount();
    // Zero takes become no count, which hides the badge instead of showing "0". The history page
    // must have a row, as the pointer is used untested.
    pageRow(AppPage::history)->setCount(takes > 0 ? std::optional<qint64>(qint64(takes)) : std::nullopt);
    refreshRecent();
}

// Rows are kept while the same projects stand in the same places, and built again when they do not.
void Sidebar::refreshRecent() {
    const std::vector<VoiceProject>& projects = store_.workspace().projects;
    const size_t count = std::min(projects.size(), kRecentProjects);
    // Compares ids by position. Rows A, B against projects B, A differ at once and are rebuilt; a
    // renamed A keeps its row and gets the new name below.
    bool same = recent_.size() == count;
    for (size_t i = 0; same && i < count; ++i) same = recent_[i]->projectID() == projects[i].id;
    if (!same) {
        for (RecentProjectRow* row : recent_) {
            // Hidden at once because deletion waits for the event loop, and until then the old
            // rows would stand beside the new ones. The delay also lets a row survive a refresh
            // that its own click set off.
            row->hide();
            row->deleteLater();
        }
        recent_.clear();
        for (size_t i = 0; i < count; ++i) {
            recent_.push_back(new RecentProjectRow(store_));
            recentList_->addWidget(recent_.back());
        }
    }
    // Null when no project is selected; then no row is marked, and the same holds when the
    // selected project is not among the first five.
    const VoiceProject* selected = store_.project();
    for (size_t i = 0; i < count; ++i) recent_[i]->show(projects[i], selected && selected->id == projects[i].id);
}
