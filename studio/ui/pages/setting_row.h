// The one shape of every settings row: a title over a wrapping caption on the left and the row's control on the
// right, at least 36 points away.
#pragma once

#include <QString>

class QLabel;
class QWidget;

QWidget* settingRow(const QString& title, const QString& subtitle, QWidget* trailing);
// With a caption the caller keeps, to change it later.
QWidget* settingRow(const QString& title, QLabel* subtitle, QWidget* trailing);
// The control's frame: a fixed width, the control at its trailing edge.
QWidget* trailingFrame(QWidget* control, int width = 270);
