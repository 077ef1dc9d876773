// The text of a plain-text editor as the store keeps it, and bringing an editor to a stored text in place.
#pragma once

#include <QString>

class QPlainTextEdit;

namespace EditorText {

// The document's characters as typed: paragraph breaks as line feeds, no-break spaces kept.
QString of(const QPlainTextEdit& editor);
// Replaces only the part that differs, as one undoable edit, so that the cursor and the undo history survive a
// change made elsewhere (a pause tag, a restored take). Nothing when the texts are equal.
void bringTo(QPlainTextEdit& editor, const QString& text);

}  // namespace EditorText
