// A rounded panel of a fill and an optional stroke, each a colour at an opacity, that holds other widgets.
#pragma once

#include <QFrame>
#include <optional>

#include "ui/kit/theme_color.h"

struct CardLook {
    qreal radius = 12;
    ThemeColor fill{NamedColor::controlBackground};
    std::optional<ThemeColor> stroke;
    qreal strokeWidth = 1;
};

class CardFrame : public QFrame {
    Q_OBJECT

public:
    explicit CardFrame(CardLook look = {}, QWidget* parent = nullptr);

    void setLook(CardLook look);
    const CardLook& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardLook look_;
};
