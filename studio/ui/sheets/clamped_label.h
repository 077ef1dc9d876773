// Text shown verbatim, wrapped to the width and cut after a number of lines, the last one ending in "…" when more
// text follows. The whole text stays in text(). Each line is as high as the fonts it is drawn in, so scripts taller
// than the label's own font are never cut through. While cut short, its tooltip shows the whole text.
#pragma once

#include <QWidget>
#include <vector>

class ClampedLabel : public QWidget {
    Q_OBJECT

public:
    ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Line {
        QString text;
        int height = 0;
        bool cut = false;
    };

    std::vector<Line> linesFor(int width) const;
    void updateToolTip();

    QString text_;
    int maxLines_;
};
