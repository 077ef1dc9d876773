#include "ui/window/project_name_field.h"

#include <QSignalBlocker>

#include "store/studio_store.h"
#include "ui/kit/font_role.h"
#include "ui/kit/transparent_base.h"

ProjectNameField::ProjectNameField(StudioStore& store, QWidget* parent) : QLineEdit(parent), store_(store) {
    setObjectName(QStringLiteral("projectName"));
    setAccessibleName(QStringLiteral("Project name"));
    setPlaceholderText(QStringLiteral("Project name"));
    setFrame(false);
    setFont(TextStyle::body.weighted(QFont::Medium).font());
    setMaximumWidth(280);
    setMinimumWidth(40);
    // A plain field: the name sits on the bar, without a field's background.
    setTransparentBase(*this);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { store_.renameProject(project_, text); });
}

void ProjectNameField::showProject(const VoiceProject& project) {
    const bool another = project.id != project_;
    project_ = project.id;
    if (another || !hasFocus()) display(project.name);
}

void ProjectNameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    for (const VoiceProject& project : store_.workspace().projects) {
        if (project.id == project_) display(project.name);
    }
}

void ProjectNameField::display(const QString& name) {
    if (text() == name) return;
    const QSignalBlocker blocker(this);
    setText(name);
    // A name wider than the field shows its beginning.
    if (!hasFocus()) setCursorPosition(0);
}
