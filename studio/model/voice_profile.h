// A cloned voice: a prepared reference recording of a speaker who permitted the cloning.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

struct VoiceProfile {
    QUuid id = QUuid::createUuid();
    QString name{};
    QDateTime created = QDateTime::currentDateTimeUtc();
    QString reference{};  // "Voices/" + file name, relative to the library folder
    double duration = 0;
    QString transcript{};
    bool permissionConfirmed = true;
    QDateTime permissionDate = QDateTime::currentDateTimeUtc();

    bool operator==(const VoiceProfile&) const = default;

    QJsonObject toJson() const;
    static VoiceProfile fromJson(const QJsonObject& object);
};
