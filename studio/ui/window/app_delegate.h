// The way out of the studio. Every quit request (the window's close button, Quit, SIGTERM and SIGINT, the updater)
// passes one check: no quitting while audio files are being written, a question while jobs are pending, and the
// store's shutdown before the event loop ends. With no Dock to bring a closed window back, the question comes while
// the window is still open.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class Dialogs;
class QWidget;
class StudioStore;

class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(std::shared_ptr<Dialogs> dialogs, QObject* parent = nullptr);

    // Set once the studio window is shown; until then a quit asks nothing and shuts nothing down.
    void setStore(StudioStore* store);
    StudioStore* store() const;
    // The window the questions open over.
    void setWindow(QWidget* window);

    // Asks what the store's state needs; when quitting may go ahead, shuts the store down and answers true.
    bool shouldTerminate();
    // shouldTerminate(), then terminating(). A request that comes while a question is open is dropped.
    bool requestQuit();
    // When the event loop ends: the store's shutdown once more.
    void willTerminate();

signals:
    // Quitting goes ahead: the application ends its event loop.
    void terminating();

private:
    std::shared_ptr<Dialogs> dialogs_;
    QPointer<StudioStore> store_;
    QPointer<QWidget> window_;
    bool asking_ = false;
};
