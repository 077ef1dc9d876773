/*
 * Arranges the sidebar and the detail column and swaps the page inside the latter. The store's
 * page decides what is shown: refresh compares it with shown_, calls showPage on a difference,
 * then refreshes the parts around the page. Pages are built on first use and kept hidden in kept_
 * afterwards, so shown_ must name the visible one at all times.
 */
#include "ui/window/studio_split_view.h"

#include <QPainter>
#include <QVBoxLayout>

#include "store/studio_store.h"
#include "ui/editor/status_progress.h"
#include "ui/kit/divider.h"
#include "ui/kit/theme_color.h"
#include "ui/window/notice_banner.h"
#include "ui/window/page_factory.h"
#include "ui/window/sidebar.h"
#include "ui/window/status_line.h"
#include "ui/window/top_bar.h"

namespace {

// Set as the sidebar's minimum and maximum width, which also bound how far the handle can be
// dragged.
const int kSidebarMinimum = 180;
const int kSidebarMaximum = 240;

// Fills its whole area with the separator colour, looked up at each paint; the splitter's handle
// width of 1 makes that a thin line.
class RuleHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), ThemeColor(NamedColor::separator).resolve(*this));
    }
};

}  // namespace

StudioSplitView::StudioSplitView(StudioStore& store, ViewPlatform platform, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent),
      store_(store),
      platform_(std::move(platform)),
      sidebar_(new Sidebar(store)),
      topBar_(new TopBar(store)),
      banner_(new NoticeBanner(store)),
      pageArea_(new QVBoxLayout),
      statusLine_(new StatusLine(store)) {
    setObjectName(QStringLiteral("splitView"));
    // Dragging the handle past the minimum width stops there and does not fold a column away.
    setChildrenCollapsible(false);
    setHandleWidth(1);
    sidebar_->setMinimumWidth(kSidebarMinimum);
    sidebar_->setMaximumWidth(kSidebarMaximum);

    auto* detail = new QWidget;
    detail->setObjectName(QStringLiteral("detailColumn"));
    detail->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(topBar_);
    column->addWidget(new Divider(Qt::Horizontal));
    column->addWidget(banner_);
    pageArea_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(pageArea_, 1);
    column->addWidget(new Divider(Qt::Horizontal));
    column->addWidget(statusLine_);
    statusLine_->setProgressPill(new StatusProgress(store_, store_.live()));

    addWidget(sidebar_);
    addWidget(detail);
    // The sidebar starts at its ideal width, its size hint; the detail column takes the rest.
    setStretchFactor(1, 1);
    // Comes after the page area has joined the column. No page is kept yet, so showPage has
    // nothing to hide.
    showPage(store_.page());
}

// The page is swapped when the store names another one, but its content is not refreshed from
// here.
void StudioSplitView::refresh() {
    if (store_.page() != shown_) showPage(store_.page());
    sidebar_->refresh();
    topBar_->refresh();
    banner_->refresh();
    statusLine_->refresh();
}

// Null before the first page is built, and also if the kept widget has been destroyed.
QWidget* StudioSplitView::page() const {
    const auto kept = kept_.find(shown_);
    return kept == kept_.end() ? nullptr : kept->second.data();
}

// QSplitter calls this when a widget is added, which happens in the constructor's body, where this
// override is already in force.
QSplitterHandle* StudioSplitView::createHandle() { return new RuleHandle(orientation(), this); }

// Every page is kept once built: a page shown again is the same, put back to its initial values by its own show.
void StudioSplitView::showPage(AppPage page) {
    // Must come before shown_ changes, because page() looks the widget up by shown_.
    if (QWidget* old = this->page()) old->hide();
    shown_ = page;
    // A page asked for the first time gets a null entry here, filled below through the same
    // reference. A page destroyed in the meantime also reads as null and is built anew.
    QPointer<QWidget>& kept = kept_[page];
    if (kept) return kept->show();
    kept = createPage(store_, platform_, page);
    pageArea_->addWidget(kept);
}
