// How high the history page's rows are, reckoned without building them: one height for a row of the base fonts,
// measured once, plus room for a script or voice name drawn in taller fallback fonts (Burmese, say).
#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <utility>

class HistoryRowHeights {
public:
    // The height of a row whose texts the base fonts draw.
    explicit HistoryRowHeights(int base);

    int of(const QString& script, const QString& voiceName);

private:
    // What lines of that text need beyond lines of the font's own height; remembered for texts beyond the fast path.
    int extra(const QString& text, const QFont& font, int lines, int lineHeight);

    int base_;
    QFont script_;
    QFont caption_;
    QHash<std::pair<QString, int>, int> extra_;
};
