// One finished export: its audio file, format, segment count and the subtitle and video files beside it.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

struct ExportRecord {
    QUuid id = QUuid::createUuid();
    QDateTime created = QDateTime::currentDateTimeUtc();
    QString name{};
    QString format{};  // "WAV", "MP3" or "BUNDLE"
    QString path{};    // absolute: where the user chose to save
    qint64 segments = 1;
    std::optional<QString> srtPath{};
    std::optional<QString> vttPath{};
    std::optional<QString> videoPath{};

    bool operator==(const ExportRecord&) const = default;

    QJsonObject toJson() const;
    static ExportRecord fromJson(const QJsonObject& object);
};
