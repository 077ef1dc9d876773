/*
 * Clears the buttons' automatic defaults just before showing, and lets reject() through only while
 * busy() is false.
 */
#include "ui/kit/sheet.h"

#include <QPushButton>

Sheet::Sheet(QWidget* parent) : QDialog(parent) {}

void Sheet::setVisible(bool visible) {
    if (visible) {
        for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
    }
    QDialog::setVisible(visible);
}

void Sheet::reject() {
    if (!busy()) QDialog::reject();
}
