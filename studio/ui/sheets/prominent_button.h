// The completing button of a sheet: filled with a tint, its text and symbol in white, drawn at half strength while
// disabled.
#pragma once

#include <QPushButton>

#include "ui/kit/theme_color.h"

class ProminentButton : public QPushButton {
    Q_OBJECT

public:
    // symbol may be empty; the text is shown verbatim.
    explicit ProminentButton(const QString& text, const QString& symbol = {}, ThemeColor tint = NamedColor::brand,
                             QWidget* parent = nullptr);

    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QString symbol_;
    ThemeColor tint_;
};
