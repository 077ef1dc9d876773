/*
 * A clickable row made of a dot and an elided name. It holds the project's id, not the project, so
 * show() can point an existing row at new data and a click passes the current id to the store.
 */
#include "ui/window/recent_project_row.h"

#include <QHBoxLayout>

#include "store/studio_store.h"
#include "ui/kit/elided_label.h"
#include "ui/window/color_dot.h"

namespace {

const ThemeColor kMarked(NamedColor::brand);
const ThemeColor kUnmarked(NamedColor::secondary, 0.4);

}  // namespace

RecentProjectRow::RecentProjectRow(StudioStore& store, QWidget* parent)
    : QAbstractButton(parent), dot_(new ColorDot(5, kUnmarked)), name_(new ElidedLabel) {
    setObjectName(QStringLiteral("recentProject"));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row, but a mouse click does not take the keyboard focus away from where the
    // user was typing.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The dot and the name let mouse events through to the button, so a press on either counts as
    // a press on the row.
    dot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->addWidget(dot_);
    row->addWidget(name_, 1);
    // The id is read when the click comes, so the row selects the project it was last shown for.
    connect(this, &QAbstractButton::clicked, this, [this, &store] { store.selectProject(project_); });
}

QString RecentProjectRow::name() const { return name_->text(); }

void RecentProjectRow::show(const VoiceProject& project, bool selected) {
    project_ = project.id;
    name_->setText(project.name);
    setAccessibleName(project.name);
    marked_ = selected;
    dot_->setColor(selected ? kMarked : kUnmarked);
}

QSize RecentProjectRow::sizeHint() const { return layout()->sizeHint(); }

// The row's look is its dot and name; it draws nothing of its own.
void RecentProjectRow::paintEvent(QPaintEvent*) {}
