/*
 * Checks the inspector's pause, speed, pitch, mastering and music controls against the project
 * they edit. Each test opens a project, operates the real widgets or changes the store directly,
 * and then compares the shown texts with the live or stored project. Edits reach the store at
 * once, while the widgets are refreshed by queued work, so settle() comes before reading what they
 * show. Fields left unset in a project stand for defaults, and several tests depend on telling an
 * unset field from a stored number.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <limits>

#include "voice_column_fixture.h"
#include "ui/editor/mastering_section.h"
#include "ui/editor/music_block.h"
#include "ui/editor/pause_section.h"
#include "ui/editor/speed_pitch_section.h"
#include "ui/editor/voice_column.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/stepped_slider.h"
#include "ui/kit/switch_button.h"

namespace {

class VoiceInspectorTimingTest : public VoiceColumnFixture {
protected:
    // Starts the store before building the inspector, which takes a reference to it. The project
    // is copied, but its ids stay the same, so a caller's own copy can still be used to name
    // segments.
    void open(const VoiceProject& project, const QString& language = QStringLiteral("en")) {
        Workspace workspace;
        workspace.language = language;
        workspace.projects = {project};
        start(std::move(workspace));
        inspector = std::make_unique<VoiceInspector>(*store, views.platform());
        showAt(*inspector, {290, 1200});
    }

    // Neither segment sets speed or pitch, so both begin at the defaults, 1.00× and +0.0 st.
    static VoiceProject twoSegments() {
        VoiceProject project;
        project.segments = {Segment{.name = QStringLiteral("One")}, Segment{.name = QStringLiteral("Two")}};
        return project;
    }

    SpeedPitchSection& speedPitch() const { return *inspector->speedPitch(); }
    MasteringSection& mastering() const { return *inspector->mastering(); }
    MusicBlock& music() const { return *mastering().music(); }

    // Destroyed before the base fixture releases the store, which the inspector refers to.
    std::unique_ptr<VoiceInspector> inspector;
};

TEST_F(VoiceInspectorTimingTest, WithoutAProjectShowsDefaultsAndChangesNothing) {
    VoiceProject project;
    // These values differ from the defaults checked below, so anything left over from the project
    // would show up as a failure.
    project.pause = 1;
    project.normalizeAudio = false;
    project.bgmPath = QStringLiteral("/music/bed.mp3");
    open(project);
    unselectProject();
    // Copied after the project is unselected, because unselecting is itself a workspace edit.
    const Workspace before = store->workspace();

    EXPECT_EQ(inspector->pause()->value()->text(), "0.25s");
    EXPECT_EQ(speedPitch().speedValue()->text(), "1.00×");
    EXPECT_EQ(speedPitch().pitchValue()->text(), "+0.0 st");
    EXPECT_TRUE(mastering().normalizeSwitch()->isChecked());
    EXPECT_TRUE(mastering().group()->isVisible());
    EXPECT_EQ(mastering().loudness()->selectedIndex(), 0);
    EXPECT_FALSE(mastering().trimSwitch()->isChecked());
    EXPECT_TRUE(music().addButton()->isVisible());

    QTest::keyClick(inspector->pause()->slider(), Qt::Key_Right);
    QTest::keyClick(speedPitch().speedSlider(), Qt::Key_Right);
    speedPitch().resetPitchButton()->click();
    mastering().normalizeSwitch()->click();
    mastering().trimSwitch()->click();
    mastering().loudness()->itemMenu()->actions()[2]->trigger();
    // Has a file ready to be picked, so that an unchanged workspace cannot be put down to a
    // cancelled panel.
    views.filePanels->answers = {QStringLiteral("/music/other.mp3")};
    music().addButton()->click();
    settle();
    EXPECT_TRUE(store->workspace() == before);
    // The clicks above flipped the switches and moved the slider, so these checks show that the
    // controls return to the defaults when an edit is dropped.
    EXPECT_EQ(inspector->pause()->value()->text(), "0.25s");
    EXPECT_TRUE(mastering().normalizeSwitch()->isChecked());
    EXPECT_FALSE(mastering().trimSwitch()->isChecked());
    EXPECT_EQ(mastering().loudness()->selectedIndex(), 0);
}

TEST_F(VoiceInspectorTimingTest, SpeedAndPitchEditTheSelectedSegmentAndResetsStoreNumbers) {
    open(twoSegments());
    const QUuid two = project().segments[1].id;
    // One key press is one step: 0.05 for speed, taking 1.00 to 1.05, and half a semitone for
    // pitch, taking 0.0 to -0.5.
    QTest::keyClick(speedPitch().speedSlider(), Qt::Key_Right);
    QTest::keyClick(speedPitch().pitchSlider(), Qt::Key_Left);
    settle();
    EXPECT_EQ(project().segments[0].speed, 1.05);
    EXPECT_EQ(project().segments[0].pitch, -0.5);
    // The edits belong to the segment; the project's own speed and pitch stay unset.
    EXPECT_EQ(project().speed, std::nullopt);
    EXPECT_EQ(project().pitch, std::nullopt);
    EXPECT_EQ(speedPitch().speedValue()->text(), "1.05×");
    EXPECT_EQ(speedPitch().pitchValue()->text(), "-0.5 st");

    store->selectSegment(two);
    settle();
    EXPECT_EQ(speedPitch().speedValue()->text(), "1.00×");
    // The second segment has no numbers of its own yet, so the resets must write 1.0 and 0.0
    // rather than leave the fields unset.
    speedPitch().resetSpeedButton()->click();
    speedPitch().resetPitchButton()->click();
    store->save(true);
    // Saving may still be under way when save() returns, so the stored workspace is read only
    // after this wait.
    store->waitForSaves();
    const Segment saved = storedWorkspace().projects[0].segments[1];
    EXPECT_EQ(saved.speed, 1.0);
    EXPECT_EQ(saved.pitch, 0.0);
    // The first segment's pitch is -0.5, so its text cannot match here; only the second segment's
    // stored zero can.
    EXPECT_TRUE(workspaceBytes().contains("\"pitch\": 0")) << "the reset stores the number itself";
    EXPECT_EQ(project().segments[0].speed, 1.05) << "the first segment keeps its own";
}

// Long labels take a row each rather than being cut; short ones share a row.
TEST_F(VoiceInspectorTimingTest, TheResetButtonsShowTheirWholeLabels) {
    for (const char* language : {"en", "my"}) {
        open(twoSegments(), QString::fromLatin1(language));
        settle();
        QPushButton* speed = speedPitch().resetSpeedButton();
        QPushButton* pitch = speedPitch().resetPitchButton();
        EXPECT_GE(speed->width(), speed->sizeHint().width()) << language;
        EXPECT_GE(pitch->width(), pitch->sizeHint().width()) << language;
        // English labels fit side by side, so both buttons have the same y; the longer Burmese
        // ones must be on separate rows.
        EXPECT_EQ(speed->y() == pitch->y(), QString::fromLatin1(language) == "en") << language;
    }
}

TEST_F(VoiceInspectorTimingTest, ValuesOffTheGridAreShownAsStoredAndSurviveRedraws) {
    VoiceProject project = twoSegments();
    // Numbers that the controls cannot produce by stepping, or that the loudness menu does not
    // offer, such as -23.
    project.pause = 0.33;
    project.lufsTarget = -23;
    project.segments[0].speed = 3.0;
    project.segments[0].pitch = 0.3;
    project.segments[1].speed = 0.52;
    open(project);
    EXPECT_EQ(inspector->pause()->value()->text(), "0.33s");
    EXPECT_EQ(speedPitch().speedValue()->text(), "3.00×");
    EXPECT_EQ(speedPitch().pitchValue()->text(), "+0.3 st");
    // No menu entry matches -23, so nothing is selected rather than the nearest entry.
    EXPECT_EQ(mastering().loudness()->selectedIndex(), -1);

    store->selectSegment(project.segments[1].id);
    settle();
    EXPECT_EQ(speedPitch().speedValue()->text(), "0.52×");
    // Switching segments and language makes the controls load their values again. A control that
    // wrote its rounded value back would change the stored numbers checked below.
    store->selectSegment(project.segments[0].id);
    store->setLanguage(QStringLiteral("my"));
    settle();
    store->save(true);
    const VoiceProject saved = storedWorkspace().projects[0];
    EXPECT_EQ(saved.pause, 0.33);
    EXPECT_EQ(saved.lufsTarget, -23);
    EXPECT_EQ(saved.segments[0].speed, 3.0);
    EXPECT_EQ(saved.segments[0].pitch, 0.3);
    EXPECT_EQ(saved.segments[1].speed, 0.52);

    QTest::keyClick(inspector->pause()->slider(), Qt::Key_Right);
    // The step lands on the grid instead of being added to 0.33, which would leave the value off
    // it. The local project hides the fixture's accessor, hence this->.
    EXPECT_DOUBLE_EQ(this->project().pause, 0.4) << "moving the slider takes the next step";
}

TEST_F(VoiceInspectorTimingTest, NormalisationOffHidesTheGroupAndKeepsItsValues) {
    VoiceProject project;
    // Both values differ from the defaults, so after the group is hidden and shown again they can
    // only have come from the project.
    project.lufsTarget = -16;
    project.trimSilence = true;
    open(project);
    mastering().normalizeSwitch()->click();
    settle();
    EXPECT_EQ(this->project().normalizeAudio, false);
    EXPECT_FALSE(mastering().group()->isVisible());
    mastering().normalizeSwitch()->click();
    settle();
    EXPECT_TRUE(mastering().group()->isVisible());
    // The menu's entry 1 stands for -16 and its entry 2, triggered below, for -19.
    EXPECT_EQ(mastering().loudness()->selectedIndex(), 1);
    EXPECT_TRUE(mastering().trimSwitch()->isChecked());
    mastering().loudness()->itemMenu()->actions()[2]->trigger();
    EXPECT_EQ(this->project().lufsTarget, -19);
}

TEST_F(VoiceInspectorTimingTest, TheMusicFileIsChosenCancelledAndRemoved) {
    open(VoiceProject{});
    EXPECT_FALSE(music().removeButton()->isVisible());
    // The panel hands out one answer per request, in order: the first click is cancelled and the
    // second gets the file.
    views.filePanels->answers = {std::nullopt, path("music/bed.mp3")};
    music().addButton()->click();
    settle();
    EXPECT_EQ(project().bgmPath, std::nullopt) << "cancelled";
    ASSERT_EQ(views.filePanels->requests.size(), 1u);
    EXPECT_EQ(views.filePanels->requests[0].nameFilters,
              QStringList{"Audio (*.wav *.mp3 *.m4a *.aiff *.aif *.flac *.caf)"});

    music().addButton()->click();
    settle();
    EXPECT_EQ(project().bgmPath, path("music/bed.mp3"));
    EXPECT_EQ(music().fileName()->text(), "bed.mp3");
    // The project sets neither volume nor ducking, so the defaults show: 20% and on.
    EXPECT_EQ(music().volume()->text(), "BGM Vol: 20%");
    EXPECT_TRUE(music().autoDuck()->isChecked());
    music().autoDuck()->click();
    // No settle() is needed here, since the click changes the project directly and only the
    // widgets are refreshed later.
    EXPECT_EQ(project().bgmAutoDuck, false);
    music().removeButton()->click();
    settle();
    EXPECT_EQ(project().bgmPath, std::nullopt);
    EXPECT_TRUE(music().addButton()->isVisible());

    store->mutateProject([](VoiceProject& p) { p.bgmPath = QString(); });
    settle();
    EXPECT_TRUE(music().addButton()->isVisible()) << "an empty path counts as none";
    EXPECT_FALSE(music().removeButton()->isVisible());
}

TEST_F(VoiceInspectorTimingTest, TheVolumeShowsItsWholePercentage) {
    // An unset volume shows the default 20%. Otherwise the percentage is cut, not rounded: 0.355
    // gives 35. A value too large for a signed 64-bit integer shows the largest one, and
    // not-a-number shows 0.
    const struct {
        std::optional<double> volume;
        QString shown;
    } cases[] = {
        {std::nullopt, "BGM Vol: 20%"},
        {0.355, "BGM Vol: 35%"},
        {1e300, "BGM Vol: 9223372036854775807%"},
        {std::numeric_limits<double>::quiet_NaN(), "BGM Vol: 0%"},
    };
    VoiceProject project;
    project.bgmPath = QStringLiteral("/music/bed.mp3");
    open(project);
    for (const auto& c : cases) {
        // The same project serves every case, so each volume replaces the one before.
        store->mutateProject([&](VoiceProject& p) { p.bgmVolume = c.volume; });
        settle();
        EXPECT_EQ(music().volume()->text(), c.shown);
    }
}

TEST_F(VoiceInspectorTimingTest, BurmeseShowsTheInspectorsOwnBurmeseTexts) {
    VoiceProject project;
    project.bgmPath = QStringLiteral("/music/bed.mp3");
    open(project, QStringLiteral("my"));
    EXPECT_EQ(mastering().trimTitle()->text(), "ကြာမြင့်သော တိတ်ဆိတ်ချိန်များ ဖြတ်မည်");
    EXPECT_EQ(mastering().trimDescription()->text(),
              ">၀.၆ စက္ကန့် တိတ်ဆိတ်ချိန်ကို ၀.၃၅ စက္ကန့် သဘာဝအသက်ရှူသံအဖြစ် လျှော့ချမည်");
    EXPECT_EQ(music().removeButton()->text(), "ဖြုတ်မည်");
    // This label stays in English even when the language is Burmese.
    EXPECT_EQ(music().autoDuck()->text(), "Auto-Ducking");
    // The add button is the one offered when no music is set, so the path is cleared before its
    // text is read.
    store->mutateProject([](VoiceProject& p) { p.bgmPath.reset(); });
    settle();
    EXPECT_EQ(music().addButton()->text(), "သီချင်းဖိုင် ရွေးချယ်မည်…");

    // The language code is compared whole, so a regional form such as my-MM falls back to the
    // English texts.
    store->setLanguage(QStringLiteral("my-MM"));
    settle();
    EXPECT_EQ(music().addButton()->text(), "Add Background Music…") << "only \"my\" itself is Burmese";
}

}  // namespace
