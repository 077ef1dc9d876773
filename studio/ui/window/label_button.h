// A plain button whose label is a symbol and a title with, when given, a count at the trailing edge: the sidebar's
// rows, drawn highlighted while their page is shown, its settings button and the status line's queue button.
#pragma once

#include <QAbstractButton>
#include <optional>

#include "ui/kit/theme_color.h"

class CapsuleBadge;
class QLabel;
class SymbolView;

class LabelButton : public QAbstractButton {
    Q_OBJECT

public:
    // symbolSize: the symbol's square in points. Without a colour the symbol takes the button's text colour.
    LabelButton(const QString& symbol, const QString& title, int symbolSize, std::optional<ThemeColor> symbolColor,
                QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // The count in a badge; none hides the badge.
    void setCount(std::optional<qint64> count);
    // The badge's text, empty while it is hidden.
    QString countText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* title_;
    CapsuleBadge* badge_;
    bool selected_ = false;
};
