// The history page: every take of the workspace, newest first under day headings, narrowed by a search, a project
// and the starred takes, played on a player of the page's own. Rows are built as the list scrolls towards them.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/view_platform.h"
#include "ui/pages/history_filter.h"

class AudioPlayer;
class HistoryRow;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SearchField;
class StudioStore;

class HistoryScreen : public QWidget {
    Q_OBJECT

public:
    HistoryScreen(StudioStore& store, ViewPlatform platform, QWidget* parent = nullptr);
    ~HistoryScreen() override;

    AudioPlayer& player() const { return *player_; }
    QLineEdit* searchField() const;
    QAbstractButton* clearSearchButton() const;
    QComboBox* projectPicker() const { return projects_; }
    QPushButton* starredToggle() const { return starred_; }
    // The delete confirmation while it is open.
    QMessageBox* deleteConfirmation() const { return confirmation_; }
    // The rows built so far, top to bottom.
    std::vector<HistoryRow*> rows() const;

private:
    QWidget* header();
    QWidget* filterRow();
    QWidget* listPage();
    void refresh();
    void showProjects();
    // The rows of the entries that pass the filter, out of all of the store's history.
    void showContent(const std::vector<HistoryEntry>& all);
    // Builds up to count more rows with their day headings, in list order.
    void buildRows(int count);
    void play(const HistoryEntry& entry);
    void askToDelete(const HistoryEntry& entry);

    StudioStore& store_;
    ViewPlatform platform_;
    std::unique_ptr<AudioPlayer> player_;
    HistoryFilter filter_;
    std::optional<HistoryEntry> deletion_;
    QPointer<QMessageBox> confirmation_;
    QLabel* count_;
    QLabel* total_;
    SearchField* search_;
    QComboBox* projects_;
    QPushButton* starred_;
    QStackedWidget* content_;
    QWidget* noTakes_;
    QWidget* noResults_;
    QScrollArea* scroll_;
    QVBoxLayout* list_;
    // The days still to show and how far the built rows reach into them.
    std::vector<HistoryDay> days_;
    std::size_t day_ = 0;
    std::size_t entry_ = 0;
};
