/*
 * Paints a rounded tile in the brand colour behind a white waveform symbol. The layout's margins
 * leave nine pixels of tile around the symbol, and the fixed size policy stops the header from
 * stretching it.
 */
#include "ui/window/brand_tile.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/kit/symbol_view.h"

BrandTile::BrandTile(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 9, 9, 9);
    row->addWidget(new SymbolView(QStringLiteral("waveform"), 17, ThemeColor(NamedColor::white)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BrandTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeColor(NamedColor::brand).resolve(*this));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}
