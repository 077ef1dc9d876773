// The vertical scroll area of a page or a list: frameless, its scroll bar always shown, never scrolled sideways.
#pragma once

class QScrollArea;
class QWidget;

// Around content, which it resizes to its width; content may be null and set later.
QScrollArea* columnScrollArea(QWidget* content);
