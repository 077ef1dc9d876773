// The top bar's announcement of a newer release, shown while one is available, downloading or downloaded: the
// version, the download's percentage, or the call to restart. It comes and goes without a transition: an opacity
// effect for a fade cannot be nested over the capsule's shadow effect (Qt then draws only a sliver of the pill).
#pragma once

#include <optional>

#include "ui/kit/pill_button.h"

class AppUpdater;
class CircularProgress;
class QLabel;

class UpdatePill : public PillButton {
    Q_OBJECT

public:
    explicit UpdatePill(QWidget* parent = nullptr);

    // Hidden unless the checker has an update.
    void showStatus(const AppUpdater& updater, const QString& updateText, const QString& restartText);

private:
    enum class State { available, downloading, downloaded };

protected:
    void changeEvent(QEvent* event) override;

private:
    // The symbol or ring and the text of a state, in the state's colours.
    void build(State state);
    // In the scheme in force.
    void tintShadow();

    std::optional<State> state_;
    CircularProgress* progress_ = nullptr;
    QLabel* text_ = nullptr;
};
