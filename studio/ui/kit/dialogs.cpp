/*
 * Builds message boxes from alerts and turns the user's answer into the index of an alert button.
 * Asking and opening share one path: alertBox() makes the box, answer() ties its finished() signal
 * to a callback, and then exec() waits or open() returns at once. The index travels as a property
 * on each button.
 */
#include "ui/kit/dialogs.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "ui/kit/verbatim_text.h"

namespace {

// The button box lays buttons out by role and platform, so each carries its place in the alert.
const char* const kIndex = "alertButton";

class HostDialogs : public Dialogs {
public:
    int ask(QWidget* parent, const Alert& alert) override {
        // Stands as the answer if the box is destroyed before it finishes.
        int chosen = alert.cancelButton;
        answer(alertBox(parent, alert), alert, [&chosen](int index) { chosen = index; })->exec();
        return chosen;
    }

    void open(QWidget* parent, const Alert& alert, std::function<void(int chosen)> done) override {
        answer(alertBox(parent ? parent->window() : nullptr, alert), alert, std::move(done))->open();
    }

private:
    // exec() deletes the box before it returns; finished() comes while the clicked button is still there.
    static QMessageBox* answer(QMessageBox* box, const Alert& alert, std::function<void(int chosen)> done) {
        // The box is also the context, so the callback goes when the box does. The alert is
        // captured by copy because a box shown by open() outlives the call.
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, alert, done = std::move(done)] { done(chosenButton(*box, alert)); });
        return box;
    }
};

// QMessageBox has no setter for the format of its informative text, so the label is found by its
// object name; when it is not found, nothing happens.
void makePlain(QMessageBox& box, const char* labelName) {
    if (auto* label = box.findChild<QLabel*>(QString::fromLatin1(labelName))) label->setTextFormat(Qt::PlainText);
}

}  // namespace

std::shared_ptr<Dialogs> Dialogs::host() { return std::make_shared<HostDialogs>(); }

QMessageBox* alertBox(QWidget* parent, const Alert& alert) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Fennimar Voice"));
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.message);
    box->setInformativeText(alert.informativeText);
    // Must follow setInformativeText(), which creates this label.
    makePlain(*box, "qt_msgbox_informativelabel");
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    for (int i = 0; i < alert.buttons.size(); ++i) {
        // All buttons share the accept role, so the role cannot tell which one Return or Escape
        // presses; the alert's two indexes settle that below.
        QPushButton* button = box->addButton(Verbatim::actionText(alert.buttons[i]), QMessageBox::AcceptRole);
        button->setProperty(kIndex, i);
        if (i == alert.defaultButton) box->setDefaultButton(button);
        if (i == alert.cancelButton) box->setEscapeButton(button);
    }
    return box;
}

int chosenButton(const QMessageBox& box, const Alert& alert) {
    return box.clickedButton() ? box.clickedButton()->property(kIndex).toInt() : alert.cancelButton;
}
