// One take in a segment's take history: play or pause, its number, badges and details, its script, date, star,
// "Use" and a menu. The row only announces what the user asks; its strip acts on the store. A row is built once and
// shows each new state of its take in place.
#pragma once

#include <QString>

#include "model/audio_take.h"
#include "ui/kit/card_frame.h"

class CapsuleBadge;
class ElidedLabel;
class QLabel;
class QMenu;
class QPushButton;
class StudioStore;
class SymbolButton;

struct TakeRowState {
    int number = 0;
    bool latest = false;
    bool active = false;
    bool playing = false;
    bool operator==(const TakeRowState&) const = default;
};

class TakeRow : public CardFrame {
    Q_OBJECT

public:
    TakeRow(const StudioStore& store, const AudioTake& take, TakeRowState state, const QString& voiceName,
            QWidget* parent = nullptr);

    void showTake(const AudioTake& take, TakeRowState state, const QString& voiceName);
    const AudioTake& take() const { return take_; }
    TakeRowState state() const { return state_; }

signals:
    void playPressed();
    void starPressed();
    void usePressed();
    void playFromStartChosen();
    void setActiveChosen();
    void restoreChosen();
    void exportChosen(const QString& format);
    void revealChosen();
    void trashChosen();

private:
    QWidget* playButton();
    QWidget* texts();
    void fillMenu();

    const StudioStore& store_;
    AudioTake take_;
    TakeRowState state_;
    CardFrame* circle_;
    SymbolButton* play_;
    QLabel* title_;
    CapsuleBadge* latest_;
    CapsuleBadge* active_;
    ElidedLabel* details_;
    ElidedLabel* script_;
    QLabel* date_;
    SymbolButton* star_;
    QPushButton* use_;
    QMenu* menu_;
};
