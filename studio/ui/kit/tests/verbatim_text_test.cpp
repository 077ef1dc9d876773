/*
 * Feeds one string holding both a mnemonic and a tag through the three Verbatim helpers and reads
 * back what Qt would show.
 */
#include "ui/kit/verbatim_text.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <memory>

#include "ui_fixture.h"

namespace {

class VerbatimTextTest : public ::testing::Test, protected UiApplication {};

const QString typed = QStringLiteral("Q&A <b>");

TEST_F(VerbatimTextTest, MarkupAndAmpersandsShowAsTyped) {
    QAction action(Verbatim::actionText(typed));
    // With no icon text set, QAction derives it from the text by stripping mnemonic marks, which
    // turns the doubled "&&" back into the single "&" that was typed.
    EXPECT_EQ(action.iconText(), typed);
    QPushButton button(Verbatim::actionText(typed));
    EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());
    EXPECT_FALSE(QKeySequence::mnemonic(typed).isEmpty());  // what the helper prevents
    // Ampersands already doubled are doubled again: two become four and the last one becomes two.
    EXPECT_EQ(Verbatim::actionText("a && b&"), "a &&&& b&&");

    const std::unique_ptr<QLabel> label(Verbatim::label(typed));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // As rich text the label would be as wide as "Q&A " alone.
    EXPECT_NEAR(label->sizeHint().width(), QFontMetrics(label->font()).horizontalAdvance(typed), 2);

    QTextDocument tip;
    // The document renders the tooltip's HTML, so equal plain text proves that the escaping was
    // undone exactly once.
    tip.setHtml(Verbatim::toolTip(typed));
    EXPECT_EQ(tip.toPlainText(), typed);
    EXPECT_EQ(Verbatim::toolTip("Plain words"), "Plain words");
}

}  // namespace
