/*
 * Takes a project name and passes it to the store. The button's enabled state follows the name
 * field, and both ways out, the header's callback and create(), end by clearing the visibility
 * flag in the store instead of closing the sheet directly.
 */
#include "ui/sheets/new_project_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/text_util.h"
#include "store/studio_store.h"
#include "ui/kit/prominent_button.h"
#include "ui/kit/sheet_header.h"
#include "ui/kit/styled_text.h"
#include "ui/sheets/sheet_parts.h"

NewProjectSheet::NewProjectSheet(StudioStore& store, QWidget* parent)
    : Sheet(parent), store_(store), name_(new QLineEdit(QStringLiteral("Untitled narration"))),
      create_(new ProminentButton(QStringLiteral("Create project"))) {
    setWindowTitle(QStringLiteral("New project"));
    name_->setObjectName(QStringLiteral("projectName"));
    name_->setPlaceholderText(QStringLiteral("Project name"));
    name_->setAccessibleName(QStringLiteral("Project name"));
    create_->setObjectName(QStringLiteral("createProject"));
    create_->setDefault(true);

    QVBoxLayout* column = sheetColumn(*this, 450);
    column->addWidget(new SheetHeader(QStringLiteral("New project"),
                                      QStringLiteral("Keep a script, its voice, and every take together."),
                                      [this] { store_.setNewProjectVisible(false); }));
    column->addWidget(name_);
    auto* footer = new QHBoxLayout;
    footer->addWidget(styledLabel(QStringLiteral("Stored locally · autosaved"), TextStyle::caption, NamedColor::secondary));
    footer->addStretch();
    footer->addWidget(create_);
    column->addLayout(footer);

    // The signal is connected after the field got its first text, so no check runs for it; the
    // button starts enabled, which agrees with a name that is not blank.
    connect(name_, &QLineEdit::textChanged, this,
            [this](const QString& name) { create_->setEnabled(!TextUtil::trimmed(name).isEmpty()); });
    connect(create_, &QPushButton::clicked, this, &NewProjectSheet::create);
    name_->setFocus();
    // With the whole name selected, the first key typed replaces it.
    name_->selectAll();
}

void NewProjectSheet::create() {
    // The name is read before the flag is cleared, while the field is certain to exist.
    store_.createProject(name_->text());
    store_.setNewProjectVisible(false);
}
