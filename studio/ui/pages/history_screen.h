// The history page: every take of the workspace, newest first under day headings, narrowed by a search, a project
// and the starred takes, played on a player of the page's own. Rows are built as the list scrolls towards them and
// kept, keyed by take, while their take stays; each show starts the page from its initial filters.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/keyed_rows.h"
#include "ui/kit/view_platform.h"
#include "ui/pages/history_filter.h"

class AudioPlayer;
class HistoryRow;
class LazyRefresh;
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a row shows: its entry and the name of its take's voice.
    struct Shown {
        HistoryEntry entry;
        QString voiceName;
        bool operator==(const Shown&) const = default;
    };
    struct Heading {
        QDate day;
        QString text;
        bool operator==(const Heading&) const = default;
    };

    QWidget* header();
    QWidget* filterRow();
    QWidget* listPage();
    void refresh();
    void showProjects();
    // The rows of the entries that pass the filter, out of all of the store's history.
    void showContent(const std::vector<HistoryEntry>& all);
    void showNoResults();
    // The first wanted_ entries of days_ with their day headings, in list order.
    void placeRows();
    HistoryRow* makeRow(const Shown& shown);
    QLabel* makeHeading(const Heading& heading);
    void startAfresh();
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
    LazyRefresh* refresh_;
    KeyedRows<QUuid, Shown, HistoryRow> rows_;
    KeyedRows<QDate, Heading, QLabel> headings_;
    // The filtered entries by day, and how many of them have rows.
    std::vector<HistoryDay> days_;
    std::size_t wanted_;
    std::size_t built_ = 0;
    // The search the no-results view names.
    std::optional<QString> noResultsFor_;
};
