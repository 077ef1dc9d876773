/*
 * Polls every 10 ms with a timer that keeps firing inside a box's own event loop, so
 * answerNextAlert must be called before the box opens.
 */
#include "alert_answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "ui/kit/verbatim_text.h"

namespace {

QAbstractButton* buttonOf(const QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == Verbatim::actionText(text)) return button;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<AlertAnswer> answerNextAlert(const QString& button) {
    auto answer = std::make_shared<AlertAnswer>();
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Other modal widgets are passed over and polling goes on, with no time limit.
        if (!box || !box->isVisible()) return;
        // Stopped before the click, so one call answers one box; deferred deletion keeps the
        // lambda's captures alive until it returns.
        poll->deleteLater();
        poll->stop();
        answer->message = box->text();
        if (QAbstractButton* chosen = buttonOf(*box, button)) {
            answer->clicked = true;
            chosen->click();
        } else {
            box->reject();
        }
    });
    poll->start(10);
    return answer;
}
