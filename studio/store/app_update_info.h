// One release as the update feed describes it; JSON keys are the field names.
#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

struct AppUpdateInfo {
    QString version{};  // dot-separated, e.g. 1.2.0
    qint64 build = 0;
    std::optional<QString> releaseDate{};
    std::optional<QString> title{};
    std::optional<QString> notes{};
    std::optional<QString> notesBurmese{};  // shown instead of notes for the Burmese interface
    QString dmgUrl{};                       // the release archive
    std::optional<qint64> dmgSize{};        // bytes
    std::optional<QString> sha256{};        // hexadecimal, any letter case
    std::optional<QString> minOS{};
    std::optional<bool> mandatory{};

    bool operator==(const AppUpdateInfo&) const = default;

    // The archive's size in GB with two decimals, or "2.9 GB" when the feed gives none.
    QString displaySize() const;

    // Leaves absent fields out.
    QJsonObject toJson() const;
    // Throws JsonDecodingError for a missing required key or a value of the wrong JSON type; null is absent.
    static AppUpdateInfo fromJson(const QJsonObject& object);
};
