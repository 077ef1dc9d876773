// The pieces the sheets are made of: texts in a font role and a named colour, buttons that never take Return unless
// told to, the prominent completing button, a thin rule, and the column of a fixed width whose height follows its
// content.
#pragma once

#include <QString>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Shown verbatim.
QLabel* sheetText(const QString& text, FontRole font, ThemeColor color = NamedColor::primary);
// A bordered button; Return reaches it only through setDefault(true). A symbol, when given, is drawn in the text's
// colour.
QPushButton* sheetButton(const QString& text, const QString& symbol = {});
// Filled with the brand colour, its text in white.
QPushButton* prominentButton(const QString& text, const QString& symbol = {});
QFrame* sheetDivider();
// The sheet's one column, padded, at that width; the sheet grows and shrinks with what the column shows.
QVBoxLayout* sheetColumn(QDialog& sheet, int width);
