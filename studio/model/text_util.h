// Text operations that Qt gets wrong or lacks, done with ICU: user-perceived characters
// (extended grapheme clusters), canonical equivalence, the script trimming set, and regular
// expressions in ICU syntax with literal escaping.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace TextUtil {

// Number of extended grapheme clusters.
qsizetype characterCount(const QString& text);
// The first n clusters.
QString characterPrefix(const QString& text, qsizetype n);
// Code-unit offsets where clusters start (the text's length last).
std::vector<qsizetype> characterBoundaries(const QString& text);

QString nfc(const QString& text);
bool canonicallyEqual(const QString& a, const QString& b);

// Unicode space separators, the line and paragraph separators, U+0009 to U+000D and U+0085.
bool isTrimCharacter(char32_t c);
QString trimmed(const QString& text);

struct RegexMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    std::vector<std::optional<QString>> groups;  // group 1 onwards; nothing when a group took no part
};

struct RegexOptions {
    bool caseInsensitive = false;
    bool dotMatchesNewlines = false;
    bool multiline = false;
};

// A pattern compiled once and used many times.
class Regex {
public:
    // Nothing for a pattern ICU refuses.
    static std::optional<Regex> compile(const QString& pattern, RegexOptions options = {});
    // Every non-overlapping match, left to right.
    std::vector<RegexMatch> findAll(const QString& text) const;
    // Nothing for a template ICU refuses.
    std::optional<QString> replaceAll(const QString& text, const QString& replacementTemplate) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

// Every non-overlapping match, left to right; nothing for a pattern ICU refuses.
std::optional<std::vector<RegexMatch>> findAll(const QString& pattern, const QString& text, RegexOptions options = {});
// Replaces every match by the template ($n refers to groups); nothing for a refused pattern or template.
std::optional<QString> replaceAll(const QString& pattern, const QString& text, const QString& replacementTemplate,
                                  RegexOptions options = {});
// A pattern matching the text literally, and a template inserting it literally.
QString escapedPattern(const QString& text);
QString escapedTemplate(const QString& text);

}  // namespace TextUtil
