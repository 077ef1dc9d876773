// Renders a widget at an exact size once its animations have ended, as the tests' snapshots and the preview mode
// need. With FENNIMAR_UI_SNAPSHOTS naming a folder, every named image is also written there as <name>.png.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

// A widget not on screen is shown off screen first, so that its layouts and styles settle. Animations that repeat
// for ever (a spinner) are not waited for.
QImage snapshot(QWidget& widget, QSize size, const QString& name = {});
