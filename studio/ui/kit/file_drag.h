// Dragging an audio file out of a row, as a file manager's own drag would: the drag carries the file's location.
#pragma once

#include <QPoint>

class QMouseEvent;
class QString;
class QWidget;

// Whether the move, with the left button held, has gone far enough from where the button went down to start a drag.
bool startsDrag(const QMouseEvent& move, QPoint pressedAt);
// Drags the file at path from source until it is dropped or abandoned.
void dragFile(QWidget* source, const QString& path);
