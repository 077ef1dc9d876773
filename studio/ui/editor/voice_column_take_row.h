// One take in the inspector's takes list: its play button, name, length, quality and time, and either the mark of the
// take used for export or the button that makes it so. A click on an unselected row selects its take.
#pragma once

#include <QUuid>

#include "ui/kit/card_frame.h"

class QLabel;
class QPushButton;
class RoundSymbolButton;
class StudioStore;
class SymbolView;
struct AudioTake;

class VoiceColumnTakeRow : public CardFrame {
    Q_OBJECT

public:
    VoiceColumnTakeRow(StudioStore& store, const QUuid& take, QWidget* parent = nullptr);

    // position counts from 1 at the oldest take.
    void showTake(const AudioTake& take, int position, bool selected, bool playing);

    RoundSymbolButton* playButton() const { return play_; }
    QLabel* title() const { return title_; }
    QLabel* detail() const { return detail_; }
    SymbolView* star() const { return star_; }
    SymbolView* check() const { return check_; }
    QPushButton* useButton() const { return use_; }
    bool isSelected() const { return selected_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    StudioStore& store_;
    QUuid take_;
    bool selected_ = false;
    RoundSymbolButton* play_;
    QLabel* title_;
    SymbolView* star_;
    QLabel* detail_;
    SymbolView* check_;
    QPushButton* use_;
};
