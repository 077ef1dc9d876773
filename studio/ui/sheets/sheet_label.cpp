/*
 * Makes a label, then sets font and colour; no parent is passed, so the caller places it.
 */
#include "ui/sheets/sheet_label.h"

#include <QLabel>

#include "ui/kit/foreground.h"
#include "ui/kit/verbatim_text.h"

QLabel* sheetLabel(const QString& text, FontRole font, ThemeColor color) {
    QLabel* label = Verbatim::label(text);
    label->setFont(font.font());
    setForeground(*label, color);
    return label;
}
