// The history page: every take of the workspace, newest first under day headings, narrowed by a search, a project
// and the starred takes, played on a player of the page's own. Only the rows in view exist, kept keyed by take while
// their take stays in view; each show starts the page from its initial filters.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/keyed_rows.h"
#include "ui/kit/view_platform.h"
#include "ui/kit/virtual_list.h"
#include "ui/pages/history_filter.h"
#include "ui/pages/history_row_heights.h"
#include "ui/pages/history_search_texts.h"

class AudioPlayer;
class HistoryRow;
class LazyRefresh;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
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
    // The rows in view and about it, top to bottom.
    std::vector<HistoryRow*> rows() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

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
    // An item of the list: a day's heading, or an entry of that day by its position in the history.
    struct Listed {
        std::size_t day;
        std::optional<std::uint32_t> entry;
    };

    QWidget* header();
    QWidget* filterRow();
    void refresh();
    // Fills the picker again when the projects changed; true when the chosen project is gone.
    bool showProjects();
    // The counts of the store's history and the rows of the entries that pass the filter.
    void showContent();
    void showNoResults();
    // Lists days_ with the heights of their headings and rows.
    void listDays();
    void reckonHeights();
    void measure();
    // The widgets of the items from first up to last, and of the row holding the focus wherever it is; the widgets
    // placed last while a change of the history waits for its refresh.
    VirtualList::Placed placed(std::size_t first, std::size_t last);
    std::optional<std::size_t> focusedItem() const;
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
    VirtualList* list_;
    LazyRefresh* refresh_;
    KeyedRows<QUuid, Shown, HistoryRow> rows_;
    KeyedRows<QDate, Heading, QLabel> headings_;
    // The filtered entries by day, and the list's items made of them, both valid while the store's history stays at
    // shownRevision_.
    std::vector<HistoryDay> days_;
    std::vector<Listed> items_;
    // The store's history the list was made of.
    std::optional<std::uint64_t> shownRevision_;
    VirtualList::Placed placed_;
    // The positions that passed the filter as it was, so that a longer search looks only among them.
    std::vector<std::uint32_t> kept_;
    std::optional<HistoryFilter> keptFor_;
    // The local day of each entry of the history at shownRevision_.
    std::vector<QDate> dayOf_;
    // Folded for searching once a search is typed, and kept while the history stays as it is.
    HistorySearchTexts searchTexts_;
    // The height of the row of each entry of the history at that revision.
    std::vector<int> heightAt_;
    std::optional<std::uint64_t> heightsFor_;
    // Measured on a sample row and heading once the fonts are known.
    std::optional<HistoryRowHeights> rowHeights_;
    int headingHeight_ = 0;
    // The search the no-results view names.
    std::optional<QString> noResultsFor_;
};
