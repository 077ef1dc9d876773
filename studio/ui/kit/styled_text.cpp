/*
 * Builds the views' labels and buttons so that font, colour and literal text are handled alike.
 * The label and link factories create the widget, apply the role's font and then the colour; the
 * bordered buttons leave both alone and share withSymbol() for their optional icon. A widget made
 * without a parent belongs to the caller until a layout or a parent takes it.
 */
#include "ui/kit/styled_text.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "ui/kit/compact_button.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/foreground.h"
#include "ui/kit/heading_label.h"
#include "ui/kit/symbol_icon.h"
#include "ui/kit/verbatim_text.h"
#include "ui/kit/whole_number.h"
#include "ui/kit/wrapped_label.h"

QLabel* styledLabel(const QString& text, FontRole font, ThemeColor color, QWidget* parent) {
    QLabel* label = Verbatim::label(text, parent);
    label->setFont(font.font());
    setForeground(*label, color);
    return label;
}

QLabel* wrappedLabel(const QString& text, FontRole font, ThemeColor color) {
    auto* label = new WrappedLabel(text);
    label->setFont(font.font());
    setForeground(*label, color);
    return label;
}

HeadingLabel* headingLabel(const QString& text, FontRole font, ThemeColor color) {
    auto* label = new HeadingLabel(text);
    label->setFont(font.font());
    setForeground(*label, color);
    return label;
}

ElidedLabel* elidedLabel(const QString& text, FontRole font, ThemeColor color, Qt::TextElideMode mode) {
    auto* label = new ElidedLabel(text);
    label->setFont(font.font());
    label->setElideMode(mode);
    setForeground(*label, color);
    return label;
}

QPushButton* linkButton(const QString& text, FontRole font, ThemeColor color, QWidget* parent) {
    auto* button = new QPushButton(Verbatim::actionText(text), parent);
    button->setFlat(true);
    button->setFont(font.font());
    button->setCursor(Qt::PointingHandCursor);
    // Flat alone still leaves the style's margins and a frame while pressed; the sheet removes
    // both, so the button takes up little more than its text.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    setForeground(*button, color);
    return button;
}

namespace {

// Hands back the button it was given, so a caller can create, decorate and return it in one
// expression. With an empty symbol the size is ignored too.
QPushButton* withSymbol(QPushButton* button, const QString& symbol, int symbolSize) {
    if (symbol.isEmpty()) return button;
    button->setIcon(symbolIcon(symbol, QPalette::ButtonText));
    if (symbolSize > 0) button->setIconSize({symbolSize, symbolSize});
    return button;
}

}  // namespace

QPushButton* textButton(const QString& text, const QString& symbol, int symbolSize, QWidget* parent) {
    auto* button = new QPushButton(Verbatim::actionText(text), parent);
    // A push button left undecided becomes an automatic default once it has a dialog as parent. An
    // explicit false outlasts a later change of parent.
    button->setAutoDefault(false);
    return withSymbol(button, symbol, symbolSize);
}

QPushButton* smallButton(const QString& text, const QString& symbol, QWidget* parent) {
    return withSymbol(new CompactButton(ControlSize::small, Verbatim::actionText(text), parent), symbol, 12);
}

QPushButton* miniButton(const QString& text) { return new CompactButton(ControlSize::mini, Verbatim::actionText(text)); }

QToolButton* menuButton(QMenu* menu, int side, int symbolSize, const QString& accessibleName) {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("menu"));
    // The button shows no text, so a screen reader depends on this name.
    button->setAccessibleName(accessibleName);
    button->setIcon(symbolIcon(QStringLiteral("ellipsis.circle"), NamedColor::secondary));
    button->setIconSize({symbolSize, symbolSize});
    button->setFixedSize(side, side);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // A tool button does not take ownership of its menu, so the menu needs another owner and
    // should live as long as the button.
    button->setMenu(menu);
    return button;
}

QString percentText(double fraction) {
    // 0.125 becomes 12.5 and so "13". The text carries no percent sign, and a fraction above 1 is
    // not capped here: 1.2 gives "120".
    return QString::number(wholeNumber(fraction * 100, Rounding::toNearest));
}
