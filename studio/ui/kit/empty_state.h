// What a list shows while it has nothing: a large symbol, a title and a message, centred, with room for buttons
// beneath. Texts are shown verbatim.
#pragma once

#include <QWidget>

class QVBoxLayout;

class EmptyState : public QWidget {
    Q_OBJECT

public:
    EmptyState(const QString& symbol, const QString& title, const QString& message, QWidget* parent = nullptr);

    // A button or other widget under the message, centred.
    void addAction(QWidget* action);

private:
    QVBoxLayout* stack_;
};
