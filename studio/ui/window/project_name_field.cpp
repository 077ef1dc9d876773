#include "ui/window/project_name_field.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>

#include "store/studio_store.h"
#include "ui/kit/font_role.h"
#include "ui/kit/transparent_base.h"
#include "ui/kit/verbatim_text.h"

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
    connect(this, &QLineEdit::textChanged, this, &ProjectNameField::updateToolTip);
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

QString ProjectNameField::shownText() const { return hasFocus() ? text() : elided(); }

QString ProjectNameField::elided() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRect().width());
}

// Where the line edit draws its text: its contents less the text margins and its own two by one pixels.
QRect ProjectNameField::textRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins())
        .adjusted(2, 1, -2, -1);
}

void ProjectNameField::paintEvent(QPaintEvent* event) {
    const QString shown = shownText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QRect area = textRect();
    // The baseline the line edit itself would take, so the name does not move when editing starts; a script taller
    // than the font's line (Burmese) draws beyond that line rather than being cut.
    const int top = area.y() + (area.height() - fontMetrics().height() + 1) / 2;
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(QRect(area.x(), top, area.width(), fontMetrics().height()),
                     int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextSingleLine | Qt::TextDontClip,
                     shown);
}

void ProjectNameField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    updateToolTip();
}

void ProjectNameField::updateToolTip() {
    setToolTip(elided() != text() ? Verbatim::toolTip(text()) : QString());
}
