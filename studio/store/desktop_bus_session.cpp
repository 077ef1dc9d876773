/*
 * Turns each request into a D-Bus message on the session connection that Qt shares across the
 * process. The class holds no state: each method looks the connection up again and returns early
 * when it is down. Notifications, badge updates and ShowItems are sent without waiting for an
 * answer, so only the search for a file manager service waits on the bus.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "store/desktop_bus.h"

namespace {

const QString kDesktopId = QStringLiteral("com.fennimar.voice");
const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");

class SessionBus : public DesktopBus {
public:
    bool connected() const override { return QDBusConnection::sessionBus().isConnected(); }

    void notify(const QString& title, const QString& body) override {
        if (!connected()) return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // The desktop entry goes without the ".desktop" suffix here, while setBadge names the same
        // entry as an application URI with it.
        const QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopId},
                                {QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
        // Replaces-id 0 asks for a new notification each time; a timeout of -1 leaves it to the server.
        call << QStringLiteral("Fennimar Voice") << uint(0) << kDesktopId << title << body << QStringList() << hints
             << int(-1);
        // Sent without waiting: a blocking call would hold the studio for the bus time-out when no server answers.
        QDBusConnection::sessionBus().send(call);
    }

    void setBadge(qint64 count) override {
        if (!connected()) return;
        // A broadcast signal names no receiver, so nothing fails when no launcher listens.
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/fennimar/voice"),
                                                         QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                         QStringLiteral("Update"));
        // A count of 0 is sent too, with count-visible false, which is what hides an earlier
        // badge; 3 sends 3 and true.
        signal << QStringLiteral("application://com.fennimar.voice.desktop")
               << QVariantMap{{QStringLiteral("count"), count}, {QStringLiteral("count-visible"), count > 0}};
        QDBusConnection::sessionBus().send(signal);
    }

    bool showItems(const QString& path) override {
        if (!connected() || !fileManagerAvailable()) return false;
        QDBusMessage call = QDBusMessage::createMethodCall(kFileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           kFileManager, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        QDBusConnection::sessionBus().send(call);
        // True says that a service exists and the message was sent, not that the file was shown,
        // as the reply is not read.
        return true;
    }

private:
    static bool fileManagerAvailable() {
        // interface() is null without a connection, so showItems tests connected() before it calls
        // this.
        QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface();
        if (daemon->isServiceRegistered(kFileManager)) return true;
        // A file manager that is not running may still be started by the bus on demand; the
        // activatable names tell. This call blocks until the reply arrives, and a reply without
        // arguments counts as no file manager.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
        return !reply.arguments().isEmpty() && reply.arguments().first().toStringList().contains(kFileManager);
    }
};

}  // namespace

std::shared_ptr<DesktopBus> DesktopBus::session() { return std::make_shared<SessionBus>(); }
