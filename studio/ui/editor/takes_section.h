// The takes of the store's segment, newest first, with the selected take's text below them; a placeholder line when
// the segment has none. Rows follow the shared player too, so a take's button shows pause while that take plays.
#pragma once

#include <QUuid>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class StudioStore;
class VoiceColumnTakeRow;

class TakesSection : public QWidget {
    Q_OBJECT

public:
    explicit TakesSection(StudioStore& store, QWidget* parent = nullptr);

    void refresh();

    QLabel* placeholder() const { return placeholder_; }
    QLabel* header() const { return header_; }
    QPushButton* historyButton() const { return history_; }
    // Top to bottom.
    const std::vector<VoiceColumnTakeRow*>& rows() const { return rows_; }
    QLabel* selectedText() const { return selectedText_; }

private:
    void rebuildRows(const std::vector<QUuid>& takes);

    StudioStore& store_;
    QLabel* placeholder_;
    QWidget* list_;
    QLabel* header_;
    QPushButton* history_;
    QVBoxLayout* rowsLayout_;
    std::vector<VoiceColumnTakeRow*> rows_;
    std::vector<QUuid> rowTakes_;
    QLabel* selectedText_;
};
