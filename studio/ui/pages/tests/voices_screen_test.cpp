/*
 * Checks the voices page: what its cards say about a sample, and what previewing, using and
 * removing a voice do. Voices are given small silent WAV files in the library, so previews can
 * load and removals have something to move. The page plays previews through its own player,
 * separate from the store's shared one, and the tests watch both. Failures arrive as the store's
 * alert, which the tests read and dismiss between attempts.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "audio/audio_files.h"
#include "audio/audio_player.h"
#include "page_store_fixture.h"
#include "ui/kit/capsule_badge.h"
#include "ui/pages/voice_avatar.h"
#include "ui/pages/voice_card.h"
#include "ui/pages/voices_screen.h"

namespace {

class VoicesScreenTest : public PageStoreFixture {
protected:
    void show() { page = shown(std::make_unique<VoicesScreen>(*store)); }

    // The duration is only a stored number: the file has one second of silence whatever it says,
    // so a 30.1-second voice needs no long file. The name becomes the file name and must differ
    // between the voices of a test.
    VoiceProfile voiceWithFile(const QString& name, double duration = 15, const QString& transcript = {}) const {
        VoiceProfile voice{.name = name, .duration = duration, .transcript = transcript};
        voice.reference = QStringLiteral("Voices/%1.wav").arg(name);
        AudioFiles::generateSilence(library().url(voice.reference), 1);
        return voice;
    }

    void openWith(std::vector<VoiceProfile> voices) {
        // Includes a project with one segment, so there is something to assign a voice to or to
        // queue a job for.
        Workspace workspace = workspaceWith({});
        workspace.voices = std::move(voices);
        open(workspace);
        show();
    }

    VoiceCard* card(int index) const { return page->cards().at(index); }

    // Destroyed before the base fixture's store, on which the page was built.
    std::unique_ptr<VoicesScreen> page;
};

TEST_F(VoicesScreenTest, CardsTellTheLengthAndTheTranscript) {
    struct Case {
        double duration;
        QString transcript;
        bool optimal;
        QString badge;
    };
    // Both ends of the optimal range count: 10.0 and 30.0 are inside, 9.9 and 30.1 outside. A
    // transcript of a single space already counts as one and gives the aligned badge.
    const std::vector<Case> cases{{9.9, {}, false, QStringLiteral("Sample-only")},
                                  {10.0, QStringLiteral(" "), true, QStringLiteral("Transcript aligned")},
                                  {30.0, QStringLiteral("Words"), true, QStringLiteral("Transcript aligned")},
                                  {30.1, {}, false, QStringLiteral("Sample-only")}};
    std::vector<VoiceProfile> voices;
    // The duration serves as the name, which gives each case its own file.
    for (const Case& c : cases) voices.push_back(voiceWithFile(QString::number(c.duration), c.duration, c.transcript));
    openWith(voices);
    ASSERT_EQ(page->cards().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The label exists only on cards of optimal length, so its presence is the check, not its
        // text.
        EXPECT_EQ(card(int(i))->findChild<QLabel*>(QStringLiteral("optimalLength")) != nullptr, cases[i].optimal)
            << cases[i].duration;
        EXPECT_EQ(card(int(i))->findChild<CapsuleBadge*>(QStringLiteral("transcriptBadge"))->text(), cases[i].badge);
    }
    EXPECT_FALSE(page->emptyState()->isVisibleTo(page.get()));
}

TEST_F(VoicesScreenTest, TheAvatarIsTheFirstCharacterInCapitals) {
    // One visible character can take several UTF-16 units: the emoji is a surrogate pair, and the
    // Burmese initial is a consonant with its joined sign. Taking the first QChar would cut both
    // apart.
    for (const auto& [name, initial] : {std::pair(QStringLiteral("élan"), QStringLiteral("É")),
                                        std::pair(QStringLiteral("😀x"), QStringLiteral("😀")),
                                        std::pair(QStringLiteral("မြန်မာ"), QStringLiteral("မြ")),
                                        std::pair(QString(), QString())}) {
        EXPECT_EQ(VoiceAvatar::initial(name), initial) << name.toStdString();
    }
}

TEST_F(VoicesScreenTest, WithoutVoicesTheInvitationShows) {
    openWith({});
    EXPECT_TRUE(page->cards().empty());
    EXPECT_TRUE(page->emptyState()->isVisible());
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("addMyVoice")), Qt::LeftButton);
    EXPECT_TRUE(store->voiceWizardVisible());
}

TEST_F(VoicesScreenTest, PreviewTogglesSwitchesAndStopsForTheWizardButNotForTheSharedPlayer) {
    const VoiceProfile first = voiceWithFile(QStringLiteral("First"));
    const VoiceProfile second = voiceWithFile(QStringLiteral("Second"));
    openWith({first, second});
    AudioPlayer& preview = page->previewPlayer();
    EXPECT_EQ(card(0)->previewButton()->accessibleName(), QStringLiteral("Preview First"));
    QTest::mouseClick(card(0)->previewButton(), Qt::LeftButton);
    EXPECT_EQ(preview.loadedURL(), library().url(first.reference));
    EXPECT_TRUE(preview.isPlaying());
    EXPECT_EQ(card(0)->previewButton()->property("symbol"), QStringLiteral("pause"));
    // The same button stops a running preview, and a third click starts it again.
    QTest::mouseClick(card(0)->previewButton(), Qt::LeftButton);
    EXPECT_FALSE(preview.isPlaying());
    QTest::mouseClick(card(0)->previewButton(), Qt::LeftButton);
    EXPECT_TRUE(preview.isPlaying());

    // Starting the shared player must not silence the preview.
    store->player().load(library().url(second.reference), true);
    EXPECT_TRUE(preview.isPlaying());
    // Another card takes over the preview player: the first card's symbol returns to play, while
    // the shared player keeps running.
    QTest::mouseClick(card(1)->previewButton(), Qt::LeftButton);
    EXPECT_TRUE(store->player().isPlaying());
    EXPECT_EQ(preview.loadedURL(), library().url(second.reference));
    EXPECT_EQ(card(0)->previewButton()->property("symbol"), QStringLiteral("play"));

    // Opening the wizard stops the preview at once, without the event loop having to run.
    store->setVoiceWizardVisible(true);
    EXPECT_FALSE(preview.isPlaying());
    QTest::mouseClick(card(1)->previewButton(), Qt::LeftButton);
    // Minimizing the window keeps the preview going; hiding the page, as below, stops it.
    page->showMinimized();
    settle();
    EXPECT_TRUE(preview.isPlaying());
    page->hide();
    EXPECT_FALSE(preview.isPlaying());
}

TEST_F(VoicesScreenTest, APreviewThatCannotPlayShowsTheReason) {
    // Two different failures: this reference leads out of the library, while the other one is
    // valid but its file has been deleted.
    VoiceProfile refused = voiceWithFile(QStringLiteral("Refused"));
    refused.reference = QStringLiteral("../outside.wav");
    VoiceProfile gone = voiceWithFile(QStringLiteral("Gone"));
    QFile::remove(library().url(gone.reference));
    openWith({refused, gone});
    QTest::mouseClick(card(0)->previewButton(), Qt::LeftButton);
    ASSERT_TRUE(store->alert());
    EXPECT_FALSE(store->alert()->isEmpty());
    // Copied before the alert is dismissed, so the second failure can be shown to give a different
    // reason.
    const QString refusal = *store->alert();
    store->dismissAlert();
    QTest::mouseClick(card(1)->previewButton(), Qt::LeftButton);
    ASSERT_TRUE(store->alert());
    EXPECT_NE(*store->alert(), refusal);
    EXPECT_FALSE(page->previewPlayer().loadedURL());
}

TEST_F(VoicesScreenTest, UseInStudioAssignsTheVoiceAndSwitchesEvenWithoutAProject) {
    const VoiceProfile voice = voiceWithFile(QStringLiteral("Mira"));
    openWith({voice});
    // Starts from the voices page, so that the switch to the studio page can be seen.
    store->setPage(AppPage::voices);
    QTest::mouseClick(card(0)->useButton(), Qt::LeftButton);
    EXPECT_EQ(store->project()->voiceID, voice.id);
    EXPECT_EQ(store->page(), AppPage::studio);

    // With no project selected there is nothing to assign the voice to. The page still switches,
    // and the projects must stay exactly as they were.
    store->editWorkspace([](Workspace& w) { w.selectedProject.reset(); });
    const std::vector<VoiceProject> before = store->workspace().projects;
    store->setPage(AppPage::voices);
    QTest::mouseClick(card(0)->useButton(), Qt::LeftButton);
    EXPECT_EQ(store->page(), AppPage::studio);
    EXPECT_EQ(store->workspace().projects, before);
}

TEST_F(VoicesScreenTest, ARemovalRefusedForAQueuedJobKeepsTheCard) {
    const VoiceProfile voice = voiceWithFile(QStringLiteral("Busy"));
    openWith({voice});
    // The job ties the voice to a real project and segment, and in its initial state it counts as
    // pending.
    store->editWorkspace([&voice](Workspace& w) {
        VoiceJob job;
        job.projectID = w.projects.front().id;
        job.segmentID = w.projects.front().segments.front().id;
        job.voiceID = voice.id;
        w.jobs.push_back(job);
    });
    settle();
    // The removal is the last entry of the card's menu; the first one reveals the file.
    card(0)->menu()->actions().back()->trigger();
    QMessageBox* box = page->removeConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Move Busy to Trash? Earlier generated takes will be kept."));
    answer(box, QStringLiteral("Move to Trash"));
    // The refusal comes only after the question has been confirmed, and it leaves the card in
    // place and the box closed.
    EXPECT_EQ(store->alert(), QStringLiteral("Finish or cancel this voice’s pending jobs before removing it."));
    EXPECT_EQ(page->cards().size(), 1u);
    EXPECT_EQ(page->removeConfirmation(), nullptr);
}

TEST_F(VoicesScreenTest, ConfirmedRemovalMovesTheReferenceToTheTrash) {
    const VoiceProfile voice = voiceWithFile(QStringLiteral("Leaving"));
    openWith({voice});
    // Revealing goes through the fake desktop services, which record the full path of the
    // reference.
    card(0)->menu()->actions().front()->trigger();
    EXPECT_EQ(fakes.services->revealed, std::vector<QString>{library().url(voice.reference)});
    card(0)->menu()->actions().back()->trigger();
    answer(page->removeConfirmation(), QStringLiteral("Move to Trash"));
    EXPECT_TRUE(store->workspace().voices.empty());
    // Confirming takes the voice out of the workspace and its sample out of the library folder,
    // and the card goes as well.
    EXPECT_FALSE(QFile::exists(library().url(voice.reference)));
    EXPECT_TRUE(page->cards().empty());
}

}  // namespace
