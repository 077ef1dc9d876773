// The pieces the sheets are made of: the column of a fixed width whose height follows its content.
#pragma once

#include <QString>

class QDialog;
class QVBoxLayout;

// The sheet's one column, padded, at that width; the sheet grows and shrinks with what the column shows.
QVBoxLayout* sheetColumn(QDialog& sheet, int width);
