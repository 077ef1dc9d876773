// The interface languages the language choosers offer.
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace L10n {

struct Language {
    QString code;
    QString flag;
    QString name;
    QString englishName;
    bool isTop5 = false;

    const QString& id() const { return code; }
    bool operator==(const Language&) const = default;
};

inline size_t qHash(const Language& language, size_t seed = 0) {
    return qHashMulti(seed, language.code, language.flag, language.name, language.englishName, language.isTop5);
}

// The 39 languages in display order; built once, on first use.
const QList<Language>& allLanguages();
// The language of the code, or the first of the list for a code it does not hold.
const Language& languageOrFirst(const QString& code);
// Freshly filtered at every call, in display order.
QList<Language> top5Languages();
QList<Language> otherLanguages();

}  // namespace L10n
