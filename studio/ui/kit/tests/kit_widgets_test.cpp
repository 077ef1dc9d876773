/*
 * Drives the shared widgets through their public interface and compares text, size, tooltips,
 * signals and stored values with what a user should meet. Each test builds its own widgets, so the
 * tests share no widget state. Where Qt already gives the right measure, a plain QLabel or
 * QTextLayout with the same text and font serves as the reference. Checks that depend on width
 * resize the widget first, since cutting, wrapping and scrolling follow from its current size.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <limits>

#include "ui/kit/circular_progress.h"
#include "ui/kit/date_text.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/font_role.h"
#include "ui/kit/heading_label.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/page_heading.h"
#include "ui/kit/pill_button.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/sideways_scroll_area.h"
#include "ui/kit/wrapped_label.h"
#include "ui_fixture.h"

namespace {

class KitWidgetsTest : public ::testing::Test, protected UiApplication {};

TEST_F(KitWidgetsTest, PickersShowNoChoiceUntilOneIsMadeAndAnnounceOnlyTheUsers) {
    SegmentedControl segments;
    segments.setItems({"Eco", "Balanced", "Turbo"});
    MenuPicker menu;
    menu.setItems({"Eco", "Balanced", "Turbo"});
    menu.setPlaceholder("Custom");
    QSignalSpy segmentSpy(&segments, &SegmentedControl::activated);
    QSignalSpy menuSpy(&menu, &MenuPicker::activated);

    // Reads the buttons themselves and not selectedIndex(), so an index that disagrees with what
    // is drawn as checked shows up.
    const auto checkedSegments = [&] {
        QList<int> checked;
        for (int i = 0; i < segments.count(); ++i) {
            if (segments.segment(i)->isChecked()) checked << i;
        }
        return checked;
    };
    // The same for the menu, where the check marks sit on the actions and the button shows only
    // its text.
    const auto checkedItems = [&] {
        QList<int> checked;
        const QList<QAction*> actions = menu.itemMenu()->actions();
        for (int i = 0; i < actions.size(); ++i) {
            if (actions[i]->isChecked()) checked << i;
        }
        return checked;
    };
    // Index -1 stands for no choice: no segment is checked and the menu shows its placeholder.
    EXPECT_EQ(segments.selectedIndex(), -1);
    EXPECT_EQ(checkedSegments(), QList<int>{});
    EXPECT_EQ(menu.text(), "Custom");
    EXPECT_EQ(checkedItems(), QList<int>{});

    segments.setSelectedIndex(1);
    menu.setSelectedIndex(1);
    EXPECT_EQ(checkedSegments(), QList<int>{1});
    EXPECT_EQ(menu.text(), "Balanced");
    // Choices set by the program stay silent, so a caller can load a stored value without hearing
    // it back as a user's edit.
    EXPECT_EQ(segmentSpy.count() + menuSpy.count(), 0);

    segments.segment(2)->click();
    segments.segment(2)->click();  // a second click keeps the choice
    menu.itemMenu()->actions()[2]->trigger();
    EXPECT_EQ(checkedSegments(), QList<int>{2});
    EXPECT_EQ(checkedItems(), QList<int>{2});
    EXPECT_EQ(menu.text(), "Turbo");
    // The signal follows clicks and not changes: two clicks on segment 2 give two signals, though
    // the second changes nothing.
    EXPECT_EQ(segmentSpy.count(), 2);
    EXPECT_EQ(menuSpy.count(), 1);
    EXPECT_EQ(menuSpy.at(0).at(0).toInt(), 2);

    // Going back to -1 must uncheck the last button too, a state that a user's click on an
    // exclusive choice cannot reach.
    segments.setSelectedIndex(-1);
    menu.setSelectedIndex(-1);
    EXPECT_EQ(checkedSegments(), QList<int>{});
    EXPECT_EQ(checkedItems(), QList<int>{});
    EXPECT_EQ(menu.text(), "Custom");
}

TEST_F(KitWidgetsTest, APickerCutsALongTitleShortOfItsArrowAndShowsItWholeInItsTooltip) {
    const QString name = "A very long voice profile name & more";
    MenuPicker picker;
    picker.setItems({"Studio voice", name});
    picker.setSelectedIndex(1);
    picker.show();
    // At the size hint the title fits, so there is no tooltip. The cut comes only with the
    // narrower width below.
    picker.resize(picker.sizeHint());
    EXPECT_TRUE(picker.toolTip().isEmpty());
    picker.resize(120, picker.height());
    // The tooltip is read as rich text, as Qt would show it. The ampersand in the name has to be
    // escaped there to come back unchanged.
    QTextDocument tip;
    tip.setHtml(picker.toolTip());
    EXPECT_EQ(tip.toPlainText(), name);
    // A button takes a single ampersand as the mark of a shortcut letter, so the text doubles it
    // to show one.
    EXPECT_EQ(picker.text(), "A very long voice profile name && more") << "the whole title stays its text";
    EXPECT_LE(picker.minimumSizeHint().width(), 80) << "the style's least button width";
    // The width stays at 120, so the tooltip has to be worked out again on a new choice and not
    // only on a resize.
    picker.setSelectedIndex(0);
    EXPECT_TRUE(picker.toolTip().isEmpty());
}

TEST_F(KitWidgetsTest, PageHeadingCapitalisesOnlyTheEyebrow) {
    PageHeading heading("My voices", "Voice library", "every clone, kept local");
    EXPECT_EQ(heading.findChild<QLabel*>("eyebrow")->text(), "MY VOICES");
    EXPECT_EQ(heading.findChild<QLabel*>("title")->text(), "Voice library");
    EXPECT_EQ(heading.findChild<QLabel*>("subtitle")->text(), "every clone, kept local");
    // Burmese script has no capitals, so the text passes through unchanged.
    EXPECT_EQ(PageHeading::eyebrowText("ကျွန်ုပ်၏ အသံများ"), "ကျွန်ုပ်၏ အသံများ");
    // One letter becomes two here, so the result can be longer than the input: six letters in,
    // seven out.
    EXPECT_EQ(PageHeading::eyebrowText("Straße"), "STRASSE");
    EXPECT_EQ(PageHeading::eyebrowText("istanbul"), "ISTANBUL");

    PageHeading burmese("ကျွန်ုပ်၏ အသံများ", "title", "subtitle");
    EXPECT_EQ(heading.findChild<QLabel*>("eyebrow")->font().letterSpacing(), 2);
    EXPECT_EQ(burmese.findChild<QLabel*>("eyebrow")->font().letterSpacing(), 0) << "spacing splits its clusters";
}

// The lines Qt's own wrapping makes of a text at a width.
QStringList plainLines(const QString& text, const QFont& font, int width) {
    // The width is set on each line before the next is created, because QTextLayout starts a line
    // where the previous one ended. An invalid line means the text is used up. Joined together,
    // the pieces give the text again, with spaces kept at the line ends.
    QTextLayout layout(text, font);
    layout.setTextOption(QTextOption(Qt::AlignLeft));
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

TEST_F(KitWidgetsTest, AHeadingNeverOpensALineWithAClosingMark) {
    const QFont font = systemFont(25, QFont::DemiBold).font();
    for (const QString text : {QStringLiteral("သင့်ဇာတ်လမ်း၊ သင့်အသံဖြင့်။"), QStringLiteral("Your story, in your voice."),
                               QStringLiteral("قصتك، بصوتك.")}) {
        SCOPED_TRACE(text.toStdString());
        HeadingLabel heading(text);
        heading.setFont(font);
        // The full advance plus two pixels of slack, so the text is sure to fit on one line at the
        // end of the sweep.
        const int whole = QFontMetrics(font).horizontalAdvance(text) + 2;
        bool qtLeavesAMarkAlone = false;
        // Every pixel width is tried, since a mark may fall alone on a line only within a narrow
        // range of widths.
        for (int width = 60; width <= whole; ++width) {
            const QStringList lines = heading.lines(width);
            // Breaking may move characters between lines but must not drop or add any, spaces
            // included.
            EXPECT_EQ(lines.join(QString()), text) << width;
            // Starts at 1 because the first line follows no break.
            for (qsizetype n = 1; n < lines.size(); ++n) {
                EXPECT_FALSE(QStringLiteral("။၊.,،").contains(lines[n].front()))
                    << width << ": " << lines.join(u'|').toStdString();
            }
            // The list is searched for a whole line equal to the mark, not for a line containing
            // it, so this is true only where Qt's wrapping leaves the mark by itself.
            qtLeavesAMarkAlone = qtLeavesAMarkAlone || plainLines(text, font, width).contains(QStringLiteral("။"));
        }
        // Only the Burmese sample ends with this mark, so the flag has to be true for it and false
        // for the other two.
        EXPECT_EQ(qtLeavesAMarkAlone, text.endsWith(u'။')) << "the sweep passes the width where the fault shows";
        EXPECT_EQ(heading.lines(whole), QStringList{text});
        EXPECT_GT(heading.heightForWidth(whole / 2), heading.heightForWidth(whole));
    }
}

TEST_F(KitWidgetsTest, ASidewaysRowScrollsWithEitherWheelUntilItsEnd) {
    auto* content = new QLabel(QStringLiteral("chips ").repeated(40));
    SidewaysScrollArea row(content);
    row.resize(120, row.height());
    row.show();
    QScrollBar* bar = row.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Sends one wheel event to the viewport and tells whether the row took it. An angle of 120 is
    // one notch, and a negative y turns towards the user. The pixel delta is left empty, as with a
    // plain mouse wheel.
    const auto turn = [&](QPoint delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent wheel(QPointF(10, 5), row.mapToGlobal(QPointF(10, 5)), {}, delta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(row.viewport(), &wheel);
        return wheel.isAccepted();
    };
    EXPECT_TRUE(turn({0, -120}, Qt::NoModifier));
    const int down = bar->value();
    EXPECT_GT(down, 0);
    // Less than a page, so no chip can be skipped unseen in one notch.
    EXPECT_LT(down, bar->pageStep()) << "by lines";
    EXPECT_TRUE(turn({0, -120}, Qt::ShiftModifier));
    EXPECT_GT(bar->value(), down);
    EXPECT_LT(bar->value(), down + bar->pageStep()) << "Shift scrolls by lines too";
    EXPECT_TRUE(turn({0, 120}, Qt::NoModifier));
    // One plain notch back undoes the Shift notch exactly, so both move the row by the same
    // amount.
    EXPECT_EQ(bar->value(), down);

    bar->setValue(bar->maximum());
    // The event is left unaccepted, which lets Qt offer it to the parent widget.
    EXPECT_FALSE(turn({0, -120}, Qt::NoModifier)) << "at the end the page around it scrolls";
}

TEST_F(KitWidgetsTest, AnElidedLabelShowsTheWholeTextInItsTooltipOnlyWhileCut) {
    // The tag at the end tests the escaping: taken as markup it would vanish from the tooltip's
    // plain text.
    const QString name = "A very long project name that cannot fit <b>";
    ElidedLabel label(name);
    label.show();
    label.resize(label.sizeHint());
    EXPECT_FALSE(label.isElided());
    EXPECT_TRUE(label.toolTip().isEmpty());
    label.resize(80, label.height());
    EXPECT_TRUE(label.isElided());
    QTextDocument tip;
    tip.setHtml(label.toolTip());
    EXPECT_EQ(tip.toPlainText(), name);
    // The label's least width must not follow its text, or a layout could never make it narrow
    // enough to cut.
    EXPECT_LT(label.minimumSizeHint().width(), 40);

    // A semibold word whose whole-pixel advance falls short of its real width.
    ElidedLabel word(QStringLiteral("Opening"));
    word.setFont(TextStyle::body.weighted(QFont::DemiBold).font());
    word.show();
    // The size hint has to allow for the fraction of a pixel, or the label would cut a word at the
    // very width it asked for.
    word.resize(word.sizeHint());
    EXPECT_FALSE(word.isElided());
}

// Burmese letters come from a fallback font whose lines are taller than the label's own font.
TEST_F(KitWidgetsTest, AnElidedLabelIsAsHighAsAPlainLabelOfItsTextAndFont) {
    ElidedLabel label;
    QLabel plain;
    // One pair of labels serves all fonts and texts, so a height kept from an earlier round would
    // fail in a later one.
    for (const QFont& font : {TextStyle::caption.font(), TextStyle::callout.weighted(QFont::DemiBold).font()}) {
        label.setFont(font);
        plain.setFont(font);
        for (const QString text : {QString(), QStringLiteral("Chapter one"), QStringLiteral("· မင်္ဂလာပါ ဇာတ်လမ်း"),
                                   QStringLiteral("Intro\nမြသီတာ")}) {
            SCOPED_TRACE(text.toStdString());
            label.setText(text);
            // The elided label is measured as one line, so the reference gets a space for the line
            // break. Otherwise QLabel would ask for two lines.
            plain.setText(QString(text).replace(u'\n', u' '));
            EXPECT_GE(label.sizeHint().height(), plain.sizeHint().height());
            // One pixel more is allowed, but never less, since a lower label would clip the tall
            // letters.
            EXPECT_LE(label.sizeHint().height(), plain.sizeHint().height() + 1);
            EXPECT_EQ(label.minimumSizeHint().height(), label.sizeHint().height());
        }
    }
}

// Its remembered heights are those of a plain wrapping label, and a new text or font is measured afresh.
TEST_F(KitWidgetsTest, AWrappedLabelNeedsTheHeightsOfAWrappingLabelForItsTextAndFont) {
    WrappedLabel wrapped(QStringLiteral("A few words"));
    QLabel plain(QStringLiteral("A few words"));
    plain.setWordWrap(true);
    const auto same = [&](const char* step) {
        // Width 40 comes twice with 120 between, so a height remembered for one width must not be
        // given for another.
        for (const int width : {40, 120, 40, 400}) {
            EXPECT_EQ(wrapped.heightForWidth(width), plain.heightForWidth(width)) << step;
        }
    };
    same("first");
    const QString longer = QStringLiteral("A few words and then a good many more, enough to fill several lines");
    wrapped.setText(longer);
    plain.setText(longer);
    same("new text");
    // Only the font changes in this step. Heights remembered for the same text at the old size
    // would now be too small.
    QFont large = wrapped.font();
    large.setPointSize(large.pointSize() * 2);
    wrapped.setFont(large);
    plain.setFont(large);
    same("new font");
}

TEST_F(KitWidgetsTest, APillIsOneClickableCapsuleAroundItsContent) {
    PillButton pill;
    QLabel* text = pill.addText("Pronunciation Dictionary");
    pill.addSymbol("chevron.down", 7);
    pill.resize(pill.sizeHint());
    pill.show();
    EXPECT_EQ(pill.height(), 26);
    // A lower bound only, since the text's hint depends on the platform's font. The height above
    // is exact.
    EXPECT_GE(pill.width(), text->sizeHint().width() + 7 + 5 + 20);
    QSignalSpy clicks(&pill, &QAbstractButton::clicked);
    // On the text, which lets the click through, and near the capsule's end.
    QTest::mouseClick(&pill, Qt::LeftButton, {}, text->geometry().center());
    // Half of the 26 pixel height, and 4 pixels in from the left end.
    QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(4, 13));
    EXPECT_EQ(clicks.count(), 2);
    pill.setEnabled(false);
    // A disabled pill must swallow the click, so the count stays at 2.
    QTest::mouseClick(&pill, Qt::LeftButton, {}, text->geometry().center());
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(KitWidgetsTest, CircularProgressHoldsItsValueBetweenZeroAndOne) {
    CircularProgress ring;
    // NaN compares false with both bounds, so it needs a result of its own, which is an empty
    // ring. Values outside the range go to the nearer end: -3 to 0 and 7 to 1.
    for (const auto& [given, shown] : {std::pair{0.456, 0.456}, {std::numeric_limits<double>::quiet_NaN(), 0.0},
                                       {-3.0, 0.0}, {7.0, 1.0}}) {
        ring.setValue(given);
        EXPECT_EQ(ring.value(), shown) << given;
    }
}

TEST_F(KitWidgetsTest, DatesFollowTheLocalesOrderWithAbbreviatedMonthsAndNoWeekday) {
    // A single-digit day and month, so a leading zero would show, and a Saturday, so a weekday
    // left in the format would too.
    const QDate date(2025, 3, 1);
    for (const auto& [name, shown] : {std::pair{"en_US", "Mar 1, 2025"}, {"de_DE", "1. März 2025"},
                                      {"fr_FR", "1 mars 2025"}, {"ja_JP", "2025年3月1日"},
                                      {"ko_KR", "2025년 3월 1일"}}) {
        const QLocale locale(QString::fromLatin1(name));
        EXPECT_EQ(locale.toString(date, mediumDateFormat(locale)), QString::fromUtf8(shown)) << name;
    }
}

}  // namespace
