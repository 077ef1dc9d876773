// How high the history page's rows are, reckoned without building them: one height for a row of the base fonts,
// measured once, plus room for a script or voice name whose letters come from taller fallback fonts (Burmese, say).
#pragma once

#include <QFont>
#include <QHash>
#include <QString>

class HistoryRowHeights {
public:
    // The height of a row whose texts the base fonts draw.
    explicit HistoryRowHeights(int base);

    int of(const QString& script, const QString& voiceName);

private:
    // A font with what each writing system's letters add to the height of its lines, measured once per system.
    struct Lines {
        QFont font;
        int height;
        QHash<int, int> excess;
    };

    // What a line of that text needs beyond the font's own line.
    static int excess(const QString& text, Lines& lines);

    int base_;
    Lines script_;
    Lines caption_;
};
