/*
 * Finds an interface text in two steps: the language code selects a table function, and the key is
 * then looked up in it. A failure at either step leads to the English table, so "nl", which has no
 * entry, and a key missing from the French table both give English.
 */
#include "l10n/l10n.h"

#include <array>

#include "l10n/tables.h"

namespace L10n {

namespace {

using Table = const char* (*)(Key);

struct CodeTable {
    QStringView code;
    Table table;
};

// Checked in this order; "ms" reads the Indonesian table.
constexpr std::array<CodeTable, 19> codeTables = {{
    {u"my", Tables::burmese},
    {u"th", Tables::thai},
    {u"zh", Tables::chineseSimplified},
    {u"ja", Tables::japanese},
    {u"vi", Tables::vietnamese},
    {u"ko", Tables::korean},
    {u"es", Tables::spanish},
    {u"fr", Tables::french},
    {u"de", Tables::german},
    {u"ru", Tables::russian},
    {u"pt", Tables::portuguese},
    {u"it", Tables::italian},
    {u"id", Tables::indonesian},
    {u"hi", Tables::hindi},
    {u"ar", Tables::arabic},
    {u"tr", Tables::turkish},
    {u"zh-Hant", Tables::chineseTraditional},
    {u"ms", Tables::indonesian},
    {u"fil", Tables::filipino},
}};

Table tableFor(QStringView code) {
    for (const CodeTable& entry : codeTables) {
        if (entry.code == code) return entry.table;
    }
    // Null is the normal answer for "en" too, since English is not listed.
    return nullptr;
}

}  // namespace

const char* utf8Text(Key key, QStringView code) {
    const Table table = tableFor(code);
    const char* translated = table ? table(key) : nullptr;
    return translated ? translated : Tables::english(key);
}

}  // namespace L10n
