// The per-user preference store: text values by key in an INI file, one QSettings per call so any thread may
// use it.
#pragma once

#include <QString>
#include <optional>

class PreferenceStore {
public:
    // $XDG_CONFIG_HOME/fennimar-voice/preferences.ini
    static QString defaultFile();

    explicit PreferenceStore(QString file = defaultFile()) : file_(std::move(file)) {}

    std::optional<QString> text(const QString& key) const;
    // False when the file could not be written; the value is then not stored.
    bool setText(const QString& key, const QString& value) const;

private:
    QString file_;
};
