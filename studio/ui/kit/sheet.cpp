#include "ui/kit/sheet.h"

Sheet::Sheet(QWidget* parent) : QDialog(parent) {}

void Sheet::reject() {
    if (!busy()) QDialog::reject();
}
