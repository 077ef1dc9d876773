// How high the history page's rows are, reckoned without building them: one height for a row of the base fonts,
// measured once, plus room for a title, script or voice name whose letters come from taller fallback fonts (Burmese,
// say).
#pragma once

#include <QFont>
#include <QHash>
#include <QString>

#include "model/history_entry.h"

class HistoryRowHeights {
public:
    // The height of a row whose texts the base fonts draw, and of its title line.
    HistoryRowHeights(int base, int titleLine);

    int of(const HistoryEntry& entry, const QString& voiceName);

private:
    // A font with what each writing system's letters add to the height of its lines, measured once per system.
    struct Lines {
        QFont font;
        int height;
        QHash<int, int> excess;
    };
    // A font with the heights of the names drawn in it, measured once per name.
    struct Names {
        QFont font;
        QHash<QString, int> height;
    };

    // What a line of that text needs beyond the font's own line.
    static int excess(const QString& text, Lines& lines);
    // The height of a name's line, or 0 when the base fonts draw it.
    static int heightOf(const QString& name, Names& names);

    int base_;
    int titleLine_;
    Lines script_;
    Lines caption_;
    Names segments_;
    Names projects_;
};
