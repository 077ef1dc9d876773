// The capsule look shared by the top bar's buttons and menus, and a button that wears it.
#pragma once

#include <QPushButton>
#include <optional>

#include "ui/kit/font_role.h"
#include "ui/kit/theme_color.h"

class QHBoxLayout;
class QLabel;
class SymbolView;

// Prominent: tinted in the accent (the brand colour when none is given), filled with it at 0.12 and stroked at 0.35.
// Neutral: the primary text colour on the control background, stroked in the secondary colour at 0.18.
struct TopBarPillStyle {
    std::optional<ThemeColor> accent;
    bool isProminent = false;

    ThemeColor tint() const;
    ThemeColor fill() const;
    ThemeColor stroke() const;
};

// A 26-point capsule whose whole area responds, holding a row of symbols, texts and other widgets padded 10 points
// left and right and 4 top and bottom. What it holds is drawn in the pill's tint unless given its own colour, and
// lets every click through to the button. With a menu set, a click opens the menu.
class PillButton : public QPushButton {
    Q_OBJECT

public:
    explicit PillButton(TopBarPillStyle style = {}, QWidget* parent = nullptr);

    void setPillStyle(TopBarPillStyle style);
    const TopBarPillStyle& pillStyle() const { return style_; }
    // 5 points by default.
    void setSpacing(int spacing);

    // A symbol of the given point size; without a colour, in the pill's tint.
    SymbolView* addSymbol(const QString& symbol, int size, std::optional<ThemeColor> color = std::nullopt);
    // A one-line text shown verbatim, in the system font of size 11 with medium weight unless told otherwise.
    QLabel* addText(const QString& text, FontRole font = systemFont(11, QFont::Medium));
    void addWidget(QWidget* widget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TopBarPillStyle style_;
    QHBoxLayout* row_;
};
