/*
 * Checks the text tables directly, without the lookup and its fallback. Each translated table is
 * described by one coverage row, and one test walks all keys against all rows, checking which keys
 * are answered, how many, and whether each text is fit to show. English has tests of its own
 * because it must answer all keys and serves as the yardstick for the others.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "l10n/l10n.h"
#include "l10n/tables.h"

using namespace Qt::Literals::StringLiterals;
using L10n::Key;

namespace {

using Table = const char* (*)(Key);

int position(Key key) { return static_cast<int>(key); }

Key keyAt(int position) { return static_cast<Key>(position); }

// Reads the table itself, so a null answer is not hidden by a fallback: it becomes an empty
// string, which expectCleanText rejects.
QString english(Key key) { return QString::fromUtf8(L10n::Tables::english(key)); }

// What a table is expected to answer: the keys from position 0 through last, plus those in extra.
// The count in keys is stated separately as a cross-check; for Filipino, moveDown at position 26
// gives 27 keys, and useTake makes 28.
struct TableCoverage {
    const char* name;
    Table table;
    Key last;
    QSet<Key> extra;
    int keys;
    QSet<Key> sameAsEnglish;  // words that read the same in both languages
};

// Must stay above coverage: globals in one source file are initialised from top to bottom, and the
// rows copy this set.
const QSet<Key> languageNames = {Key::englishLang, Key::myanmarLang};

// Takes its set by value, so unite changes the copy and languageNames keeps its two keys.
QSet<Key> withNames(QSet<Key> keys) { return keys.unite(languageNames); }

const TableCoverage coverage[] = {
    {"burmese", L10n::Tables::burmese, Key::updateNotice, {}, 197, withNames({Key::gpuLayers})},
    {"thai", L10n::Tables::thai, Key::openLibraryFolder, {}, 89, languageNames},
    {"chineseSimplified", L10n::Tables::chineseSimplified, Key::openLibraryFolder, {}, 89, languageNames},
    {"japanese", L10n::Tables::japanese, Key::openLibraryFolder, {}, 89, languageNames},
    {"vietnamese", L10n::Tables::vietnamese, Key::openLibraryFolder, {}, 89, languageNames},
    {"korean", L10n::Tables::korean, Key::toggleTheme, {}, 88, languageNames},
    {"spanish", L10n::Tables::spanish, Key::toggleTheme, {}, 88, languageNames},
    {"french", L10n::Tables::french, Key::toggleTheme, {}, 88, languageNames},
    {"german", L10n::Tables::german, Key::toggleTheme, {}, 88, languageNames},
    {"russian", L10n::Tables::russian, Key::toggleTheme, {}, 88, languageNames},
    {"portuguese", L10n::Tables::portuguese, Key::toggleTheme, {}, 88, languageNames},
    {"italian", L10n::Tables::italian, Key::toggleTheme, {}, 88, languageNames},
    {"indonesian", L10n::Tables::indonesian, Key::toggleTheme, {}, 88, languageNames},
    {"hindi", L10n::Tables::hindi, Key::toggleTheme, {}, 88, languageNames},
    {"arabic", L10n::Tables::arabic, Key::toggleTheme, {}, 88, languageNames},
    {"turkish", L10n::Tables::turkish, Key::toggleTheme, {}, 88, languageNames},
    {"chineseTraditional", L10n::Tables::chineseTraditional, Key::toggleTheme, {}, 88, languageNames},
    {"filipino", L10n::Tables::filipino, Key::moveDown, {Key::useTake}, 28, languageNames},
};

bool answers(const TableCoverage& entry, Key key) {
    return position(key) <= position(entry.last) || entry.extra.contains(key);
}

// What a text must not hold: a format placeholder, a line break, three full stops for an ellipsis,
// or a name of a facility this platform does not have.
void expectCleanText(const QString& text, const std::string& where) {
    // A percent sign counts only when a digit, a letter or @ follows directly, so "99% " with a
    // space passes. Braces are refused wherever they stand.
    static const QRegularExpression placeholder(u"%[0-9a-zA-Z@]|\\{|\\}"_s);
    // The word boundaries limit this to whole words: "Metal" is caught and "Metallic" is not.
    static const QRegularExpression otherPlatform(u"\\b(Mac|Finder|Metal|Apple)\\b"_s);
    EXPECT_FALSE(text.isEmpty()) << where;
    EXPECT_FALSE(text.contains(placeholder)) << where;
    EXPECT_FALSE(text.contains(u'\n') || text.contains(u'\r')) << where;
    EXPECT_FALSE(text.contains(u"..."_s)) << where;
    EXPECT_FALSE(text.contains(otherPlatform)) << where;
}

TEST(L10nTables, EveryTableAnswersExactlyItsRange) {
    for (const TableCoverage& entry : coverage) {
        int answered = 0;
        for (int at = 0; at < L10n::keyCount; ++at) {
            const Key key = keyAt(at);
            const char* text = entry.table(key);
            const std::string where = std::string(entry.name) + " key " + std::to_string(at);
            // Works in both directions: a gap inside the range fails, and so does an answer beyond
            // it. A failure ends the whole test, so later tables stay unchecked until it passes.
            ASSERT_EQ(text != nullptr, answers(entry, key)) << where;
            if (!text) continue;
            ++answered;
            const QString translated = QString::fromUtf8(text);
            expectCleanText(translated, where);
            if (!entry.sameAsEnglish.contains(key)) {
                EXPECT_NE(translated, english(key)) << where;
            }
            // The closing ellipsis must be present in both languages or in neither.
            EXPECT_EQ(translated.endsWith(u'…'), english(key).endsWith(u'…')) << where;
        }
        // Notices when the enum shifts: a key inserted before toggleTheme and translated in German
        // would make 89 answers against the stated 88.
        EXPECT_EQ(answered, entry.keys) << entry.name;
    }
}

TEST(L10nTables, EnglishIsTotalAndClean) {
    EXPECT_EQ(L10n::keyCount, 197);
    QSet<QString> texts;
    for (int at = 0; at < L10n::keyCount; ++at) {
        const QString text = english(keyAt(at));
        expectCleanText(text, "english key " + std::to_string(at));
        texts.insert(text);
    }
    // Each pair adds one text instead of two, so 197 keys give 195 texts. A third accidental match
    // would give 194 and fail.
    EXPECT_EQ(texts.size(), L10n::keyCount - 2);  // two pairs of keys share their English text
}

TEST(L10nTables, EnglishTextsThatCarryRules) {
    const std::pair<Key, QString> cases[] = {
        {Key::studio, u"Voice studio"_s},
        {Key::scriptPlaceholder, u"Write or paste your script here…"_s},
        {Key::updateNotice, u"A new version of Fennimar Voice is available."_s},
        {Key::myanmarLang, u"မြန်မာစာ"_s},
        {Key::defaultStudioVoiceNote,
         u"Default studio voice. Add your own 10–25s clean recording for instant voice cloning."_s},
        {Key::calibrationScriptTitle, u"🎯 Maximum Likeness Calibration Script"_s},
        {Key::transcriptHint, u"· Highly recommended for maximum likeness"_s},
        {Key::showInFinder, u"Show in File Manager"_s},
        {Key::settingsTitle, u"Your computer. Your studio."_s},
        {Key::processingSubtitle, u"GPU offload needs a supported GPU; otherwise synthesis runs on the CPU."_s},
        {Key::gpuLayers, u"GPU Offload Layers"_s},
        {Key::moveToTrash, u"Move to Trash…"_s},
    };
    // The failure message shows the key's number, which can be looked up in the enum.
    for (const auto& [key, text] : cases) EXPECT_EQ(english(key), text) << position(key);
    EXPECT_EQ(english(Key::balancedQuality), english(Key::balancedMode));
    EXPECT_EQ(english(Key::deliveryStylePresets), english(Key::voiceDeliveryStyles));
}

}  // namespace
