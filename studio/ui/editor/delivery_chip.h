// A preset chip of the delivery section: a short label on a capsule, highlighted in the brand colour while the
// project's delivery is the chip's text.
#pragma once

#include <QAbstractButton>

class DeliveryChip : public QAbstractButton {
    Q_OBJECT

public:
    DeliveryChip(const QString& label, const QString& delivery, QWidget* parent = nullptr);

    const QString& delivery() const { return delivery_; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString delivery_;
    bool highlighted_ = false;
};
