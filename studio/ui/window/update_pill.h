// The top bar's announcement of a newer release, shown while one is available, downloading or downloaded: the
// version, the download's percentage, or the call to restart. It fades in and out.
#pragma once

#include <QWidget>
#include <optional>

class AppUpdater;
class CircularProgress;
class PillButton;
class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

class UpdatePill : public QWidget {
    Q_OBJECT

public:
    explicit UpdatePill(QWidget* parent = nullptr);

    PillButton* button() const { return button_; }
    // Whether the pill is meant to be seen: true from the start of its fade in to the start of its fade out.
    bool isShown() const { return shown_; }
    void showStatus(const AppUpdater& updater, const QString& updateText, const QString& restartText);

signals:
    void clicked();

private:
    enum class State { available, downloading, downloaded };

    void fade(bool in);
    // The symbol or ring and the text of a state, in the state's colours.
    void build(State state);


    PillButton* button_;
    QGraphicsOpacityEffect* opacity_;
    QPropertyAnimation* fading_;
    bool shown_ = false;
    std::optional<State> state_;
    CircularProgress* progress_ = nullptr;
    QLabel* text_ = nullptr;
};
