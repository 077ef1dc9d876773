// One entry of the pronunciation dictionary: a word and the spelling that the engine should read instead.
#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <vector>

struct PronunciationRule {
    QUuid id = QUuid::createUuid();
    QString word{};         // white space at its ends is ignored
    QString replacement{};  // inserted literally, never trimmed
    bool isEnabled = true;
    bool matchWholeWord = true;
    bool caseSensitive = false;

    bool operator==(const PronunciationRule&) const = default;

    // The twelve built-in rules, built once per process.
    static const std::vector<PronunciationRule>& defaultRules();
    // The text with every enabled rule applied in list order.
    static QString apply(const std::vector<PronunciationRule>& rules, const QString& text);

    QJsonObject toJson() const;
    static PronunciationRule fromJson(const QJsonObject& object);
};

size_t qHash(const PronunciationRule& rule, size_t seed = 0);
