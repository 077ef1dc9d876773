// One stage of a synthesis on the generation card: a symbol and a title on a capsule, coloured by whether the stage
// is done, current or still to come.
#pragma once

#include "ui/kit/card_frame.h"

class QLabel;
class SymbolView;

class StageCapsule : public CardFrame {
    Q_OBJECT

public:
    enum class State { done, current, pending };

    explicit StageCapsule(const QString& title, QWidget* parent = nullptr);

    void setState(State state);
    State state() const { return state_; }

private:
    SymbolView* symbol_;
    QLabel* title_;
    State state_ = State::pending;
};
