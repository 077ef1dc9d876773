/*
 * Renders the wizard's stages to images and checks their sizes, once through the sheet host by
 * clicking from stage to stage and once as a bare widget. The image names are built from the
 * stage, the language suffix and the colour scheme, so each combination needs its own.
 */
#include <gtest/gtest.h>

#include "ui/kit/snapshot.h"
#include "ui/kit/theme.h"
#include "wizard_fixture.h"

namespace {

class WizardSnapshotTest : public WizardFixture {
protected:
    // renderStages() ends on the dark scheme, which would otherwise carry over into the next test.
    ~WizardSnapshotTest() override { Theme::apply(ColorScheme::light); }

    // Each stage at the sheet's width and the height of its content, light and dark.
    void renderStages(const QString& suffix) {
        open();
        const QString reference = recording(QStringLiteral("Interview with the lighthouse keeper, take 3.wav"), 12);
        // The order counts: each pass goes on from the stage the pass before left open.
        for (const QString& stage : {QStringLiteral("stage0"), QStringLiteral("stage1"), QStringLiteral("stage2")}) {
            if (stage == QLatin1String("stage1")) {
                click(wizard()->continueButton());
                importReference(reference);
            }
            if (stage == QLatin1String("stage2")) click(wizard()->continueButton());
            for (const auto& [scheme, dark] : {std::pair(ColorScheme::light, ""), std::pair(ColorScheme::dark, "-dark")}) {
                Theme::apply(scheme);
                // Read anew for each image, because the height follows the stage shown.
                const QSize size = wizard()->size();
                EXPECT_EQ(size.width(), 620);
                const QImage image = snapshot(*wizard(), size, "sheet-wizard-" + stage + suffix + QLatin1String(dark));
                EXPECT_EQ(image.size(), size);
            }
        }
    }
};

TEST_F(WizardSnapshotTest, TheThreeStages) {
    start();
    renderStages({});
}

TEST_F(WizardSnapshotTest, TheThreeStagesInBurmese) {
    start(QStringLiteral("my"));
    renderStages(QStringLiteral("-burmese"));
}

// The preview mode draws the wizard on its own, with no window and no sheet host.
TEST_F(WizardSnapshotTest, TheWizardRendersStandaloneAtItsFirstTwoStages) {
    start();
    for (int stage : {0, 1}) {
        // The stage is set at construction, without clicks or a source. With no parent the wizard
        // has no window to fit, so no height limit is applied.
        VoiceWizard wizard(*store, views.platform(), stage, nullptr);
        const QImage image = snapshot(wizard, wizard.size());
        EXPECT_EQ(image.width(), 620);
        EXPECT_GT(image.height(), 300);
    }
}

}  // namespace
