// The pieces the sheets are made of: buttons that never take Return unless told to, and the column of a fixed
// width whose height follows its content.
#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;

// A bordered button; Return reaches it only through setDefault(true). A symbol, when given, is drawn in the text's
// colour.
QPushButton* sheetButton(const QString& text, const QString& symbol = {});
// The sheet's one column, padded, at that width; the sheet grows and shrinks with what the column shows.
QVBoxLayout* sheetColumn(QDialog& sheet, int width);
