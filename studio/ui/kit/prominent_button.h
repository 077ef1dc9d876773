// The one completing button of sheets and pages: filled with its tint, its text and symbol in white; disabled, a grey
// fill with a grey label, so that it plainly differs from the enabled button. Its label is the button's text and
// icon, so that callers change them as on any push button. Return reaches it only through setDefault(true).
#pragma once

#include <QPushButton>

#include "ui/kit/theme_color.h"

class ProminentButton : public QPushButton {
    Q_OBJECT

public:
    // symbol may be empty; the text is shown verbatim.
    explicit ProminentButton(const QString& text, const QString& symbol = {}, ThemeColor tint = NamedColor::brand,
                             QWidget* parent = nullptr);

    // The tint, darkened where white text would not read on it at 4.5:1 (the brand colour itself stays).
    static QColor fill(const ThemeColor& tint, ColorScheme scheme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label() const;

    ThemeColor tint_;
};
