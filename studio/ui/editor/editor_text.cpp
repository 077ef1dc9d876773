/*
 * Works on the document's raw characters, so that positions found by comparing strings are also
 * valid cursor positions.
 */
#include "ui/editor/editor_text.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace EditorText {

QString of(const QPlainTextEdit& editor) {
    // Raw text separates paragraphs with U+2029, which is swapped one for one, leaving the length
    // unchanged.
    QString text = editor.document()->toRawText();
    return text.replace(QChar::ParagraphSeparator, u'\n');
}

void bringTo(QPlainTextEdit& editor, const QString& text) {
    const QString current = of(editor);
    if (current == text) return;
    qsizetype head = 0;
    const qsizetype shorter = std::min(current.size(), text.size());
    while (head < shorter && current[head] == text[head]) ++head;
    // Stopping at shorter - head keeps the two matches from overlapping: "aa" to "aaa" gives head
    // 2 and tail 0, and inserts one "a".
    qsizetype tail = 0;
    while (tail < shorter - head && current[current.size() - 1 - tail] == text[text.size() - 1 - tail]) ++tail;
    // Never split a surrogate pair.
    if (head > 0 && QChar(current[head - 1]).isHighSurrogate()) --head;
    if (tail > 0 && QChar(current[current.size() - tail]).isLowSurrogate()) --tail;
    QTextCursor cursor(editor.document());
    cursor.setPosition(int(head));
    cursor.setPosition(int(current.size() - tail), QTextCursor::KeepAnchor);
    // From "abcd" to "abXd", head is 2 and tail 1, so only "c" is selected and replaced.
    cursor.insertText(text.mid(head, text.size() - head - tail));
}

}  // namespace EditorText
