// A plain-text label that breaks into as many lines as its width needs, remembering the height each width needs
// while its text and font stay: nested layouts ask it for the same few widths many times while they settle, and
// each answer otherwise lays out the whole text again.
#pragma once

#include <QFont>
#include <QHash>
#include <QLabel>

class WrappedLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

private:
    mutable QString measuredText_;
    mutable QFont measuredFont_;
    mutable QHash<int, int> heights_;
};
