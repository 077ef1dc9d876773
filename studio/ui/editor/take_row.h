// One take in a segment's take history: play or pause, its number, badges and details, its script, date, star,
// "Use" and a menu. The row only announces what the user asks; its strip acts on the store.
#pragma once

#include <QString>

#include "model/audio_take.h"
#include "ui/kit/card_frame.h"

class StudioStore;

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
    TakeRow(const StudioStore& store, const AudioTake& take, TakeRowState state, QWidget* parent = nullptr);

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
    QWidget* playButton(TakeRowState state);
    QWidget* texts(const StudioStore& store, const AudioTake& take, TakeRowState state);
    QWidget* actionsButton(const StudioStore& store, TakeRowState state);
};
