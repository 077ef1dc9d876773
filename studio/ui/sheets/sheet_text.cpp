/*
 * Makes sheet labels in one call; no parent is given, so the caller must add them to a layout or
 * widget.
 */
#include "ui/sheets/sheet_text.h"

#include <QLabel>

#include "ui/kit/foreground.h"
#include "ui/kit/verbatim_text.h"

namespace SheetText {

QLabel* label(const QString& text, FontRole font, ThemeColor color, bool wrap) {
    QLabel* label = Verbatim::label(text);
    label->setFont(font.font());
    label->setWordWrap(wrap);
    setForeground(*label, color);
    return label;
}

}  // namespace SheetText
