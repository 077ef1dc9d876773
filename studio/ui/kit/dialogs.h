// Blocking questions: alerts that hold the main thread until answered, as the start-up failure and the quit
// questions do. Tests put a scripted fake behind the interface, so that no real alert blocks them.
#pragma once

#include <QString>
#include <QStringList>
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

    // The index of the chosen button.
    virtual int ask(QWidget* parent, const Alert& alert) = 0;

    static std::shared_ptr<Dialogs> host();
};

// A message box titled "Fennimar Voice" that shows the alert's texts verbatim, without an icon; it deletes itself
// when closed. The host's ask() runs it with exec(); a non-blocking alert opens it with open().
QMessageBox* alertBox(QWidget* parent, const Alert& alert);
// The index of the alert's button that closed the box: the clicked one, else its cancel button.
int chosenButton(const QMessageBox& box, const Alert& alert);
