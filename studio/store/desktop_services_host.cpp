/*
 * Passes locations to Qt's desktop services, and asks the bus first when a file is to be revealed.
 * When showItems returns false, reveal opens the containing folder through openFile instead; it
 * uses bus_ unchecked, so the pointer must not be null.
 */
#include <QDesktopServices>
#include <QFileInfo>

#include "store/desktop_bus.h"
#include "store/desktop_services.h"

namespace {

class HostServices : public DesktopServices {
public:
    explicit HostServices(std::shared_ptr<DesktopBus> bus) : bus_(std::move(bus)) {}

    bool openUrl(const QUrl& url) override {
        // The scheme is tested first, so an http or file URL returns false without reaching a
        // handler.
        return url.scheme() == QStringLiteral("https") && QDesktopServices::openUrl(url);
    }

    bool openFile(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

    void reveal(const QString& path) override {
        if (!bus_->showItems(path)) openFile(QFileInfo(path).absolutePath());
    }

private:
    std::shared_ptr<DesktopBus> bus_;
};

}  // namespace

std::shared_ptr<DesktopServices> DesktopServices::host(std::shared_ptr<DesktopBus> bus) {
    return std::make_shared<HostServices>(std::move(bus));
}
