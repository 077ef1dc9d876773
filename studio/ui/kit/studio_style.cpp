/*
 * Draws check boxes, radio buttons and slider handles itself and leaves the rest to Fusion. The
 * two overrides pick out these cases, save the painter and call a helper. The helpers work from
 * the option's state, palette and rectangle alone and share one edge pen, so focus and disabled
 * looks agree across the three marks.
 */
#include "ui/kit/studio_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/kit/theme_color.h"

namespace {

// Both flags are needed: focus without a keyboard focus change keeps the ordinary edge.
bool keyboardFocus(const QStyleOption& option) {
    return option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_KeyboardFocusChange);
}

// Disabling halves the alpha that the colour already has, so an edge at 0.6 goes to 0.3 and a
// translucent colour stays in proportion.
QPen edgePen(const QStyleOption& option) {
    QColor edge = keyboardFocus(option) ? option.palette.color(QPalette::Link) : StudioStyle::markEdge(option.palette);
    if (!option.state.testFlag(QStyle::State_Enabled)) edge.setAlphaF(edge.alphaF() / 2);
    return QPen(edge, keyboardFocus(option) ? 1.5 : 1);
}

// A pressed face is the text colour at 15 percent with no base under it, so what is already
// painted behind shows through.
QColor face(const QStyleOption& option) {
    const QColor base = option.palette.color(QPalette::Base);
    if (!option.state.testFlag(QStyle::State_Sunken)) return base;
    QColor pressed = option.palette.color(QPalette::Text);
    pressed.setAlphaF(0.15f);
    return pressed;
}

// A square box, or a circle, in the middle of the option's rectangle, on whole-pixel centres.
QRectF markBox(const QStyleOption& option) {
    // One pixel is left for the line. A 16 by 16 rectangle at the origin gives a side of 15 around
    // (8, 8), with edges at 0.5 and 15.5, so a line of width 1 covers whole pixels.
    const qreal side = std::min(option.rect.width(), option.rect.height()) - 1;
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(option.rect).center());
    return box;
}

void drawCheckBox(const QStyleOption& option, QPainter& painter) {
    const QRectF box = markBox(option);
    painter.setPen(edgePen(option));
    painter.setBrush(face(option));
    painter.drawRoundedRect(box, 2.5, 2.5);
    const QColor mark = option.palette.color(QPalette::Text);
    const qreal w = box.width();
    if (option.state.testFlag(QStyle::State_NoChange)) {
        // At a width of 15 the stroke is 2.1; below about 10.7 the floor of 1.5 takes over.
        painter.setPen(QPen(mark, std::max(1.5, w * 0.14), Qt::SolidLine, Qt::RoundCap));
        const qreal y = box.center().y();
        painter.drawLine(QPointF(box.left() + w * 0.28, y), QPointF(box.right() - w * 0.28, y));
    } else if (option.state.testFlag(QStyle::State_On)) {
        painter.setPen(QPen(mark, std::max(1.5, w * 0.14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        // The corners are fractions of the width, so the tick scales with the box: at width 10 it
        // runs from (2.4, 5.2) down to (4.3, 7) and up to (7.6, 3).
        const QPointF tick[] = {box.topLeft() + QPointF(w * 0.24, w * 0.52), box.topLeft() + QPointF(w * 0.43, w * 0.7),
                                box.topLeft() + QPointF(w * 0.76, w * 0.3)};
        painter.drawPolyline(tick, 3);
    }
}

void drawRadioButton(const QStyleOption& option, QPainter& painter) {
    const QRectF box = markBox(option);
    painter.setPen(edgePen(option));
    painter.setBrush(face(option));
    painter.drawEllipse(box);
    if (!option.state.testFlag(QStyle::State_On)) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(option.palette.color(QPalette::Text));
    // This is a radius, so the dot spans 46 percent of the circle.
    const qreal dot = box.width() * 0.23;
    painter.drawEllipse(box.center(), dot, dot);
}

void drawSliderHandle(const QRect& handle, const QStyleOption& option, QPainter& painter) {
    painter.setPen(edgePen(option));
    painter.setBrush(option.palette.color(QPalette::Button));
    // Half the pen lies outside the outline, at most 0.75 with focus, so the inset of 1.5 keeps
    // the edge inside the handle's rectangle.
    painter.drawRoundedRect(QRectF(handle).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
}

}  // namespace

// The proxy takes ownership of the style it is given.
StudioStyle::StudioStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QColor StudioStyle::markEdge(const QPalette& palette) {
    return ThemeColor(NamedColor::secondary).resolve(schemeOf(palette));
}

void StudioStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Without saving and restoring, the pen, brush and antialiasing set here would carry over into
    // the caller's next drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (element == PE_IndicatorCheckBox) {
        drawCheckBox(*option, *painter);
    } else {
        drawRadioButton(*option, *painter);
    }
    painter->restore();
}

void StudioStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const {
    // The cast gives null for an option of another type, which then goes to the base style, as
    // does a slider drawn without its handle.
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_Slider || !slider || !slider->subControls.testFlag(SC_SliderHandle)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The option is const, so a copy loses the handle bit. The base then draws the groove and tick
    // marks only, and the handle is painted over them afterwards.
    QStyleOptionSlider rest = *slider;
    rest.subControls &= ~SC_SliderHandle;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Asked with the untouched option, so the handle is drawn where the base style places it.
    drawSliderHandle(subControlRect(CC_Slider, slider, SC_SliderHandle, widget), *slider, *painter);
    painter->restore();
}
