// The studio's accent colour, drawn by progress bars, buttons, badges and top bars.
#pragma once

#include <QColor>

const QColor& brand();
