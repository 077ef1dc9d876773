// Fusion with control marks that stand out in both schemes: Fusion outlines check boxes, radio buttons and slider
// handles in a shade of the window colour, which all but vanishes on a dark window.
#pragma once

#include <QProxyStyle>

class StudioStyle : public QProxyStyle {
    Q_OBJECT

public:
    StudioStyle();

    // The outline of an unchecked mark, readable at 3:1 on the window and field backgrounds.
    static QColor markEdge(const QPalette& palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};
