// One row of the sidebar: a symbol, a title and, when given, a count at the trailing edge. A page row is drawn
// highlighted while its page is shown; the settings button is a row that never is.
#pragma once

#include <QAbstractButton>
#include <optional>

#include "ui/kit/theme_color.h"

class CapsuleBadge;
class QLabel;
class SymbolView;

class SidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    // Without a colour the symbol takes the row's text colour.
    SidebarRow(const QString& symbol, const QString& title, std::optional<ThemeColor> symbolColor,
               QWidget* parent = nullptr);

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
