// The studio page's bottom bar: the project's character and take counts, the player toggle, and either the generate
// buttons or the selected segment's active job with "Queue & Log" and "Cancel". The primary button takes no
// shortcut: Ctrl+Return belongs to the menu's command, which gives the store's refusal when the engine is not ready.
#pragma once

#include <QWidget>

class PillButton;
class QLabel;
class QPushButton;
class StudioStore;
class SymbolView;

class GenerationBar : public QWidget {
    Q_OBJECT

public:
    explicit GenerationBar(StudioStore& store, QWidget* parent = nullptr);

signals:
    // The player toggle was pressed; sent just before the store is told, so the page can time the bar's motion.
    void playerToggled();

private:
    QWidget* idleControls();
    QWidget* jobControls();
    void refresh();
    void refreshPrimary();

    StudioStore& store_;
    QLabel* summary_;
    PillButton* toggle_;
    SymbolView* toggleSymbol_;
    QLabel* toggleText_;
    QWidget* idle_;
    QPushButton* generateAll_;
    PillButton* primary_;
    SymbolView* primarySymbol_;
    QLabel* primaryText_;
    QWidget* job_;
    QLabel* jobText_;
};
