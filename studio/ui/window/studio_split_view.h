// The studio window's two columns: the sidebar, and the detail column of top bar, notice banner, page and status
// line. Built for one interface language; the root builds a new one when the language changes.
#pragma once

#include <QPointer>
#include <QSplitter>
#include <map>

#include "store/app_page.h"
#include "ui/kit/view_platform.h"

class NoticeBanner;
class QVBoxLayout;
class Sidebar;
class StatusLine;
class StudioStore;
class TopBar;

class StudioSplitView : public QSplitter {
    Q_OBJECT

public:
    StudioSplitView(StudioStore& store, ViewPlatform platform, QWidget* parent = nullptr);

    Sidebar* sidebar() const { return sidebar_; }
    TopBar* topBar() const { return topBar_; }
    NoticeBanner* banner() const { return banner_; }
    StatusLine* statusLine() const { return statusLine_; }
    QWidget* page() const;

    // Every page is built once and kept, each show starting it from its initial values.
    void refresh();

protected:
    // A handle drawn as the one-pixel rule between the columns.
    QSplitterHandle* createHandle() override;

private:
    void showPage(AppPage page);

    StudioStore& store_;
    ViewPlatform platform_;
    Sidebar* sidebar_;
    TopBar* topBar_;
    NoticeBanner* banner_;
    QVBoxLayout* pageArea_;
    StatusLine* statusLine_;
    AppPage shown_ = AppPage::studio;
    std::map<AppPage, QPointer<QWidget>> kept_;
};
