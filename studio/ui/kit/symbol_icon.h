// Symbols drawn in one colour. Every symbol is monochrome artwork filled with the colour the caller names: the
// themes' monochrome icons carry a fixed dark grey that would vanish on the dark palette.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include "ui/kit/theme_color.h"

// The icons take their colour from the application's palette each time they are drawn, so they follow a switch of
// the colour scheme without being made again. Null, with one logged warning per name, for a name the symbol table
// does not know.
QIcon symbolIcon(const QString& symbol, QPalette::ColorRole role);
// In the named colour's readable form for the scheme in force.
QIcon symbolIcon(const QString& symbol, const ThemeColor& tint);
// size: the side of the square in device-independent pixels.
QPixmap symbolPixmap(const QString& symbol, int size, const QColor& tint, qreal devicePixelRatio = 1);
// The brand mark in its own colours.
QIcon appIcon();
