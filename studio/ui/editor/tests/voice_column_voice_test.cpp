/*
 * Drives a real inspector through its delivery field, chips, pickers and buttons, and compares
 * both the widgets and the stored project with what is expected. A test opens a workspace or a
 * single project, sends input, and usually calls settle() before it reads the results back. Step
 * counts, preset texts and the order of chips and segments are written out as literals, so a
 * change to any of them has to be matched here. The processor named in a caption depends on
 * buildHasGpuBackend(), so the expectations branch on it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "voice_column_fixture.h"
#include "model/synthesis_device.h"
#include "model/text_util.h"
#include "ui/editor/delivery_chip.h"
#include "ui/editor/delivery_section.h"
#include "ui/editor/quality_section.h"
#include "ui/editor/voice_column.h"
#include "ui/editor/voice_section.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/limited_text_edit.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/segmented_control.h"

namespace {

class VoiceInspectorVoiceTest : public VoiceColumnFixture {
protected:
    // start() comes first because the inspector takes the store by reference and fills itself from
    // it while it is constructed. Opening again, as the summary test does for each case, replaces
    // the inspector.
    void open(Workspace workspace) {
        start(std::move(workspace));
        inspector = std::make_unique<VoiceInspector>(*store, views.platform());
        showAt(*inspector, {290, 1200});
    }
    void open(const VoiceProject& project) {
        Workspace workspace;
        workspace.projects = {project};
        open(std::move(workspace));
    }

    // Returns texts in chip order rather than a count, so one comparison shows both that the right
    // chip is lit and that no other is.
    std::vector<QString> highlightedChips() const {
        std::vector<QString> shown;
        for (const DeliveryChip* chip : inspector->delivery()->chips()) {
            if (chip->isHighlighted()) shown.push_back(chip->text());
        }
        return shown;
    }

    LimitedTextEdit& field() const { return *inspector->delivery()->field(); }

    // As a member of the derived class it is destroyed before the members of the base fixture,
    // among them the store it refers to.
    std::unique_ptr<VoiceInspector> inspector;
};

TEST_F(VoiceInspectorVoiceTest, WithoutAProjectShowsDefaultsAndChangesNothing) {
    // Both values differ from the defaults, so a widget that still showed the unselected project
    // would fail: detailed is segment 2, while the default checked below is segment 1.
    VoiceProject project;
    project.delivery = QStringLiteral("calm authoritative news anchor, deep clear tone");
    project.quality = Quality::detailed;
    open(project);
    unselectProject();
    // Copied after the project is unselected, so the final comparison covers only the input that
    // follows.
    const Workspace before = store->workspace();

    EXPECT_EQ(inspector->voice()->picker()->text(), "Studio voice");
    EXPECT_EQ(field().toPlainText(), "");
    EXPECT_TRUE(highlightedChips().empty());
    EXPECT_EQ(inspector->quality()->picker()->selectedIndex(), 1);
    EXPECT_EQ(inspector->quality()->caption()->text(),
              buildHasGpuBackend() ? "10 inference steps · GPU" : "10 inference steps · CPU");

    // Typing, a chip and a quality segment each try to edit while no project is selected. The
    // store drops the edits, and the widgets have to return to the defaults instead of keeping
    // what was typed or clicked.
    QTest::keyClicks(&field(), "warm");
    inspector->delivery()->chips()[0]->click();
    inspector->quality()->picker()->segment(0)->click();
    settle();
    EXPECT_EQ(field().toPlainText(), "");
    EXPECT_TRUE(highlightedChips().empty());
    EXPECT_EQ(inspector->quality()->picker()->selectedIndex(), 1);
    EXPECT_TRUE(store->workspace() == before);
}

TEST_F(VoiceInspectorVoiceTest, TheDeliveryFieldKeeps180CharactersAndNoClosingParenthesis) {
    open(VoiceProject{});
    field().setFocus();
    // The repeated piece mixes Burmese combining marks, an emoji and ASCII, where one visible
    // character can take several UTF-16 units. The limit is therefore checked with
    // TextUtil::characterCount and not with QString::size().
    QString pasted;
    while (TextUtil::characterCount(pasted) < 200) pasted += QStringLiteral("သီချင်း 🎙️ ab");
    QApplication::clipboard()->setText(pasted);
    field().paste();
    settle();
    EXPECT_EQ(TextUtil::characterCount(project().delivery), 180);
    // The stored text has to be a prefix of the pasted one: the excess is cut from the end.
    EXPECT_TRUE(pasted.startsWith(project().delivery));

    field().clear();
    QTest::keyClicks(&field(), "soft (low");
    // Two steps left from the end of "soft (low" put the cursor at 7, between l and o. Of ")x" the
    // parenthesis is dropped and x goes in at 7, which gives "soft (lxow" with the cursor at 8. A
    // filter that reset the whole text without restoring the cursor would fail here.
    QTest::keyClick(&field(), Qt::Key_Left);
    QTest::keyClick(&field(), Qt::Key_Left);
    QTest::keyClicks(&field(), ")x");
    settle();
    EXPECT_EQ(project().delivery, "soft (lxow");
    EXPECT_EQ(field().textCursor().position(), 8) << "the cursor stays where the user typed";
}

TEST_F(VoiceInspectorVoiceTest, AChipWritesItsTextAndIsHighlightedOnlyOnAnExactMatch) {
    open(VoiceProject{});
    DeliveryChip* vlog = inspector->delivery()->chips()[3];
    vlog->click();
    settle();
    EXPECT_EQ(project().delivery, "cheerful vlog style, bright and natural");
    EXPECT_EQ(field().toPlainText(), project().delivery);
    EXPECT_EQ(highlightedChips(), std::vector<QString>{"✨ Vlog"});

    // One character appended to the preset is enough to end the exact match, so no chip may stay
    // lit.
    field().moveCursor(QTextCursor::End);
    QTest::keyClicks(&field(), "!");
    settle();
    EXPECT_TRUE(highlightedChips().empty());
}

TEST_F(VoiceInspectorVoiceTest, TheDeliveryFieldGrowsFromTwoToFourLinesAtItsWidthThenScrolls) {
    open(VoiceProject{});
    const int two = field().height();
    // Three times 26 characters plus 4 make 82, well within the limit of 180, so nothing is cut
    // and the line count depends on wrapping alone.
    QTest::keyClicks(&field(), QStringLiteral("warm calm unhurried voice ").repeated(3) + QStringLiteral("soft"));
    settle();
    // An assertion, not an expectation, since the height checks below mean nothing if the text
    // wraps into another number of lines.
    ASSERT_EQ(field().document()->lineCount(), 3);
    EXPECT_GT(field().height(), two);
    EXPECT_EQ(field().verticalScrollBar()->maximum(), 0) << "every line is in view";

    const int three = field().height();
    // The height is read straight after the resize, before settle(), so the field has to react to
    // its new width at once. settle() then lets the layout restore the column's width, and the
    // height returns with it.
    field().resize(field().width() / 2, field().height());
    EXPECT_GT(field().height(), three) << "a narrower field wraps into more lines";
    settle();
    EXPECT_EQ(field().height(), three);

    QTest::keyClicks(&field(), QStringLiteral(" soft").repeated(20));
    settle();
    ASSERT_GT(field().document()->lineCount(), 4);
    // The scroll bar counts in lines: with six lines and four in view its maximum would be 2.
    EXPECT_EQ(field().verticalScrollBar()->maximum(), field().document()->lineCount() - 4) << "four lines in view";
}

TEST_F(VoiceInspectorVoiceTest, TheSummaryDescribesTheChosenVoiceAndThePickerChoosesIt) {
    // 83 seconds must read as 1:23 and 12 seconds as 0:12. Only the first profile has a
    // transcript, so the second one shows the clip badge alone.
    VoiceProfile aligned{.name = QStringLiteral("Narrator"), .duration = 83, .transcript = QStringLiteral("Hello.")};
    VoiceProfile bare{.name = QStringLiteral("Bare"), .duration = 12};
    struct Case {
        std::optional<QUuid> voice;
        QString picker;
        bool badges;
        bool transcript;
        QString note;
    };
    const QString conditioning = QStringLiteral(
        "Zero-shot prompt conditioning. The AI copies the tone and cadence from this single recording.");
    const QString studio = QStringLiteral(
        "Default studio voice. Add your own 10–25s clean recording for instant voice cloning.");
    // The third case stores an id that no profile has: the picker selects nothing, yet the note
    // falls back to the studio voice's.
    const Case cases[] = {
        {aligned.id, "Narrator", true, true, conditioning},
        {bare.id, "Bare", true, false, conditioning},
        {QUuid::createUuid(), "", false, false, studio},
        {std::nullopt, "Studio voice", false, false, studio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picker.toStdString());
        Workspace workspace;
        workspace.voices = {aligned, bare};
        VoiceProject project;
        project.voiceID = c.voice;
        workspace.projects = {project};
        open(workspace);
        VoiceSection& voice = *inspector->voice();
        // With no selection the picker's own text is not looked at; an empty string stands in for
        // it.
        EXPECT_EQ(voice.picker()->selectedIndex() >= 0 ? voice.picker()->text() : QString(), c.picker);
        // The badge is not hidden itself; the row around it is. isHidden() therefore stays false
        // and isVisible() tells whether it can be seen.
        EXPECT_EQ(!voice.clipBadge()->isHidden() && voice.clipBadge()->isVisible(), c.badges);
        EXPECT_EQ(voice.transcriptBadge()->isVisible(), c.transcript);
        EXPECT_EQ(voice.note()->text(), c.note);
        if (c.badges) {
            EXPECT_EQ(voice.clipBadge()->text(), c.transcript ? "1:23 clip" : "0:12 clip");
            EXPECT_EQ(voice.transcriptBadge()->text(), "✓ Transcript aligned");
        }
    }

    // Entry 0 is the studio voice, so entry 1 is the first stored profile. The last case left the
    // project without a voice, which makes the change visible.
    inspector->voice()->picker()->itemMenu()->actions()[1]->trigger();
    EXPECT_EQ(project().voiceID, aligned.id);
    inspector->voice()->addVoiceButton()->click();
    EXPECT_TRUE(store->voiceWizardVisible());
    inspector->delivery()->presetsButton()->click();
    EXPECT_TRUE(store->presetsVisible());
}

TEST_F(VoiceInspectorVoiceTest, TheQualityCaptionCountsStepsAndNamesTheProcessor) {
    open(VoiceProject{});
    inspector->quality()->picker()->segment(2)->click();
    settle();
    EXPECT_EQ(project().quality, Quality::detailed);
    EXPECT_EQ(inspector->quality()->caption()->text(),
              buildHasGpuBackend() ? "15 inference steps · GPU" : "15 inference steps · CPU");
    // With useCPU set the caption has to say CPU even in a build that has a GPU backend.
    store->editWorkspace([](Workspace& w) { w.useCPU = true; });
    inspector->quality()->picker()->segment(0)->click();
    settle();
    EXPECT_EQ(inspector->quality()->caption()->text(), "6 inference steps · CPU");
}

}  // namespace
