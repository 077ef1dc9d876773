// The closing row of the language picker and the preset voices sheet: a small note and the "Close" button. Escape
// reaches the same close through the sheet's reject().
#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

class NoteFooter : public QWidget {
    Q_OBJECT

public:
    NoteFooter(const QString& note, const QString& closeTitle, std::function<void()> close,
               QWidget* parent = nullptr);

    QPushButton* closeButton() const { return close_; }

private:
    QPushButton* close_;
};
