/*
 * Wraps ICU's break iterator, normaliser and regular expressions behind functions that take and
 * return QString. Input reaches ICU without a copy and results are copied back out, so offsets on
 * both sides are UTF-16 code units. Character counting and prefixes rest on one list of cluster
 * boundaries. The free findAll and replaceAll compile a pattern and hand over to Regex, which
 * keeps it for repeated use. An ICU failure ends in an empty optional or a fallback result, not an
 * exception.
 */
#include "model/text_util.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <QList>
#include <memory>

namespace TextUtil {

namespace {

// ICU reads the QString's UTF-16 buffer in place; the QString must outlive the result.
icu::UnicodeString view(const QString& s) {
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

QString toQString(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

uint32_t flags(const RegexOptions& o) {
    return (o.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0) | (o.dotMatchesNewlines ? UREGEX_DOTALL : 0) |
           (o.multiline ? UREGEX_MULTILINE : 0);
}

std::unique_ptr<icu::RegexPattern> compilePattern(const QString& pattern, const RegexOptions& options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse_error;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(view(pattern), flags(options), parse_error, status));
    return U_SUCCESS(status) ? std::move(p) : nullptr;
}

// ICU caps its backtracking stack at 8 MB, which a long run matched by a loop (a few hundred thousand spaces in a
// pause tag) overflows: the search then ends early and every later match is lost. Uncapped, it grows with the text.
std::unique_ptr<icu::RegexMatcher> matcher(const icu::RegexPattern& pattern, const icu::UnicodeString& input,
                                           UErrorCode& status) {
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(input, status));
    if (U_SUCCESS(status)) m->setStackLimit(0, status);
    return m;
}

}  // namespace

std::vector<qsizetype> characterBoundaries(const QString& text) {
    std::vector<qsizetype> bounds;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without an iterator every code unit counts as a cluster; the length still comes last, so
        // "ab" gives 0, 1, 2 and callers need no special case.
        for (qsizetype i = 0; i <= text.size(); ++i) bounds.push_back(i);
        return bounds;
    }
    // The iterator reads this string while it walks, so it is a named local that outlives the
    // loop, not a temporary.
    const icu::UnicodeString u = view(text);
    it->setText(u);
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) bounds.push_back(b);
    return bounds;
}

// n clusters have n + 1 boundaries: "e" with U+0301 followed by "x" gives 0, 2, 3, hence 2. Empty
// text gives just 0, hence 0.
qsizetype characterCount(const QString& text) { return qsizetype(characterBoundaries(text).size()) - 1; }

QString characterPrefix(const QString& text, qsizetype n) {
    const std::vector<qsizetype> b = characterBoundaries(text);
    // With 3 clusters b holds 4 offsets, so an n of 3 or more returns the whole text. n must not
    // be negative, since it becomes an index.
    if (n + 1 >= qsizetype(b.size())) return text;
    return text.left(b[size_t(n)]);
}

QString nfc(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so no unique_ptr may hold it.
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString out = n->normalize(view(text), status);
    return U_SUCCESS(status) ? toQString(out) : text;
}

bool canonicallyEqual(const QString& a, const QString& b) { return a == b || nfc(a) == nfc(b); }

bool isTrimCharacter(char32_t c) {
    // Tabs, line breaks and U+2028 fall outside the space separator category, so they are listed
    // by value; U+00A0 is inside it and is trimmed too.
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

QString trimmed(const QString& text) {
    const QList<uint> cps = text.toUcs4();
    qsizetype begin = 0, end = cps.size();
    while (begin < end && isTrimCharacter(cps[begin])) ++begin;
    while (end > begin && isTrimCharacter(cps[end - 1])) --end;
    if (begin == 0 && end == cps.size()) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData() + begin), end - begin);
}

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

std::optional<Regex> Regex::compile(const QString& pattern, RegexOptions options) {
    std::unique_ptr<icu::RegexPattern> p = compilePattern(pattern, options);
    if (!p) return std::nullopt;
    Regex r;
    // Copies of a Regex share this one pattern; it can stay const because each search makes its
    // own matcher.
    r.compiled_ = std::make_shared<const Compiled>(Compiled{std::move(p)});
    return r;
}

std::vector<RegexMatch> Regex::findAll(const QString& text) const {
    std::vector<RegexMatch> out;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string, which must therefore be declared before it and outlive
    // it.
    const icu::UnicodeString input = view(text);
    const std::unique_ptr<icu::RegexMatcher> m = matcher(*compiled_->pattern, input, status);
    if (U_FAILURE(status)) return out;
    // An error during the search ends it and keeps the matches found so far.
    while (m->find(status) && U_SUCCESS(status)) {
        RegexMatch match;
        match.start = m->start(status);
        match.end = m->end(status);
        for (int32_t g = 1; g <= m->groupCount(); ++g) {
            // A start of -1 marks a group that took no part, unlike one that matched empty text:
            // (a)|(b) on "b" gives nothing, then "b".
            if (m->start(g, status) < 0) {
                match.groups.emplace_back(std::nullopt);
            } else {
                match.groups.emplace_back(toQString(m->group(g, status)));
            }
        }
        out.push_back(std::move(match));
    }
    return out;
}

std::optional<QString> Regex::replaceAll(const QString& text, const QString& replacementTemplate) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = view(text);
    const std::unique_ptr<icu::RegexMatcher> m = matcher(*compiled_->pattern, input, status);
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString out = m->replaceAll(view(replacementTemplate), status);
    if (U_FAILURE(status)) return std::nullopt;
    return toQString(out);
}

std::optional<std::vector<RegexMatch>> findAll(const QString& pattern, const QString& text, RegexOptions options) {
    const std::optional<Regex> r = Regex::compile(pattern, options);
    if (!r) return std::nullopt;
    return r->findAll(text);
}

std::optional<QString> replaceAll(const QString& pattern, const QString& text, const QString& replacementTemplate,
                                  RegexOptions options) {
    const std::optional<Regex> r = Regex::compile(pattern, options);
    if (!r) return std::nullopt;
    return r->replaceAll(text, replacementTemplate);
}

QString escapedPattern(const QString& text) {
    static const QString meta = QStringLiteral("\\^$.|?*+()[]{}-&~#");
    QString out;
    for (QChar c : text) {
        if (meta.contains(c) || c.isSpace()) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString escapedTemplate(const QString& text) {
    QString out;
    for (QChar c : text) {
        // In a template $ starts a group reference and a backslash escapes what follows, so "$5"
        // becomes "\$5".
        if (c == QLatin1Char('$') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

}  // namespace TextUtil
