// The left column of the studio window: the studio's name, the pages with the count of history entries, the first
// five projects for quick switching, the privacy statement and the way to the settings page.
#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "store/app_page.h"

class QVBoxLayout;
class RecentProjectRow;
class LabelButton;
class StudioStore;

class Sidebar : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(StudioStore& store, QWidget* parent = nullptr);

    // The row of a page of the list; none for settings.
    LabelButton* pageRow(AppPage page) const;
    const std::vector<RecentProjectRow*>& recentRows() const { return recent_; }
    LabelButton* settingsButton() const { return settings_; }

    void refresh();

    // The ideal width; the split view holds it between 180 and 240.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* header();
    QWidget* list();
    QWidget* footer();
    void refreshRecent();

    StudioStore& store_;
    std::array<LabelButton*, 5> pages_{};
    QVBoxLayout* recentList_ = nullptr;
    std::vector<RecentProjectRow*> recent_;
    LabelButton* settings_ = nullptr;
};
