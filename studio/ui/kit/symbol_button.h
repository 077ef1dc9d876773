// A borderless button that is only a symbol, such as a close or dismiss button. Callers give it an accessible name.
#pragma once

#include <QAbstractButton>
#include <optional>

#include "ui/kit/theme_color.h"

class SymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    // size: the symbol's square, in points; padding surrounds it within the button.
    SymbolButton(const QString& symbol, int size, std::optional<ThemeColor> color = std::nullopt, int padding = 4,
                 QWidget* parent = nullptr);

    void setSymbol(const QString& symbol, std::optional<ThemeColor> color);

    QSize sizeHint() const override { return {size_ + 2 * padding_, size_ + 2 * padding_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    int size_;
    int padding_;
    std::optional<ThemeColor> color_;
};
