/*
 * Builds the colour on the first call and returns the same object afterwards.
 */
#include "store/brand.h"

const QColor& brand() {
    static const QColor colour = QColor::fromRgbF(0.31f, 0.37f, 0.79f, 1.0f);
    return colour;
}
