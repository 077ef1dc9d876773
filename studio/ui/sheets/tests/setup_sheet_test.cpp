/*
 * Checks the first-run sheet: how its status box follows the engine, which ways out complete
 * onboarding, and where its distribution notice comes from. openFresh() starts most tests with
 * onboarding unfinished and the engine check running, and EngineSeam then moves the engine through
 * its states. Completion is read back from the stored workspace, so a flag changed merely in
 * memory would not pass.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "sheet_host_fixture.h"
#include "store/engine_seam.h"
#include "ui/kit/theme_color.h"
#include "ui/kit/spinner.h"
#include "ui/sheets/setup_sheet.h"

namespace {

class SetupSheetTest : public SheetHostFixture {
protected:
    // Returns void because the ASSERT macros need it. A failure in here ends this helper but not
    // the test that called it.
    void openFresh() {
        Workspace fresh = narration({QStringLiteral("Hello there.")});
        fresh.completedOnboarding = false;
        open(fresh, false);
        EngineSeam::setChecking(*store, true);
        // No flag is set by hand: a workspace with unfinished onboarding must bring the sheet up
        // by itself.
        ASSERT_TRUE(store->setupVisible());
        settle();
        ASSERT_NE(qobject_cast<SetupSheet*>(current()), nullptr);
    }

    QLabel* message() const { return find<QLabel>(QStringLiteral("engineMessage")); }
    QColor messageColor() const { return message()->palette().color(QPalette::WindowText); }
};

TEST_F(SetupSheetTest, TheStatusBoxFollowsTheEngineCheckLive) {
    openFresh();
    const QColor orange = ThemeColor(NamedColor::orange).ink(ColorScheme::light);
    const QColor secondary = ThemeColor(NamedColor::secondary).ink(ColorScheme::light);
    struct Case {
        bool checking;
        bool ready;
        QString message;
        bool spinner;
        QColor color;
    };
    // Orange marks both a running check and a failed one; the spinner tells them apart. The button
    // follows readiness alone, so it is enabled in just the second case.
    for (const Case& c : {Case{true, false, QStringLiteral("Verifying the bundled voice engine and models…"), true, orange},
                          Case{false, true, QStringLiteral("Local engine ready"), false, secondary},
                          Case{false, false, QStringLiteral("The model file “a.gguf” is missing."), false, orange}}) {
        SCOPED_TRACE(c.message.toStdString());
        EngineSeam::setReady(*store, c.ready);
        EngineSeam::setChecking(*store, c.checking);
        EngineSeam::setMessage(*store, c.message);
        // Read without settle(), so the box must update as part of the setter calls.
        EXPECT_EQ(message()->text(), c.message);
        EXPECT_EQ(current()->findChild<Spinner*>()->isVisible(), c.spinner);
        EXPECT_EQ(messageColor(), c.color);
        EXPECT_EQ(find<QPushButton>(QStringLiteral("startCreating"))->isEnabled(), c.ready);
    }
}

TEST_F(SetupSheetTest, TheHeaderCloseCompletesOnboardingOnDiskEvenWhileChecking) {
    openFresh();
    // The start button is disabled in this state, so the header's close is a way on that does not
    // wait for the engine. Unlike Escape, it completes onboarding.
    clickHeaderClose();
    settle();
    EXPECT_FALSE(store->setupVisible());
    EXPECT_EQ(current(), nullptr);
    EXPECT_TRUE(storedWorkspace().completedOnboarding);
}

TEST_F(SetupSheetTest, StartCreatingCompletesOnboardingAndOpeningTheLibraryKeepsTheSheet) {
    openFresh();
    // Comparing the raw bytes shows that opening the library saved nothing, not even an equivalent
    // workspace.
    const QByteArray before = workspaceBytes();
    QTest::mouseClick(find<QPushButton>(QStringLiteral("openLibrary")), Qt::LeftButton);
    settle();
    EXPECT_EQ(fakes.services->openedFiles, std::vector<QString>{libraryRoot()});
    EXPECT_TRUE(store->setupVisible());
    EXPECT_EQ(workspaceBytes(), before);

    EngineSeam::setChecking(*store, false);
    // The start button ignores clicks until the engine is ready.
    EngineSeam::setReady(*store, true);
    QTest::mouseClick(find<QPushButton>(QStringLiteral("startCreating")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(store->setupVisible());
    EXPECT_TRUE(storedWorkspace().completedOnboarding);
}

TEST_F(SetupSheetTest, TheDistributionNoticeIsATextOfInfoJsonOrTheDevelopmentLine) {
    const QString fallback = QStringLiteral("Development build · not an official release");
    const QString info = resources() + QStringLiteral("/Info.json");
    // An absent file and a value that is not text, here the number 12, give the development line.
    // Text is shown as it stands, with its outer spaces untrimmed.
    for (const auto& [json, shown] :
         {std::pair<QByteArray, QString>{{}, fallback},
          {R"({"FennimarDistributionNotice": 12})", fallback},
          {R"({"FennimarDistributionNotice": ""})", QString()},
          {R"({"FennimarDistributionNotice": "  Signed release · 1.2  "})", QStringLiteral("  Signed release · 1.2  ")}}) {
        // Removes what the previous case wrote; for the first case, whose JSON is empty, no file
        // is created at all.
        QFile::remove(info);
        if (!json.isEmpty()) {
            QFile file(info);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(json) == json.size());
        }
        EXPECT_EQ(distributionNotice(resources()), shown) << json.toStdString();
    }
    open(narration({QStringLiteral("Hello there.")}));
    present<SetupSheet>(&StudioStore::setSetupVisible);
    // The last case's file is still in place, so the label must show its text.
    EXPECT_EQ(find<QLabel>(QStringLiteral("distributionNotice"))->text(), "  Signed release · 1.2  ");
}

}  // namespace
