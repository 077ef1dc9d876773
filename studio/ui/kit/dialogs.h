// Questions: alerts that hold the main thread until answered, as the quit questions do, and alerts that open over
// the window and answer later, as every other confirmation does. Tests put a scripted fake behind the interface, so
// that no real alert blocks them.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

struct Alert {
    QString message;          // the first, bold line
    QString informativeText;  // the explanation beneath it
    QStringList buttons;      // in the order the user reads them
    int defaultButton = 0;    // chosen by Return
    int cancelButton = 0;     // chosen by Escape, by closing the alert, and when it is closed from outside
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The index of the chosen button, once the user has answered.
    virtual int ask(QWidget* parent, const Alert& alert) = 0;
    // Returns at once; done gets the index of the chosen button when the alert, modal to parent's window, closes.
    // An alert that goes with its parent's window answers nothing.
    virtual void open(QWidget* parent, const Alert& alert, std::function<void(int chosen)> done) = 0;

    static std::shared_ptr<Dialogs> host();
};

// A message box titled "Fennimar Voice" that shows the alert's texts verbatim, without an icon; it deletes itself
// when closed, so its answer is read when it emits finished(), never after exec() returns.
QMessageBox* alertBox(QWidget* parent, const Alert& alert);
// The index of the alert's button that closed the box: the clicked one, else its cancel button.
int chosenButton(const QMessageBox& box, const Alert& alert);
