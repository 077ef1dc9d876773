// The rule of the limited edits, in user-perceived characters counted by ICU: an edit that takes a text past its
// limit keeps the text as it was plus as much of the inserted text as fits, cut at a character boundary; an edit
// that does not lengthen the text is kept whole, so text the user did not touch is never cut.
#pragma once

#include <QString>

namespace CharacterLimit {

// How many code units of inserted are kept when it goes between head and tail, where the text had charactersBefore
// characters before the edit.
qsizetype keptLength(const QString& head, const QString& inserted, const QString& tail, qsizetype limit,
                     qsizetype charactersBefore);

struct Result {
    QString text;
    qsizetype cursor = 0;  // just after what was kept of the inserted text
};

// The text an edit from before to after leaves; the edit is told apart by the text the two share at either end.
Result afterEdit(const QString& before, const QString& after, qsizetype limit);

}  // namespace CharacterLimit
