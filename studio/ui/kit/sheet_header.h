// The row that opens most sheets: the title and a one-line subtitle at the leading edge, and a borderless close
// button announced as "Close dialog" at the trailing edge. Both texts are shown verbatim.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;

class SheetHeader : public QWidget {
    Q_OBJECT

public:
    // close runs when the close button is pressed; the button has no keyboard shortcut.
    SheetHeader(const QString& title, const QString& subtitle, std::function<void()> close,
                QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);

private:
    QLabel* title_;
    QLabel* subtitle_;
};
