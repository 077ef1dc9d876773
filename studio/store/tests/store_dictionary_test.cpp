/*
 * Checks how the store edits its pronunciation dictionary. A workspace may hold no list of its
 * own, in which case the built-in rules are in effect; an edit that takes hold copies the
 * effective list, changes it and stores the whole result. Both tests run a table of edits, opening
 * a fresh store for each, and compare the list in memory as well as the saved workspace. Refused
 * edits must leave both untouched.
 */
#include <gtest/gtest.h>

#include "editing_fixture.h"
#include "model/pronunciation_rule.h"

namespace {

using Rules = std::vector<PronunciationRule>;
using Edit = std::function<void(StudioStore&)>;

class StoreDictionaryTest : public EditingFixture {};

PronunciationRule rule(const QString& word, const QString& replacement, bool enabled = true, bool wholeWord = true,
                       bool caseSensitive = false) {
    return PronunciationRule{.word = word,
                             .replacement = replacement,
                             .isEnabled = enabled,
                             .matchWholeWord = wholeWord,
                             .caseSensitive = caseSensitive};
}

// Takes the list by value, so the shared built-in rules stay unchanged when an expected list is
// derived from them.
Rules with(Rules rules, const std::function<void(Rules&)>& change) {
    change(rules);
    return rules;
}

TEST_F(StoreDictionaryTest, EveryEditStartsFromTheEffectiveListAndStoresItWhole) {
    const Rules& defaults = PronunciationRule::defaultRules();
    // Starts disabled, so the update case can show that adding the word again switches it back on.
    const PronunciationRule gif = rule("GIF", "jif", false);
    const PronunciationRule nasa = rule("NASA", "nassa");
    const PronunciationRule added = rule("Qt", "cute", true, false, true);
    // Keeps the id of the old rule: adding "gif" finds "GIF" despite the case, keeps the stored
    // spelling and place, and takes over the replacement and both flags from the call.
    const PronunciationRule gifUpdated{.id = gif.id,
                                       .word = "GIF",
                                       .replacement = "ghif",
                                       .isEnabled = true,
                                       .matchWholeWord = false,
                                       .caseSensitive = true};
    // The rule an edit makes gets a fresh id, which a null id in the expected list stands for.
    PronunciationRule made = added;
    made.id = QUuid();
    struct Case {
        const char* name;
        std::optional<Rules> stored;
        Edit edit;
        std::optional<Rules> expected;  // none: nothing stored or saved
    };
    // Blank input includes a non-breaking space. The two unknown-id cases differ: toggling stores
    // nothing, while removing still stores the effective list, here the built-in rules.
    const Case cases[] = {
        {"a new word after the built-in rules, trimmed", std::nullopt,
         [](StudioStore& s) { s.addDictionaryRule(" Qt\n", "\tcute ", false, true); },
         with(defaults, [&](Rules& r) { r.push_back(made); })},
        {"a word in another case updates and enables the rule in its place", Rules{gif, nasa},
         [](StudioStore& s) { s.addDictionaryRule("gif", "ghif", false, true); }, Rules{gifUpdated, nasa}},
        {"a blank word", std::nullopt, [](StudioStore& s) { s.addDictionaryRule(" \n", "x", true, false); },
         std::nullopt},
        {"a blank replacement", std::nullopt, [](StudioStore& s) { s.addDictionaryRule("x", "\u00A0", true, false); },
         std::nullopt},
        {"toggling a built-in rule", std::nullopt, [&](StudioStore& s) { s.toggleDictionaryRule(defaults[2].id); },
         with(defaults, [](Rules& r) { r[2].isEnabled = false; })},
        {"toggling an unknown rule", std::nullopt, [](StudioStore& s) { s.toggleDictionaryRule(QUuid::createUuid()); },
         std::nullopt},
        {"removing a rule", Rules{gif, nasa, added}, [&](StudioStore& s) { s.removeDictionaryRule(nasa.id); },
         Rules{gif, added}},
        {"removing an unknown rule", std::nullopt, [](StudioStore& s) { s.removeDictionaryRule(QUuid::createUuid()); },
         defaults},
        {"resetting", Rules{gif}, [](StudioStore& s) { s.resetDictionaryToDefaults(); }, defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.projects = {projectWith("P", 1)};
        w.dictionary = c.stored;
        const auto store = storeOn(w);
        // Read once the store is open, so the comparison covers the edit alone.
        const QByteArray bytes = workspaceBytes();

        c.edit(*store);

        if (!c.expected) {
            EXPECT_EQ(store->workspace().dictionary, c.stored);
            EXPECT_EQ(workspaceBytes(), bytes);
            continue;
        }
        ASSERT_TRUE(store->workspace().dictionary);
        Rules expected = *c.expected;
        const Rules& actual = *store->workspace().dictionary;
        // Stops at the shorter list, so a wrong length is reported by the comparison below instead
        // of reading past the end. Only null ids are filled in; rules that existed before must
        // keep theirs.
        for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
            if (expected[i].id.isNull()) expected[i].id = actual[i].id;
        }
        EXPECT_EQ(actual, expected);
        // The file is compared only after pending saves are through, because an edit may return
        // before its save is written.
        waitForSaves();
        EXPECT_FALSE(store->saving());
        EXPECT_EQ(storedWorkspace(), store->workspace());
        EXPECT_EQ(store->notice(), std::nullopt);
    }
}

TEST_F(StoreDictionaryTest, OnAReadOnlyStoreTheDictionaryStaysAsItWas) {
    // An id from the built-in list, so removing and toggling would find a rule and change
    // something if the store were writable.
    const QUuid id = PronunciationRule::defaultRules()[0].id;
    const Edit edits[] = {
        [](StudioStore& s) { s.addDictionaryRule("Qt", "cute", true, false); },
        [&](StudioStore& s) { s.removeDictionaryRule(id); },
        [&](StudioStore& s) { s.toggleDictionaryRule(id); },
        [](StudioStore& s) { s.resetDictionaryToDefaults(); },
    };
    for (const Edit& edit : edits) {
        Workspace w;
        w.projects = {projectWith("P", 1)};
        const auto store = storeOn(w, true);
        const QByteArray bytes = workspaceBytes();

        edit(*store);

        // Still no list at all, which is not the same as a stored copy of the built-in rules.
        EXPECT_EQ(store->workspace().dictionary, std::nullopt);
        EXPECT_EQ(workspaceBytes(), bytes);
    }
}

}  // namespace
