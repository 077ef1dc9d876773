/*
 * Keeps the stored error, the label's text and its visibility in step through setError, which
 * takeFailure uses too.
 */
#include "ui/sheets/error_line.h"

#include "store/studio_store.h"
#include "ui/kit/font_role.h"
#include "ui/kit/foreground.h"

ErrorLine::ErrorLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("errorLine"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(TextStyle::callout.font());
    setForeground(*this, ThemeColor(NamedColor::red));
    hide();
}

void ErrorLine::setError(std::optional<QString> error) {
    error_ = std::move(error);
    setText(error_.value_or(QString()));
    // Presence decides, not content: an error holding an empty string still shows the line.
    setVisible(error_.has_value());
}

void ErrorLine::takeFailure(StudioStore& store) {
    setError(store.takeAlert());
}
