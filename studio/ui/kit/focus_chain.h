// Tab order for widgets that come and go in any order: Qt appends a new widget to the end of its window's chain,
// wherever it is placed.
#pragma once

#include <vector>

class QWidget;

// The widgets inside widget that Tab stops at, widget itself first, in their own order.
std::vector<QWidget*> tabStops(QWidget* widget);
// Tab goes from previous into the widgets' stops, in the widgets' order.
void chainFocus(QWidget* previous, const std::vector<QWidget*>& widgets);
