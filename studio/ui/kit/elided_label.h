// One line of text shown verbatim that gives up its width when space is short, eliding the end with "…". The line is
// as high as the fonts it is drawn in, so scripts taller than the label's own font are never cut through. While cut
// short, its tooltip shows the whole text.
#pragma once

#include <QFrame>

class ElidedLabel : public QFrame {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString line() const;
    QString shown() const;
    // Measures the whole line again and, with it, whether it is cut short.
    void measure();
    void updateToolTip();

    QString text_;
    // The whole line's width and height, rounded up, and whether the tooltip was last set for a cut line.
    int lineWidth_ = 0;
    int lineHeight_ = 0;
    bool elided_ = false;
    Qt::TextElideMode mode_ = Qt::ElideRight;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};
