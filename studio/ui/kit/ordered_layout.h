// Keeping a box layout's widgets in a given order while moving only those out of place, so that a list updated in
// place leaves its unmoved rows, their focus and their open menus alone.
#pragma once

#include <vector>

class QBoxLayout;
class QWidget;

// Puts the widgets at the layout's positions from first on, in that order; what follows them stays behind them.
void placeInOrder(QBoxLayout& layout, int first, const std::vector<QWidget*>& widgets);
