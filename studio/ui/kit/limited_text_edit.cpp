/*
 * Works out what each way of entering text would insert, asks fitting() how much of it the limit
 * allows, and passes the event on untouched when all of it fits. Otherwise only the fitting part
 * is inserted in its place. Each path measures against the document as it stands before the
 * insertion.
 */
#include "ui/kit/limited_text_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

#include "model/text_util.h"
#include "ui/kit/character_limit.h"

namespace {

// The text a key press types, as the editor would insert it; empty for keys that type nothing.
QString typedText(const QKeyEvent& event) {
    // Named explicitly, since the key's own text is a carriage return, which the printable test
    // below would drop.
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) return QStringLiteral("\n");
    const QString text = event.text();
    if (text.isEmpty() || event.modifiers() & Qt::ControlModifier) return {};
    return text.at(0).isPrint() || text.at(0) == u'\t' ? text : QString();
}

}  // namespace

LimitedTextEdit::LimitedTextEdit(qsizetype limit, QWidget* parent) : QPlainTextEdit(parent), limit_(limit) {}

QString LimitedTextEdit::fitting(const QString& text) const {
    const QString all = toPlainText();
    const QTextCursor cursor = textCursor();
    // The selection is about to be replaced, so it counts as gone: with "cd" selected in "abcdef",
    // head is "ab" and tail is "ef".
    const QString head = all.left(cursor.selectionStart());
    const QString tail = all.mid(cursor.selectionEnd());
    return text.left(CharacterLimit::keptLength(head, text, tail, limit_, TextUtil::characterCount(all)));
}

void LimitedTextEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = isReadOnly() ? QString() : typedText(*event);
    // Keys that insert nothing, such as arrows and Backspace, keep their usual handling, as does a
    // Tab that moves the focus.
    if (typed.isEmpty() || (typed == QStringLiteral("\t") && tabChangesFocus())) return QPlainTextEdit::keyPressEvent(event);
    const QString kept = fitting(typed);
    if (kept == typed) return QPlainTextEdit::keyPressEvent(event);
    if (!kept.isEmpty()) insertPlainText(kept);
    // Accepted even when nothing fits, or the key would travel on to the parent widget.
    event->accept();
}

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Empty while text is still being composed, so the composition itself passes uncut.
    const QString kept = fitting(event->commitString());
    if (kept == event->commitString()) return QPlainTextEdit::inputMethodEvent(event);
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&cut);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
    const QString kept = fitting(source->text());
    if (kept == source->text()) return QPlainTextEdit::insertFromMimeData(source);
    QMimeData cut;
    cut.setText(kept);
    QPlainTextEdit::insertFromMimeData(&cut);
}
