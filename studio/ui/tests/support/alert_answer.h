// Answers a real message box as the user would: clicks a named button on the next modal box, from inside the event
// loop that the box runs. A box without that button is closed, so that a test fails instead of waiting for ever.
#pragma once

#include <QString>
#include <memory>

struct AlertAnswer {
    QString message;  // of the box that was answered
    bool clicked = false;
};

// The answer fills in when the box has been answered.
std::shared_ptr<AlertAnswer> answerNextAlert(const QString& button);
