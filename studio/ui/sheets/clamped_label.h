// Text shown verbatim, wrapped to the width and cut after a number of lines, the last one ending in "…" when more
// text follows. The whole text stays in text().
#pragma once

#include <QWidget>

class ClampedLabel : public QWidget {
    Q_OBJECT

public:
    ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString text_;
    int maxLines_;
};
