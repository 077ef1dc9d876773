// The playback bar's steps through a segment's takes: previous, a menu of every take (newest first) and next. Each
// choice selects the take and plays it.
#pragma once

#include <QUuid>
#include <QWidget>
#include <vector>

class QMenu;
class QPushButton;
class StudioStore;
class SymbolButton;
struct Segment;

class TakeNavigator : public QWidget {
    Q_OBJECT

public:
    explicit TakeNavigator(StudioStore& store, QWidget* parent = nullptr);

    // takeIndex: the active take's place in the segment's takes.
    void showTakes(const Segment& segment, int takeIndex);

    QPushButton* takeMenuButton() const { return menuButton_; }
    SymbolButton* previousButton() const { return previous_; }
    SymbolButton* nextButton() const { return next_; }

private:
    StudioStore& store_;
    SymbolButton* previous_;
    QPushButton* menuButton_;
    QMenu* menu_;
    SymbolButton* next_;
    std::vector<QUuid> takeIDs_;
    int takeIndex_ = 0;
};
