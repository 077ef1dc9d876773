#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include "store/desktop_bus.h"
#include "store_fixture.h"

namespace {

// The desktop's side: a notification server, a file manager and a dock listening for launcher updates.
class FakeDesktop : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        QString app;
        uint replacesId;
        QString icon, title, body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    std::vector<Notification> notifications;
    std::vector<QVariantMap> badges;
    std::vector<QStringList> shown;

public slots:
    // Answers the size after the push, so the first notification gets id 1 and the second 2. Zero
    // is not handed out, since as a replacesId it means that nothing is replaced.
    uint Notify(const QString& app, uint replacesId, const QString& icon, const QString& title, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        notifications.push_back({app, replacesId, icon, title, body, actions, hints, timeout});
        return uint(notifications.size());
    }
    // Updates for another launcher URI are dropped, so a badge sent under the wrong name shows up
    // as a timeout in the wait below.
    void Update(const QString& app, const QVariantMap& properties) {
        if (app == "application://com.fennimar.voice.desktop") badges.push_back(properties);
    }
};

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    std::vector<QStringList> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) { shown.push_back(uris); }
};

// Runs only inside a session bus of its own (ctest starts one with dbus-run-session), never on a user's desktop,
// whose notification server would hold the name.
TEST(SessionBusTest, NotificationsTheBadgeAndRevealingReachTheDesktop) {
    if (!qEnvironmentVariableIsSet("FENNIMAR_PRIVATE_BUS")) GTEST_SKIP() << "no private session bus";
    ensureStudioTestApplication();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-desktop");
    FakeDesktop server;
    FakeFileManager files;
    ASSERT_TRUE(desktop.registerService("org.freedesktop.Notifications"));
    ASSERT_TRUE(desktop.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
    // The empty service and path match the signal from whichever sender and object path it comes.
    ASSERT_TRUE(desktop.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &server,
                                SLOT(Update(QString, QVariantMap))));

    const auto bus = DesktopBus::session();
    ASSERT_TRUE(bus->connected());
    // Nobody owns the file manager's name yet, so revealing a file must answer false. The name is
    // registered only after this check.
    EXPECT_FALSE(bus->showItems("/tmp/take.wav"));
    ASSERT_TRUE(desktop.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(desktop.registerObject("/org/freedesktop/FileManager1", &files, QDBusConnection::ExportAllSlots));

    bus->notify("Voice ready", "Intro finished generating.");
    bus->notify("Voice generation failed", "Intro could not finish.");
    bus->setBadge(3);
    bus->setBadge(0);
    EXPECT_TRUE(bus->showItems("/tmp/a take.wav"));
    // The entries are indexed below, so both notifications, both badge updates and the one reveal
    // must have arrived first.
    ASSERT_TRUE(waitUntil([&] {
        return server.notifications.size() == 2 && server.badges.size() == 2 && files.shown.size() == 1;
    }));

    const FakeDesktop::Notification& first = server.notifications[0];
    EXPECT_EQ(first.app, "Fennimar Voice");
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.icon, "com.fennimar.voice");
    EXPECT_EQ(first.title, "Voice ready");
    EXPECT_EQ(first.body, "Intro finished generating.");
    EXPECT_TRUE(first.actions.isEmpty());
    EXPECT_EQ(first.hints.value("desktop-entry"), "com.fennimar.voice");
    EXPECT_EQ(first.hints.value("sound-name"), "message-new-instant");
    EXPECT_EQ(first.timeout, -1);
    // The second notification also carries 0, so it stands beside the first instead of replacing
    // it.
    EXPECT_EQ(server.notifications[1].replacesId, 0u);
    EXPECT_EQ(server.badges[0], (QVariantMap{{"count", qint64(3)}, {"count-visible", true}}));
    // A count of zero hides the badge rather than showing a 0.
    EXPECT_EQ(server.badges[1], (QVariantMap{{"count", qint64(0)}, {"count-visible", false}}));
    // The plain path goes out as a file URI, with its space encoded as %20.
    EXPECT_EQ(files.shown[0], QStringList{"file:///tmp/a%20take.wav"});

    QDBusConnection::disconnectFromBus("fake-desktop");
}

}  // namespace

#include "session_bus_test.moc"
