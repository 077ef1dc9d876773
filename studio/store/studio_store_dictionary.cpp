/*
 * Edits the pronunciation dictionary. Each operation does nothing in read-only mode; otherwise it
 * builds a complete new rule list, mostly from a copy of the effective one, and hands it to one
 * helper that stores it and saves at once.
 */
#include <algorithm>

#include "model/text_util.h"
#include "store/studio_store.h"
#include "store/workspace_lookup.h"

namespace {

// The whole list is stored: a list of the user's own rules alone would drop the built-in ones.
void keep(StudioStore& store, std::vector<PronunciationRule> rules) {
    store.editWorkspace([&](Workspace& w) { w.dictionary = std::move(rules); });
    store.save(true);
}

}  // namespace

// A word already listed in another case is the same entry: it keeps its spelling and its place.
void StudioStore::addDictionaryRule(const QString& word, const QString& replacement, bool matchWholeWord,
                                    bool caseSensitive) {
    if (readOnly_) return;
    const QString trimmedWord = TextUtil::trimmed(word);
    const QString trimmedReplacement = TextUtil::trimmed(replacement);
    // Both texts must hold more than white space, otherwise the call ends without a message.
    if (trimmedWord.isEmpty() || trimmedReplacement.isEmpty()) return;
    std::vector<PronunciationRule> rules = workspace_.effectiveDictionary();
    // The comparison ignores case even for a rule marked case-sensitive. With "GIF" listed, adding
    // "gif" updates that entry and leaves "GIF" as its word.
    const auto listed = std::find_if(rules.begin(), rules.end(), [&](const PronunciationRule& rule) {
        return rule.word.compare(trimmedWord, Qt::CaseInsensitive) == 0;
    });
    if (listed == rules.end()) {
        rules.push_back(PronunciationRule{.word = trimmedWord,
                                          .replacement = trimmedReplacement,
                                          .matchWholeWord = matchWholeWord,
                                          .caseSensitive = caseSensitive});
    } else {
        listed->replacement = trimmedReplacement;
        // Adding a word again also switches its rule back on if it had been disabled.
        listed->isEnabled = true;
        listed->matchWholeWord = matchWholeWord;
        listed->caseSensitive = caseSensitive;
    }
    keep(*this, std::move(rules));
}

void StudioStore::removeDictionaryRule(const QUuid& id) {
    if (readOnly_) return;
    std::vector<PronunciationRule> rules = workspace_.effectiveDictionary();
    // An unknown id removes nothing, yet the effective list is still stored and saved.
    std::erase_if(rules, [&](const PronunciationRule& rule) { return rule.id == id; });
    keep(*this, std::move(rules));
}

void StudioStore::toggleDictionaryRule(const QUuid& id) {
    if (readOnly_) return;
    std::vector<PronunciationRule> rules = workspace_.effectiveDictionary();
    const auto index = WorkspaceLookup::indexOf(rules, id);
    // Unlike removal, an unknown id ends here with nothing stored.
    if (!index) return;
    rules[*index].isEnabled = !rules[*index].isEnabled;
    keep(*this, std::move(rules));
}

void StudioStore::resetDictionaryToDefaults() {
    if (readOnly_) return;
    // Replaces the whole list, so the user's own rules go as well.
    keep(*this, PronunciationRule::defaultRules());
}
