/*
 * Shows a title centred in the page area, in the palette's placeholder colour. The label is the
 * layout's only item, so it fills the widget and its alignment does the centring.
 */
#include "ui/window/page_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/font_role.h"
#include "ui/kit/verbatim_text.h"

PagePlaceholder::PagePlaceholder(const QString& title, QWidget* parent) : QWidget(parent) {
    QLabel* label = Verbatim::label(title);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setFont(TextStyle::title2.font());
    label->setAlignment(Qt::AlignCenter);
    label->setForegroundRole(QPalette::PlaceholderText);
    auto* column = new QVBoxLayout(this);
    column->addWidget(label);
}
