#include "ui/pages/history_row_heights.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/kit/font_role.h"

namespace {

// Latin, Greek, Cyrillic and Armenian letters come from the base fonts, as high as their lines.
constexpr char16_t firstTallerLetter = 0x0590;

// A quick look first, which a loop without branches makes cheap: letters below U+0400 all are.
bool baseLettersOnly(const QString& text) {
    const auto* letters = text.utf16();
    unsigned bits = 0;
    for (qsizetype i = 0; i < text.size(); ++i) bits |= letters[i];
    if (bits < 0x0400) return true;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < firstTallerLetter; });
}

// Laid out alone, a letter's line is as high as the font it comes from.
int lineHeightOf(char32_t letter, const QFont& font) {
    const QString text = QString::fromUcs4(&letter, 1);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setNumColumns(int(text.size()));
    const int height = int(std::ceil(line.height()));
    layout.endLayout();
    return height;
}

}  // namespace

HistoryRowHeights::HistoryRowHeights(int base)
    : base_(base),
      script_{TextStyle::callout.font(), QFontMetrics(TextStyle::callout.font()).lineSpacing(), {}},
      caption_{TextStyle::caption.font(), QFontMetrics(TextStyle::caption.font()).height(), {}} {}

// The script takes two lines at most; the voice's name one.
int HistoryRowHeights::of(const QString& script, const QString& voiceName) {
    return base_ + 2 * excess(script, script_) + excess(voiceName, caption_);
}

int HistoryRowHeights::excess(const QString& text, Lines& lines) {
    if (baseLettersOnly(text)) return 0;
    int most = 0;
    int previous = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t letter = text[i].unicode();
        if (QChar::isHighSurrogate(letter) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            letter = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (letter < firstTallerLetter) continue;
        const int system = int(QChar::script(letter));
        if (system == previous) continue;
        previous = system;
        auto known = lines.excess.constFind(system);
        if (known == lines.excess.constEnd()) {
            known = lines.excess.insert(system, std::max(0, lineHeightOf(letter, lines.font) - lines.height));
        }
        most = std::max(most, *known);
    }
    return most;
}
