/*
 * Reckons a row's height from its texts alone, starting from a measured row and adding what taller
 * letters need. Names in the title are laid out whole, while scripts and voice names are judged by
 * one letter of each writing system found in them. The results are kept in hash tables, so an
 * object is good only for the fonts it was built with.
 */
#include "ui/pages/history_row_heights.h"

#include <QFontMetrics>
#include <algorithm>

#include "ui/kit/font_role.h"
#include "ui/kit/script_lines.h"
#include "ui/pages/history_row.h"

// The script is compared by line spacing because its lines stack; the voice's name, a single line,
// by the font's height.
HistoryRowHeights::HistoryRowHeights(int base, int titleLine)
    : base_(base),
      titleLine_(titleLine),
      script_{TextStyle::callout.font(), QFontMetrics(TextStyle::callout.font()).lineSpacing(), {}},
      caption_{TextStyle::caption.font(), QFontMetrics(TextStyle::caption.font()).height(), {}},
      segments_{HistoryRow::segmentFont(), {}},
      projects_{HistoryRow::projectFont(), {}} {}

// The script takes two lines at most; the voice's name one; the title line is as high as its tallest name.
int HistoryRowHeights::of(const HistoryEntry& entry, const QString& voiceName) {
    const int title = std::max(heightOf(entry.segmentName, segments_),
                               heightOf(HistoryRow::projectText(entry.projectName), projects_));
    // With a base of 120, a title line of 20, a tallest name of 26 and a script excess of 4, the
    // row is 120 + 6 + 8 = 134 high. Names of base letters come back as 0, which the maximum turns
    // into no addition.
    return base_ + std::max(0, title - titleLine_) + 2 * excess(entry.take.text, script_) + excess(voiceName, caption_);
}

// Names repeat over many takes, so each is laid out whole once.
int HistoryRowHeights::heightOf(const QString& name, Names& names) {
    if (ScriptLines::baseLettersOnly(name)) return 0;
    auto known = names.height.constFind(name);
    if (known == names.height.constEnd()) known = names.height.insert(name, ScriptLines::heightOf(name, names.font));
    return *known;
}

// Gives the largest excess of the systems found, not their sum, since a line is as high as its
// tallest letter.
int HistoryRowHeights::excess(const QString& text, Lines& lines) {
    if (ScriptLines::baseLettersOnly(text)) return 0;
    int most = 0;
    int previous = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t letter = text[i].unicode();
        // Letters beyond 16 bits take two units of the string; they are joined so that the system
        // is looked up for the real letter.
        if (QChar::isHighSurrogate(letter) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            letter = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (letter < ScriptLines::firstTallerLetter) continue;
        const int system = int(QChar::script(letter));
        // Neighbouring letters mostly share a system, so a run of them costs one look-up.
        if (system == previous) continue;
        previous = system;
        auto known = lines.excess.constFind(system);
        if (known == lines.excess.constEnd()) {
            // The first letter met stands for its whole system. A fallback font lower than the
            // base one adds nothing.
            const int height = ScriptLines::heightOf(QString::fromUcs4(&letter, 1), lines.font);
            known = lines.excess.insert(system, std::max(0, height - lines.height));
        }
        most = std::max(most, *known);
    }
    return most;
}
