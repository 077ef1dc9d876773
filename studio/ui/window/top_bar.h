// The first row of the detail column: the page's title, the selected project's name to rename in place, the save
// state, the language menu, the appearance toggle, the update announcement and, on the studio page, the way to the
// dictionary, the history and the export sheet.
#pragma once

#include <QWidget>

class CapsuleBadge;
class PillButton;
class ProjectNameField;
class QLabel;
class StudioStore;
class SymbolView;
class UpdatePill;

class TopBar : public QWidget {
    Q_OBJECT

public:
    explicit TopBar(StudioStore& store, QWidget* parent = nullptr);

    void refresh();

    // The appearance after a press of the toggle: Light, then Dark, then System.
    static QString nextAppearance(const QString& appearance);

private:
    QWidget* saveState();
    PillButton* languagePill();
    PillButton* appearancePill();
    QWidget* studioTools();
    void refreshAppearance();

    StudioStore& store_;
    QLabel* title_;
    QWidget* projectName_;
    ProjectNameField* nameField_;
    QLabel* saving_ = nullptr;
    QWidget* saved_ = nullptr;
    SymbolView* appearanceSymbol_ = nullptr;
    QLabel* appearanceText_ = nullptr;
    UpdatePill* update_;
    QWidget* tools_ = nullptr;
    CapsuleBadge* historyCount_ = nullptr;
    PillButton* export_ = nullptr;
};
