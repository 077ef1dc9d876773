/*
 * Holds the fixed list of interface languages and answers queries on it. All of them read one list
 * built inside allLanguages(): the two filtered lists are copies split by isTop5, while
 * languageOrFirst() returns a reference into the list itself. Being listed does not mean being
 * translated, as a code without a table in l10n.cpp shows English texts.
 */
#include "l10n/language.h"

#include <algorithm>
#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace L10n {

namespace {

QList<Language> languagesWhere(bool isTop5) {
    QList<Language> chosen;
    // Taking begin and end from two separate calls works only because allLanguages() returns a
    // reference to the same list each time; returned by value, they would belong to different
    // lists.
    std::copy_if(allLanguages().begin(), allLanguages().end(), std::back_inserter(chosen),
                 [isTop5](const Language& language) { return language.isTop5 == isTop5; });
    return chosen;
}

}  // namespace

const QList<Language>& allLanguages() {
    // Initialization of a local static is thread-safe, so concurrent first calls build one list.
    // Order matters: the first entry is the fallback of languageOrFirst(), so English must stay on
    // top.
    static const QList<Language> languages = {
        {u"en"_s, u"🇬🇧"_s, u"English"_s, u"English"_s, true},
        {u"my"_s, u"🇲🇲"_s, u"မြန်မာစာ"_s, u"Burmese"_s, true},
        {u"th"_s, u"🇹🇭"_s, u"ไทย"_s, u"Thai"_s, true},
        {u"zh"_s, u"🇨🇳"_s, u"中文 (简体)"_s, u"Chinese (Simplified)"_s, true},
        {u"ja"_s, u"🇯🇵"_s, u"日本語"_s, u"Japanese"_s, true},
        {u"vi"_s, u"🇻🇳"_s, u"Tiếng Việt"_s, u"Vietnamese"_s, false},
        {u"ko"_s, u"🇰🇷"_s, u"한국어"_s, u"Korean"_s, false},
        {u"es"_s, u"🇪🇸"_s, u"Español"_s, u"Spanish"_s, false},
        {u"fr"_s, u"🇫🇷"_s, u"Français"_s, u"French"_s, false},
        {u"de"_s, u"🇩🇪"_s, u"Deutsch"_s, u"German"_s, false},
        {u"ru"_s, u"🇷🇺"_s, u"Русский"_s, u"Russian"_s, false},
        {u"pt"_s, u"🇵🇹"_s, u"Português"_s, u"Portuguese"_s, false},
        {u"it"_s, u"🇮🇹"_s, u"Italiano"_s, u"Italian"_s, false},
        {u"id"_s, u"🇮🇩"_s, u"Bahasa Indonesia"_s, u"Indonesian"_s, false},
        {u"hi"_s, u"🇮🇳"_s, u"हिन्दी"_s, u"Hindi"_s, false},
        {u"ar"_s, u"🇸🇦"_s, u"العربية"_s, u"Arabic"_s, false},
        {u"tr"_s, u"🇹🇷"_s, u"Türkçe"_s, u"Turkish"_s, false},
        {u"nl"_s, u"🇳🇱"_s, u"Nederlands"_s, u"Dutch"_s, false},
        {u"pl"_s, u"🇵🇱"_s, u"Polski"_s, u"Polish"_s, false},
        {u"sv"_s, u"🇸🇪"_s, u"Svenska"_s, u"Swedish"_s, false},
        {u"uk"_s, u"🇺🇦"_s, u"Українська"_s, u"Ukrainian"_s, false},
        {u"ms"_s, u"🇲🇾"_s, u"Bahasa Melayu"_s, u"Malay"_s, false},
        {u"fil"_s, u"🇵🇭"_s, u"Filipino"_s, u"Filipino / Tagalog"_s, false},
        {u"bn"_s, u"🇧🇩"_s, u"বাংলা"_s, u"Bengali"_s, false},
        {u"fa"_s, u"🇮🇷"_s, u"فارسی"_s, u"Persian"_s, false},
        {u"he"_s, u"🇮🇱"_s, u"עברית"_s, u"Hebrew"_s, false},
        {u"el"_s, u"🇬🇷"_s, u"Ελληνικά"_s, u"Greek"_s, false},
        {u"cs"_s, u"🇨🇿"_s, u"Čeština"_s, u"Czech"_s, false},
        {u"ro"_s, u"🇷🇴"_s, u"Română"_s, u"Romanian"_s, false},
        {u"hu"_s, u"🇭🇺"_s, u"Magyar"_s, u"Hungarian"_s, false},
        {u"da"_s, u"🇩🇰"_s, u"Dansk"_s, u"Danish"_s, false},
        {u"fi"_s, u"🇫🇮"_s, u"Suomi"_s, u"Finnish"_s, false},
        {u"no"_s, u"🇳🇴"_s, u"Norsk"_s, u"Norwegian"_s, false},
        {u"zh-Hant"_s, u"🇹🇼"_s, u"中文 (繁體)"_s, u"Chinese (Traditional)"_s, false},
        {u"lo"_s, u"🇱🇦"_s, u"ພາສາລາວ"_s, u"Lao"_s, false},
        {u"km"_s, u"🇰🇭"_s, u"ភាសាខ្មែរ"_s, u"Khmer"_s, false},
        {u"ta"_s, u"🇮🇳"_s, u"தமிழ்"_s, u"Tamil"_s, false},
        {u"ur"_s, u"🇵🇰"_s, u"اردو"_s, u"Urdu"_s, false},
        {u"sw"_s, u"🇰🇪"_s, u"Kiswahili"_s, u"Swahili"_s, false},
    };
    return languages;
}

QList<Language> top5Languages() { return languagesWhere(true); }

QList<Language> otherLanguages() { return languagesWhere(false); }

// The reference stays valid because the list is never changed after it is built. Codes are
// compared exactly: "zh-Hant" finds its own entry, whereas "en-US" or an empty code gives English.
// The front() call relies on the list not being empty.
const Language& languageOrFirst(const QString& code) {
    const QList<Language>& all = allLanguages();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Language& l) { return l.code == code; });
    return found == all.end() ? all.front() : *found;
}

}  // namespace L10n
