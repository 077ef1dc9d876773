// A symbol shown in a square, in a named colour or, without one, in the widget's text colour (so that it follows a
// pill or a label it sits in).
#pragma once

#include <QWidget>
#include <optional>

#include "ui/kit/theme_color.h"

class SymbolView : public QWidget {
    Q_OBJECT

public:
    // size: the side of the square, in points.
    SymbolView(const QString& symbol, int size, std::optional<ThemeColor> color = std::nullopt,
               QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    void setColor(std::optional<ThemeColor> color);
    // The colour the symbol is drawn in now.
    QColor tint() const;

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int size_;
    std::optional<ThemeColor> color_;
};
