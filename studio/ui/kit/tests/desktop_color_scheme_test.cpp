/*
 * Plays the desktop's settings portal on a private D-Bus session and checks that
 * DesktopColorScheme follows it. FakePortal answers the read at start, and announce() then sends
 * later changes as signals on the same connection. The portal has to be registered before the
 * object under test is built. Replies and signals arrive through the event loop, so each step
 * waits for the count of changed signals before it looks at the scheme.
 */
#include "ui/kit/desktop_color_scheme.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>

#include "ui/kit/theme.h"
#include "ui_fixture.h"

namespace {

// The desktop portal's settings, with the preference wrapped in two variants as the portal sends it.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Unsigned, so the value travels as the D-Bus type u. The test expects dark for 1, light for 2
    // and the platform's own scheme for 0.
    uint colorScheme = 1;

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(group + "/" + key == "org.freedesktop.appearance/color-scheme"
                                                                 ? QVariant(colorScheme)
                                                                 : QVariant(QString("other")))));
    }
};

// The value is wrapped once here, while Read() wraps it twice. Without QDBusVariant it would go
// out as a bare u instead of the variant.
void announce(QDBusConnection& bus, const QString& group, const QString& key, uint value) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "SettingChanged");
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    bus.send(signal);
}

// Runs only inside a session bus of its own (ctest starts one with dbus-run-session).
TEST(PortalTest, TheDesktopsPreferenceIsReadAtStartAndFollowed) {
    if (!qEnvironmentVariableIsSet("FENNIMAR_PRIVATE_BUS")) GTEST_SKIP() << "no private session bus";
    ensureUiTestApplication();
    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
    FakePortal portal;
    ASSERT_TRUE(desktop.registerService("org.freedesktop.portal.Desktop"));
    ASSERT_TRUE(desktop.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));

    DesktopColorScheme scheme;
    QSignalSpy changes(&scheme, &DesktopColorScheme::changed);
    // The first change comes from the read at start, since nothing has been announced yet.
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; }));
    EXPECT_EQ(scheme.scheme(), ColorScheme::dark);

    announce(desktop, "org.freedesktop.appearance", "color-scheme", 2);
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 2; }));
    EXPECT_EQ(scheme.scheme(), ColorScheme::light);

    // Two signals but one expected change: the accent colour goes out first and must not move the
    // count beyond 3.
    announce(desktop, "org.freedesktop.appearance", "accent-color", 1);
    announce(desktop, "org.freedesktop.appearance", "color-scheme", 1);
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 3; }));
    EXPECT_EQ(scheme.scheme(), ColorScheme::dark);

    // No preference: the platform's palette decides again.
    announce(desktop, "org.freedesktop.appearance", "color-scheme", 0);
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 4; }));
    EXPECT_EQ(scheme.scheme(), Theme::platformScheme());
    QDBusConnection::disconnectFromBus("fake-portal");
}

}  // namespace

#include "desktop_color_scheme_test.moc"
