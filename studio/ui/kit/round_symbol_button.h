// A round button filled with a colour that shows a white symbol, such as a play button.
#pragma once

#include <QAbstractButton>

#include "ui/kit/theme_color.h"

class RoundSymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    // diameter in points; the symbol takes a fraction of it.
    explicit RoundSymbolButton(int diameter, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    const ThemeColor& fill() const { return fill_; }
    void setFill(ThemeColor fill);

    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int diameter_;
    QString symbol_ = QStringLiteral("play.fill");
    ThemeColor fill_{NamedColor::brand};
};
