// A ready-made persona for the model's own voice: applying it copies its delivery description into the project.
#pragma once

#include <QHashFunctions>
#include <QString>
#include <vector>

struct PresetVoice {
    QString id;
    QString name;
    QString character;    // short role title
    QString description;  // one sentence for the preset sheet
    QString icon;         // symbol image name
    QString sampleDelivery;
    QString tag;  // "MM" for the Burmese-language personas, "EN" for the English ones

    bool operator==(const PresetVoice&) const = default;

    static const std::vector<PresetVoice>& presets();
    // The presets carrying the tag, in catalogue order; "ALL" keeps every one.
    static std::vector<PresetVoice> presetsTagged(const QString& tag);
};

inline size_t qHash(const PresetVoice& p, size_t seed = 0) {
    return qHashMulti(seed, p.id, p.name, p.character, p.description, p.icon, p.sampleDelivery, p.tag);
}
