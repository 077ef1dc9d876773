// A vertical scroll area as high as its content needs at its width, up to a limit: beyond it the content scrolls.
// A dialog whose height follows its content keeps its other parts, such as the buttons, within reach that way.
#pragma once

#include <QScrollArea>

class FittingScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit FittingScrollArea(QWidget* content, QWidget* parent = nullptr);

    // In pixels; none at first.
    void setHeightLimit(int limit);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int heightLimit_ = QWIDGETSIZE_MAX;
};
