// A bordered push button of one of the platform's smaller control sizes: as high as its text needs plus a thin
// margin and as wide as its content, without the style's minimum width for regular buttons, so that it stays
// secondary in a row of text.
#pragma once

#include <QPushButton>

enum class ControlSize { small, mini };

class CompactButton : public QPushButton {
    Q_OBJECT

public:
    explicit CompactButton(ControlSize size, const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    ControlSize size_;
};
