// Handing files and web locations to the desktop: opening them with their default handler and revealing files.
#pragma once

#include <QString>
#include <QUrl>
#include <memory>

class DesktopBus;

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Web locations open only over https. False when no handler took the location.
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool openFile(const QString& path) = 0;
    // Shows the file in the file manager, or opens its folder when no file manager answers on the bus.
    virtual void reveal(const QString& path) = 0;

    static std::shared_ptr<DesktopServices> host(std::shared_ptr<DesktopBus> bus);
};
