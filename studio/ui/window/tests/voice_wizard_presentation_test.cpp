/*
 * Raises the wizard's flag in the store, finds the sheet that appears in the studio window, moves
 * it on one stage and closes it with Escape. Closing must lower the flag again, or the next
 * presentation could not start from it.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "ui/kit/sheet_host.h"
#include "ui/sheets/voice_wizard.h"
#include "window_fixture.h"

namespace {

class VoiceWizardPresentationTest : public WindowFixture {};

// Every presentation builds a new wizard at its first stage.
TEST_F(VoiceWizardPresentationTest, TheFlagPresentsANewWizardAtItsFirstStage) {
    open();
    for (int presentation = 0; presentation < 2; ++presentation) {
        store->setVoiceWizardVisible(true);
        settle();
        auto* wizard = qobject_cast<VoiceWizard*>(root().sheets().current());
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->stage(), 0);
        EXPECT_EQ(wizard->width(), VoiceWizard::sheetWidth);
        // Leaves the first stage before closing, so the second round would find stage 1 if the
        // wizard were kept.
        QTest::mouseClick(wizard->continueButton(), Qt::LeftButton);
        EXPECT_EQ(wizard->stage(), 1);
        QTest::keyClick(wizard, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(store->voiceWizardVisible());
        EXPECT_EQ(root().sheets().current(), nullptr);
    }
}

}  // namespace
