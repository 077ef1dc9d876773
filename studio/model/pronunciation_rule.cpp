/*
 * Converts a rule to and from its JSON object and hashes it. Both directions must use the same
 * keys, or a saved field would not be found on reading.
 */
#include "model/pronunciation_rule.h"

#include "model/json_codec.h"

QJsonObject PronunciationRule::toJson() const {
    return JsonWriter()
        .uuid("id", id)
        .string("word", word)
        .string("replacement", replacement)
        .flag("isEnabled", isEnabled)
        .flag("matchWholeWord", matchWholeWord)
        .flag("caseSensitive", caseSensitive)
        .object();
}

PronunciationRule PronunciationRule::fromJson(const QJsonObject& object) {
    const JsonReader r(object);
    return PronunciationRule{
        .id = r.uuid("id"),
        .word = r.string("word"),
        .replacement = r.string("replacement"),
        .isEnabled = r.flag("isEnabled"),
        .matchWholeWord = r.flag("matchWholeWord"),
        .caseSensitive = r.flag("caseSensitive"),
    };
}

// Covers the fields that operator== compares, the id included, so rules with the same word but
// different ids are unequal.
size_t qHash(const PronunciationRule& rule, size_t seed) {
    return qHashMulti(seed, rule.id, rule.word, rule.replacement, rule.isEnabled, rule.matchWholeWord,
                      rule.caseSensitive);
}
