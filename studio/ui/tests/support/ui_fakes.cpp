/*
 * Records each request and takes its answer at the call itself; only the delivery waits for a
 * zero-length timer, so the order of calls decides which answer each gets.
 */
#include "ui_fakes.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

int ScriptedDialogs::ask(QWidget*, const Alert& alert) {
    asked.push_back(alert);
    if (answers.empty()) return alert.cancelButton;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedDialogs::open(QWidget* parent, const Alert& alert, std::function<void(int chosen)> done) {
    const int answer = ask(parent, alert);
    // The timer is dropped with its context: here the parent's window, for file panels the parent
    // itself. Without a parent, the application stands in.
    QObject* context = parent ? static_cast<QObject*>(parent->window()) : QCoreApplication::instance();
    QTimer::singleShot(0, context, [answer, done = std::move(done)] { done(answer); });
}

void ScriptedFilePanels::show(QWidget* parent, const FilePanelRequest& request,
                              std::function<void(std::optional<QString>)> done) {
    requests.push_back(request);
    std::optional<QString> answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    QObject* context = parent ? static_cast<QObject*>(parent) : QCoreApplication::instance();
    QTimer::singleShot(0, context, [answer, done = std::move(done)] { done(answer); });
}
