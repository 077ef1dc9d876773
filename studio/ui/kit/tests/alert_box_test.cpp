/*
 * Exercises alerts on real message boxes, by key press, by button click and through the Dialogs
 * host. The answer is checked as an index into the alert's own button list, whatever order the box
 * lays its buttons out in. The same question serves both tests, with markup and ampersands in its
 * texts to show that they stay literal.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "alert_answer.h"
#include "ui/kit/dialogs.h"
#include "ui_fixture.h"

namespace {

class AlertBoxTest : public ::testing::Test, protected UiApplication {};

// Return and Escape choose different buttons here, to tell them apart.
const Alert question{"Generation is still in progress", "Q&A <b> stays as typed.", {"Keep working", "Stop & quit"}, 1, 0};

// A missing label and one that would interpret markup both give an empty string, so a single
// comparison checks the text and its plain format.
QString labelText(const QMessageBox& box, const char* name) {
    const auto* label = box.findChild<QLabel*>(name);
    return label && label->textFormat() == Qt::PlainText ? label->text() : QString();
}

TEST_F(AlertBoxTest, ShowsItsTextsVerbatimAndAnswersWithTheButtonsIndex) {
    for (const auto& [key, expected] : {std::pair{Qt::Key_Escape, 0}, std::pair{Qt::Key_Return, 1}}) {
        QPointer<QMessageBox> box = alertBox(nullptr, question);
        box->open();
        EXPECT_EQ(box->windowTitle(), "Fennimar Voice");
        EXPECT_EQ(labelText(*box, "qt_msgbox_label"), question.message);
        EXPECT_EQ(labelText(*box, "qt_msgbox_informativelabel"), question.informativeText);
        ASSERT_EQ(box->buttons().size(), 2);
        int chosen = -1;
        // The choice is read inside finished, while the box still exists; afterwards it goes away
        // by itself, which the QPointer turning null confirms.
        QObject::connect(box, &QDialog::finished, [&] { chosen = chosenButton(*box, question); });
        QTest::keyClick(box, key);
        EXPECT_EQ(chosen, expected) << key;
        EXPECT_TRUE(waitUntil([&] { return box.isNull(); }));
    }

    QPointer<QMessageBox> box = alertBox(nullptr, question);
    box->open();
    QPushButton* stop = nullptr;
    for (QAbstractButton* b : box->buttons()) {
        // A single ampersand in a button's text marks a shortcut key, so a literal one is doubled.
        if (b->text() == "Stop && quit") stop = qobject_cast<QPushButton*>(b);
    }
    ASSERT_NE(stop, nullptr);
    int chosen = -1;
    QObject::connect(box, &QDialog::finished, [&] { chosen = chosenButton(*box, question); });
    stop->click();
    EXPECT_EQ(chosen, 1);
}

// The host's questions, answered on the real message box with each of their buttons in turn.
TEST_F(AlertBoxTest, TheHostAnswersWithTheButtonClickedOnTheRealBox) {
    const Alert threeButtons{"Save changes?", {}, {"Save", "Don't Save", "Cancel"}, 0, 2};
    const auto dialogs = Dialogs::host();
    for (const Alert& alert : {question, threeButtons}) {
        for (int index = 0; index < alert.buttons.size(); ++index) {
            SCOPED_TRACE(alert.buttons[index].toStdString());
            // Prepared before the question is put, because ask() returns only once it has an
            // answer.
            auto answer = answerNextAlert(alert.buttons[index]);
            EXPECT_EQ(dialogs->ask(nullptr, alert), index);
            EXPECT_TRUE(answer->clicked);
            EXPECT_EQ(answer->message, alert.message);

            QWidget window;
            window.show();
            // -1 is no valid button index, so it marks the callback as still to come. Unlike
            // ask(), open() delivers its answer through that callback, hence the wait.
            int chosen = -1;
            answer = answerNextAlert(alert.buttons[index]);
            dialogs->open(&window, alert, [&chosen](int index) { chosen = index; });
            EXPECT_TRUE(waitUntil([&] { return chosen != -1; }));
            EXPECT_EQ(chosen, index);
        }
    }
}

}  // namespace
