// Text shown verbatim on at most a number of lines at the width its layout gives it; what does not fit ends in "…".
// Each line keeps the height of the fonts it is drawn in, so scripts taller than the label's font are never cut
// through.
#pragma once

#include <QLabel>

class LineLimitedLabel : public QLabel {
    Q_OBJECT

public:
    explicit LineLimitedLabel(int lines, QWidget* parent = nullptr);

    const QString& fullText() const { return full_; }
    void setFullText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();

    int lines_;
    QString full_;
};
