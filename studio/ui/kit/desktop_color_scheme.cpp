/*
 * Keeps the desktop portal's light or dark preference and falls back to the platform's scheme
 * while there is none. The constructor subscribes to changes, then asks for the current value
 * without blocking; the reply and later signals both end in setPreference(), which stores the
 * preference and emits changed() when it differs. Until the reply comes scheme() gives the
 * fallback, so a user of this class reads it and also listens for changed().
 */
#include "ui/kit/desktop_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "ui/kit/theme.h"

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in as many variants as its version likes.
QVariant unwrapped(QVariant value) {
    // Takes off one layer per turn; a value that is not wrapped passes through untouched.
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus the preference stays empty, and scheme() gives the fallback for the object's
    // whole life.
    if (!bus.isConnected()) return;
    // Subscribing before reading leaves no gap in which a change could go unnoticed.
    bus.connect(kPortal, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    // Asked without waiting, so a missing portal costs the start-up nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    // The watcher is a child of this object, so a reply cannot arrive after its destruction. An
    // error leaves the preference as it was.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError()) setPreference(reply.value().variant());
        call->deleteLater();
    });
}

// The fallback is asked for at each call and not stored; changed() reports the portal's preference
// alone.
ColorScheme DesktopColorScheme::scheme() const { return portal_.value_or(Theme::platformScheme()); }

void DesktopColorScheme::settingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // The subscription does not filter by setting, so signals about other namespaces and keys are
    // dropped here.
    if (arguments.size() == 3 && arguments[0].toString() == kAppearance && arguments[1].toString() == kColorScheme) {
        setPreference(arguments[2]);
    }
}

// 1 prefers dark, 2 light; anything else states no preference.
void DesktopColorScheme::setPreference(const QVariant& value) {
    const QVariant v = unwrapped(value);
    const uint code = v.canConvert<uint>() ? v.toUInt() : 0;
    const std::optional<ColorScheme> preference = code == 1   ? std::optional(ColorScheme::dark)
                                                  : code == 2 ? std::optional(ColorScheme::light)
                                                              : std::nullopt;
    // A first reply that states no preference equals the initial empty value and emits nothing.
    if (preference == portal_) return;
    portal_ = preference;
    emit changed();
}
