/*
 * Lays out a wrapping note, which takes the spare width, beside a button that runs the callback of
 * the owning sheet.
 */
#include "ui/sheets/note_footer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/kit/styled_text.h"
#include "ui/kit/verbatim_text.h"

NoteFooter::NoteFooter(const QString& note, const QString& closeTitle, std::function<void()> close, QWidget* parent)
    : QWidget(parent), close_(new QPushButton(Verbatim::actionText(closeTitle))) {
    QLabel* text = styledLabel(note, TextStyle::caption2, NamedColor::secondary);
    text->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(text, 1);
    row->addWidget(close_);
    // Here close is the captured callback, which hides QWidget::close() inside the lambda.
    connect(close_, &QPushButton::clicked, this, [close = std::move(close)] { close(); });
}
