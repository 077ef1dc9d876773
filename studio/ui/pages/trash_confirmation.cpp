/*
 * Builds a message box from an Alert, recasts its trash button as a red destructive one and opens
 * it without blocking. The answer reaches done later, through the box's finished signal.
 */
#include "ui/pages/trash_confirmation.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui/kit/dialogs.h"
#include "ui/kit/foreground.h"

QMessageBox* confirmTrash(QWidget* parent, const QString& title, const QString& message,
                          std::function<void(bool confirmed)> done) {
    const Alert alert{.message = title,
                      .informativeText = message,
                      .buttons = {QStringLiteral("Move to Trash"), QStringLiteral("Cancel")},
                      .defaultButton = 1,
                      .cancelButton = 1};
    QMessageBox* box = alertBox(parent, alert);
    box->setObjectName(QStringLiteral("trashConfirmation"));
    box->setWindowModality(Qt::WindowModal);
    QAbstractButton* trash = box->buttons().front();
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == alert.buttons.front()) trash = button;
    }
    // A button's role is fixed when it is added, so it is taken out and added again.
    box->removeButton(trash);
    box->addButton(trash, QMessageBox::DestructiveRole);
    setForeground(*trash, NamedColor::red);
    // The lambda keeps its own copy of alert, because the box outlives this call.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, alert, done = std::move(done)] { done(chosenButton(*box, alert) == 0); });
    box->open();
    return box;
}
