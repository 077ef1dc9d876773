// Contrast between two colours as the accessibility guidelines measure it, from their relative luminance.
#pragma once

#include <QColor>

// From 1 (the same luminance) to 21 (black on white). Both colours are taken as opaque.
double contrastRatio(const QColor& a, const QColor& b);
// The opaque colour seen where a translucent colour is drawn over an opaque one.
QColor composited(const QColor& over, const QColor& under);
// The colour itself when it reaches the ratio against the background, else the nearest colour of the same hue and
// saturation, darker on a light background and lighter on a dark one, that does.
QColor readableOn(const QColor& ink, const QColor& background, double ratio);
