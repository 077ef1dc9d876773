/*
 * Runs one table of edits against both the line edit and the text edit and checks how much of an
 * insertion each keeps at its limit. The factories hide the two widgets behind Editor, so the loop
 * can set text, select, enter and read back without knowing which one it has. For each case the
 * program's text goes in first, then the selection, then the user's input by keys, clipboard or
 * input method.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <functional>
#include <memory>

#include "model/text_util.h"
#include "ui/kit/limited_line_edit.h"
#include "ui/kit/limited_text_edit.h"
#include "ui_fixture.h"

namespace {

class LimitedEditsTest : public ::testing::Test, protected UiApplication {};

// Twelve Burmese characters in nineteen code units; Qt's own boundary finder counts more characters.
const QString burmese = QStringLiteral("ကြာမြင့်သော") + QStringLiteral("မြန်မာစာ");

enum class Input { type, paste, inputMethod };

struct Case {
    const char* name;
    // Counted in characters as TextUtil sees them, whereas the selection bounds below are code
    // unit positions.
    qsizetype limit;
    QString initial;  // set by the program
    int selectionStart;
    int selectionEnd;
    Input input;
    QString entered;
    QString expected;
};

// One editor under test, whichever widget it is.
struct Editor {
    // Owns the editor. The functions below hold a plain pointer to it and are valid only as long
    // as this lives.
    std::unique_ptr<QWidget> widget;
    std::function<void(const QString&)> setText;
    std::function<void(int, int)> select;
    std::function<QString()> text;
};

Editor lineEdit(qsizetype limit) {
    auto* edit = new LimitedLineEdit(limit);
    // QLineEdit wants a start and a length, so the end is turned into a length. With 1 and 4 it
    // selects three units.
    return {std::unique_ptr<QWidget>(edit), [edit](const QString& t) { edit->setText(t); },
            [edit](int start, int end) { edit->setSelection(start, end - start); }, [edit] { return edit->text(); }};
}

Editor textEdit(qsizetype limit) {
    auto* edit = new LimitedTextEdit(limit);
    return {std::unique_ptr<QWidget>(edit), [edit](const QString& t) { edit->setPlainText(t); },
            [edit](int start, int end) {
                QTextCursor cursor = edit->textCursor();
                cursor.setPosition(start);
                cursor.setPosition(end, QTextCursor::KeepAnchor);
                edit->setTextCursor(cursor);
            },
            [edit] { return edit->toPlainText(); }};
}

// Each way in reaches the editor differently: keys come one character at a time, a paste or a
// commit as one insertion. Typing "efg" after "abcd" with a limit of 5 is three edits, of which
// only the first fits.
void enter(QWidget& widget, Input input, const QString& text) {
    switch (input) {
        case Input::type: QTest::keyClicks(&widget, text); break;
        case Input::paste:
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(&widget, Qt::Key_V, Qt::ControlModifier);
            break;
        case Input::inputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(&widget, &commit);
            break;
        }
    }
}

TEST_F(LimitedEditsTest, AnEditPastTheLimitKeepsTheTextAndWhatFitsOfTheInsertion) {
    const QString x2000(2000, u'x');
    const QString x2100(2100, u'x');
    // Text outside the selection is never cut to make room. With limit 6, replacing "ell" in
    // "hello" leaves two characters, so four of the six pasted fit. Text already over the limit
    // may still be edited if it grows no longer: 2100 less 100 plus 2 is 2002, which is kept
    // whole. In the last case the three code units already there count as two characters, leaving
    // five of seven.
    const Case cases[] = {
        {"typed within the limit", 5, "", 0, 0, Input::type, "abc", "abc"},
        {"typed past the limit", 5, "abcd", 4, 4, Input::type, "efg", "abcde"},
        {"2,500 pasted into an empty field", 2000, "", 0, 0, Input::paste, QString(2500, u'y'), QString(2000, u'y')},
        {"pasted in the middle", 5, "abc", 1, 1, Input::paste, "XYZW", "aXYbc"},
        {"a selection replaced", 6, "hello", 1, 4, Input::paste, "ABCDEF", "hABCDo"},
        {"untouched text over the limit, typed", 2000, x2100, 2100, 2100, Input::type, "z", x2100},
        {"untouched text over the limit, shortened", 2000, x2100, 0, 1, Input::type, "z", "z" + x2100.mid(1)},
        {"untouched text over the limit, shortened more", 2000, x2100, 0, 100, Input::paste, "ab", "ab" + x2000},
        {"Burmese counted by characters", 12, "", 0, 0, Input::paste, burmese, burmese},
        {"Burmese cut at a character", 4, "", 0, 0, Input::paste, burmese, TextUtil::characterPrefix(burmese, 4)},
        {"Burmese from an input method", 7, "ကြာ", 3, 3, Input::inputMethod, burmese,
         "ကြာ" + TextUtil::characterPrefix(burmese, 5)},
    };
    for (const auto& make : {lineEdit, textEdit}) {
        for (const Case& c : cases) {
            Editor editor = make(c.limit);
            SCOPED_TRACE(std::string(c.name) + " in " + editor.widget->metaObject()->className());
            editor.widget->show();
            editor.setText(c.initial);
            // The limit binds only the user's edits, so text set by the program stays whole even
            // at 2100 against a limit of 2000.
            EXPECT_EQ(editor.text(), c.initial);
            editor.select(c.selectionStart, c.selectionEnd);
            enter(*editor.widget, c.input, c.entered);
            EXPECT_EQ(editor.text(), c.expected);
        }
    }
}

}  // namespace
