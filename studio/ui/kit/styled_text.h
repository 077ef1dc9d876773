// Texts and text buttons of the views in a font role and a named colour, shown verbatim.
#pragma once

#include <QString>
#include <Qt>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

class ElidedLabel;
class HeadingLabel;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

QLabel* styledLabel(const QString& text, FontRole font, ThemeColor color = NamedColor::primary,
                    QWidget* parent = nullptr);
// The same, breaking into as many lines as its width needs.
QLabel* wrappedLabel(const QString& text, FontRole font, ThemeColor color = NamedColor::primary);
// A heading's line, wrapped like wrappedLabel() but never leaving a closing punctuation mark alone on a line.
HeadingLabel* headingLabel(const QString& text, FontRole font, ThemeColor color = NamedColor::primary);
// One line that ends in "…" when cut short (its middle for a file name), with the whole text in its tooltip.
ElidedLabel* elidedLabel(const QString& text, FontRole font, ThemeColor color = NamedColor::primary,
                         Qt::TextElideMode mode = Qt::ElideRight);
// A flat button drawn as its text alone, like a link.
QPushButton* linkButton(const QString& text, FontRole font, ThemeColor color = NamedColor::brand,
                        QWidget* parent = nullptr);
// A bordered button with its action text and, when symbol is set, that symbol in the text's colour before it,
// symbolSize pixels square (the style's own size for 0). Return reaches it only through setDefault(true), also in a
// sheet that it joins after the sheet shows.
QPushButton* textButton(const QString& text, const QString& symbol = {}, int symbolSize = 0, QWidget* parent = nullptr);
// A bordered button of the small control size, optionally with a symbol in the text's colour.
QPushButton* smallButton(const QString& text, const QString& symbol = {}, QWidget* parent = nullptr);
// A bordered button of the smallest control size.
QPushButton* miniButton(const QString& text = {});
// A borderless "ellipsis.circle" button of that side that opens the menu, without a menu indicator.
QToolButton* menuButton(QMenu* menu, int side, int symbolSize, const QString& accessibleName);
// The percentage of a fraction, rounded half away from zero; not a number gives 0.
QString percentText(double fraction);
