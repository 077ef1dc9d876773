/*
 * Lays out a settings row from nested box layouts; the text form makes a caption label and passes
 * it to the label form, which does the work.
 */
#include "ui/pages/setting_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/styled_text.h"

QWidget* settingRow(const QString& title, const QString& subtitle, QWidget* trailing) {
    return settingRow(title, wrappedLabel(subtitle, TextStyle::caption, NamedColor::secondary), trailing);
}

QWidget* settingRow(const QString& title, QLabel* subtitle, QWidget* trailing) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* titleLabel = wrappedLabel(title, TextStyle::callout.weighted(QFont::Medium));
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    // A caption made by the caller may not wrap yet.
    subtitle->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    // The layout's own spacing is 0, so this is the whole gap: 36. The texts take the spare width
    // and push the control right.
    layout->addSpacing(20 + 16);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

QWidget* trailingFrame(QWidget* control, int width) {
    auto* frame = new QWidget;
    frame->setFixedWidth(width);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the width the control leaves.
    layout->addStretch(1);
    layout->addWidget(control);
    return frame;
}
