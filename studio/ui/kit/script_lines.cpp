#include "ui/kit/script_lines.h"

#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace ScriptLines {

// A quick look first, which a loop without branches makes cheap: letters below U+0400 all are.
bool baseLettersOnly(const QString& text) {
    const auto* letters = text.utf16();
    unsigned bits = 0;
    for (qsizetype i = 0; i < text.size(); ++i) bits |= letters[i];
    if (bits < 0x0400) return true;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < firstTallerLetter; });
}

int heightOf(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setNumColumns(int(text.size()));
    const int height = int(std::ceil(line.height()));
    layout.endLayout();
    return height;
}

}  // namespace ScriptLines
