// An on/off switch: a capsule track, in the brand colour when on, with a round knob that slides across.
#pragma once

#include <QAbstractButton>

class QVariantAnimation;

class SwitchButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchButton(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {36, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // 0 off, 1 on; slides when the state changes while shown.
    qreal position_ = 0;
    QVariantAnimation* slide_;
};
