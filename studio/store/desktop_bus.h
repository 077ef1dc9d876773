// The studio's messages to the desktop over the session bus: notifications, the taskbar badge and showing a file
// in the file manager. Tests put a recording fake behind it.
#pragma once

#include <QString>
#include <memory>

class DesktopBus {
public:
    virtual ~DesktopBus() = default;

    // Without a connected session bus every call below does nothing.
    virtual bool connected() const = 0;
    // A new notification with the default sound; asynchronous, the reply is ignored.
    virtual void notify(const QString& title, const QString& body) = 0;
    // The count on the studio's launcher entry; 0 hides it.
    virtual void setBadge(qint64 count) = 0;
    // Asks the file manager to show the file; false when no bus or no file manager service is there.
    virtual bool showItems(const QString& path) = 0;

    // The user's session bus.
    static std::shared_ptr<DesktopBus> session();
};
