// A short text, usually a count, on a capsule of a colour at an opacity.
#pragma once

#include <QMargins>
#include <QWidget>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

// By default the look of the sidebar's count.
struct BadgeLook {
    FontRole font = TextStyle::caption2.weighted(QFont::Medium).withEqualWidthDigits();
    QMargins padding{6, 1, 6, 1};
    ThemeColor fill{NamedColor::secondary, 0.15};
    ThemeColor text{NamedColor::secondary};
};

class CapsuleBadge : public QWidget {
    Q_OBJECT

public:
    explicit CapsuleBadge(BadgeLook look = {}, QWidget* parent = nullptr);

    void setLook(BadgeLook look);
    const BadgeLook& look() const { return look_; }
    // Shown verbatim.
    void setText(const QString& text);
    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BadgeLook look_;
    QString text_;
};
