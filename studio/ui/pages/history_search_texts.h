// The texts the history search looks in with their letter case folded: each take's script and its segment's and
// project's names, folded once per state of the history so that a keystroke only compares.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/history_entry.h"

class HistorySearchTexts {
public:
    // Folded one letter for one, as a case-blind match folds each letter, so that a plain match in folded texts finds
    // what a case-blind one finds in the texts as they are.
    static QString folded(QStringView text);
    // Whether the text holds the search, both folded: a vectorised look for the first letter, then a comparison.
    static bool holds(QStringView text, QStringView search);

    // Folds the entries' texts again when the history is at another revision than they were folded at.
    void update(const std::vector<HistoryEntry>& entries, std::uint64_t revision);
    // Whether the script or a name of the entry at that position holds the folded search.
    bool found(std::uint32_t position, QStringView search) const;

private:
    struct Texts {
        QString script;
        // Names are shared by many takes and folded once each.
        std::uint32_t segment;
        std::uint32_t project;
    };

    std::vector<Texts> texts_;
    std::vector<QString> names_;
    std::optional<std::uint64_t> revision_;
};
