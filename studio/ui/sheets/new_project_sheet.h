// Asks for the name of a new project and creates it. Every opening starts from "Untitled narration"; the name is
// sent as typed, and "Create project" (Return) waits for a name that is more than white space.
#pragma once

#include "ui/kit/sheet.h"

class QLineEdit;
class QPushButton;
class StudioStore;

class NewProjectSheet final : public Sheet {
    Q_OBJECT

public:
    NewProjectSheet(StudioStore& store, QWidget* parent);

private:
    void create();

    StudioStore& store_;
    QLineEdit* name_;
    QPushButton* create_;
};
