// The left column of the studio window: the studio's name, the pages with the count of history entries, the first
// five projects for quick switching, the privacy statement and the way to the settings page.
#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "store/app_page.h"

class QVBoxLayout;
class RecentProjectRow;
class SidebarRow;
class StudioStore;

class Sidebar : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(StudioStore& store, QWidget* parent = nullptr);

    // The row of a page of the list; none for settings.
    SidebarRow* pageRow(AppPage page) const;
    const std::vector<RecentProjectRow*>& recentRows() const { return recent_; }
    SidebarRow* settingsButton() const { return settings_; }

    void refresh();

    // The ideal width; the split view holds it between 180 and 240.
    QSize sizeHint() const override;

private:
    QWidget* header();
    QWidget* list();
    QWidget* footer();
    void refreshRecent();

    StudioStore& store_;
    std::array<SidebarRow*, 5> pages_{};
    QVBoxLayout* recentList_ = nullptr;
    std::vector<RecentProjectRow*> recent_;
    SidebarRow* settings_ = nullptr;
};
