#include "ui/pages/history_row_heights.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/kit/font_role.h"

namespace {

// Latin, Greek, Cyrillic and Armenian letters come from the base fonts, as high as their lines.
bool baseScriptsOnly(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x0590; });
}

}  // namespace

HistoryRowHeights::HistoryRowHeights(int base)
    : base_(base), script_(TextStyle::callout.font()), caption_(TextStyle::caption.font()) {}

int HistoryRowHeights::of(const QString& script, const QString& voiceName) {
    if (baseScriptsOnly(script) && baseScriptsOnly(voiceName)) return base_;
    return base_ + extra(script, script_, 2, QFontMetrics(script_).lineSpacing()) +
           extra(voiceName, caption_, 1, QFontMetrics(caption_).height());
}

// Laid out on one line, the text's line is as high as the tallest font any of its glyphs comes from.
int HistoryRowHeights::extra(const QString& text, const QFont& font, int lines, int lineHeight) {
    if (baseScriptsOnly(text)) return 0;
    const auto known = extra_.constFind({text, lines});
    if (known != extra_.constEnd()) return *known;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setNumColumns(int(text.size()));
    const int tallest = int(std::ceil(line.height()));
    layout.endLayout();
    const int more = lines * std::max(0, tallest - lineHeight);
    extra_.insert({text, lines}, more);
    return more;
}
