// The question a library page asks before it moves something to the Trash: a message box over the page that does
// not block, with its title shown, an optional message, one destructive "Move to Trash" and "Cancel".
#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

// done learns whether "Move to Trash" was chosen; any other way of closing the box counts as cancelled.
QMessageBox* confirmTrash(QWidget* parent, const QString& title, const QString& message,
                          std::function<void(bool confirmed)> done);
