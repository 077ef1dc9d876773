// The scheme the desktop prefers. Qt 6.4 has no colour-scheme interface, so it is read from the desktop portal's
// "color-scheme" setting over the session bus and followed as it changes; without a bus, or while the portal gives
// no preference, it is the light or dark of the platform's palette.
#pragma once

#include <QDBusMessage>
#include <QObject>
#include <optional>

#include "store/color_scheme.h"

class DesktopColorScheme : public QObject {
    Q_OBJECT

public:
    explicit DesktopColorScheme(QObject* parent = nullptr);

    ColorScheme scheme() const;

signals:
    void changed();

public slots:
    // A slot named in a string, as the bus delivers other processes' signals only to one.
    void settingChanged(const QDBusMessage& message);

private:
    void setPreference(const QVariant& value);

    std::optional<ColorScheme> portal_;
};
