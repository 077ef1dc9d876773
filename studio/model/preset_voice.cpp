/*
 * Holds the built-in catalogue of personas and filters it by tag. The catalogue is one static
 * list, built on first use and handed out by reference; the filter returns copies, so changing its
 * result leaves the catalogue alone. A new persona needs only a new row, which both methods then
 * serve.
 */
#include "model/preset_voice.h"

#include <QString>

const std::vector<PresetVoice>& PresetVoice::presets() {
    // Values go to the fields by position: id, name, character, description, icon, sampleDelivery,
    // tag. As all seven are QString, two swapped values would still compile and show up only as
    // wrong text.
    static const std::vector<PresetVoice> all = {
        {QStringLiteral("u_zaw"), QStringLiteral("ဦးဇော် (U Zaw)"), QStringLiteral("Documentary & News"),
         QStringLiteral("Calm, authoritative narrator suitable for documentaries and news."),
         QStringLiteral("person.wave.2.fill"), QStringLiteral("calm authoritative news anchor, deep clear tone"),
         QStringLiteral("MM")},
        {QStringLiteral("ma_thidar"), QStringLiteral("မသီတာ (Ma Thidar)"), QStringLiteral("Storyteller & Audiobook"),
         QStringLiteral("Warm, gentle pace perfect for fiction and audiobooks."), QStringLiteral("book.fill"),
         QStringLiteral("warm friendly storyteller, gentle pace"), QStringLiteral("MM")},
        {QStringLiteral("mg_kaung"), QStringLiteral("မောင်ကောင်း (Mg Kaung)"), QStringLiteral("Tech & Review"),
         QStringLiteral("Energetic and crisp tone for tech tutorials and modern videos."), QStringLiteral("bolt.fill"),
         QStringLiteral("energetic tech reviewer, clear modern pacing"), QStringLiteral("MM")},
        {QStringLiteral("may_thu"), QStringLiteral("မေသူ (May Thu)"), QStringLiteral("Vlog & Lifestyle"),
         QStringLiteral("Upbeat, natural, engaging voice for short-form content."), QStringLiteral("sparkles"),
         QStringLiteral("cheerful vlog style, bright and natural"), QStringLiteral("MM")},
        {QStringLiteral("james_en"), QStringLiteral("James"), QStringLiteral("British Narrator"),
         QStringLiteral("Classical, articulate voice for documentary and educational videos."),
         QStringLiteral("mic.fill"), QStringLiteral("classical documentary narrator, British cadence"),
         QStringLiteral("EN")},
        {QStringLiteral("emma_en"), QStringLiteral("Emma"), QStringLiteral("American Narrator"),
         QStringLiteral("Professional corporate, explainer, and podcast host tone."),
         QStringLiteral("speaker.wave.3.fill"), QStringLiteral("professional corporate explainer, American standard"),
         QStringLiteral("EN")},
        {QStringLiteral("alex_casual"), QStringLiteral("Alex"), QStringLiteral("Casual Podcast Host"),
         QStringLiteral("Conversational, relaxed studio discussion pacing."), QStringLiteral("headphones"),
         QStringLiteral("casual podcast host, conversational tone"), QStringLiteral("EN")},
        {QStringLiteral("sophia_calm"), QStringLiteral("Sophia"), QStringLiteral("Soothing & Meditation"),
         QStringLiteral("Soft, ambient, relaxed cadence for guided meditation."), QStringLiteral("leaf.fill"),
         QStringLiteral("soft soothing cadence, relaxed pace"), QStringLiteral("EN")},
    };
    return all;
}

std::vector<PresetVoice> PresetVoice::presetsTagged(const QString& tag) {
    // No row carries "ALL" as its tag, so without this test the loop would find nothing and return
    // an empty list.
    if (tag == u"ALL") return presets();
    std::vector<PresetVoice> out;
    for (const PresetVoice& p : presets()) {
        // "MM" gives the first four rows and "EN" the last four; the comparison is exact, so "mm"
        // or an unknown tag gives an empty list.
        if (p.tag == tag) out.push_back(p);
    }
    return out;
}
