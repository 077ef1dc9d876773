/*
 * Keeps text values in an INI file, building a QSettings for each call instead of holding one.
 */
#include "bridge/preference_store.h"

#include <QSettings>
#include <QStandardPaths>

QString PreferenceStore::defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/fennimar-voice/preferences.ini");
}

std::optional<QString> PreferenceStore::text(const QString& key) const {
    const QSettings settings(file_, QSettings::IniFormat);
    const QVariant value = settings.value(key);
    // A missing key gives an invalid QVariant, so it ends here as nullopt rather than as an empty
    // string.
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

bool PreferenceStore::setText(const QString& key, const QString& value) const {
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(key, value);
    // setValue changes only memory; sync writes the file now, so status can report a failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
