/*
 * Makes exports fail on purpose and follows the store's sentence to the place where the user reads
 * it. With the sheet open, the sentence moves into the error line and the alert is cleared; with
 * the sheet closed, the alert stays for the window. As the alert may be gone before a test can
 * look at it, watchAlerts() records it from the signal.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "export_sheet_fixture.h"

namespace {

class FailurePatternTest : public ExportSheetFixture {
protected:
    // A plain file where a folder is needed: creating anything under it fails, even for root.
    QString plainFile() const {
        const QString file = path(QStringLiteral("plain"));
        QFile(file).open(QIODevice::WriteOnly);
        return file;
    }

    // The last sentence the store put into its alert.
    void watchAlerts() {
        // The signal also comes when the alert is cleared; skipping the empty value lets lastAlert
        // outlive that. With the store as context, the connection ends with it.
        QObject::connect(store.get(), &StudioStore::alertChanged, store.get(), [this] {
            if (store->alert()) lastAlert = store->alert();
        });
    }

    std::optional<QString> lastAlert;
};

TEST_F(FailurePatternTest, AFailedExportMovesTheStoresSentenceIntoTheLineAndKeepsTheInputs) {
    struct Case {
        const char* name;
        bool readOnly;
        const char* range;
        const char* button;
        QString answer;
        QString prefix;
    };
    const QString plain = plainFile();
    // An empty prefix leaves the wording open: the read-only case only asks that the line and the
    // last alert agree.
    const std::vector<Case> cases = {
        {"joined export under a plain file", false, "joined", "export", plain + QStringLiteral("/Narration.mp3"),
         QStringLiteral("Export failed: ")},
        {"bundle into a folder under a plain file", false, "separate", "exportBundle", plain,
         QStringLiteral("Creator Bundle export failed: ")},
        {"bundle on a read-only store after an earlier error", true, "joined", "exportBundle",
         path(QStringLiteral("Bundles")), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lastAlert.reset();
        open(c.readOnly ? project({0}) : project({0, 1, 2}), true, c.readOnly);
        // Connected after open(), so an alert raised while the workspace was loading is not taken
        // for the export's.
        watchAlerts();
        auto* sheet = presentExport();
        ASSERT_NE(sheet, nullptr);
        // One take of three fails the joined check and leaves an error in the line. The bundle
        // that follows has to replace it with its own outcome.
        if (c.readOnly) {
            exportWith("export", std::nullopt);
            ASSERT_TRUE(errorLine()->isVisible());
        }
        chooseRange(c.range);
        chooseFormat(1);
        exportWith(c.button, c.answer);
        ASSERT_TRUE(waitForResult());

        EXPECT_EQ(current(), sheet);
        EXPECT_TRUE(store->exportVisible());
        EXPECT_EQ(store->alert(), std::nullopt);
        EXPECT_EQ(errorLine()->error(), lastAlert);
        EXPECT_EQ(errorLine()->isVisible(), lastAlert.has_value());
        if (!c.prefix.isEmpty()) {
            ASSERT_TRUE(lastAlert.has_value());
            EXPECT_TRUE(lastAlert->startsWith(c.prefix)) << lastAlert->toStdString();
        }
        EXPECT_EQ(sheet->range(), c.range);
        EXPECT_EQ(sheet->format(), "MP3");
        EXPECT_TRUE(button("export")->isEnabled());
    }
}

TEST_F(FailurePatternTest, AnExportEndingAfterItsSheetWasClosedLeavesTheAlertForTheWindow) {
    // Closed from outside as the export starts, or as its failure is being reported, while the sheet still waits
    // for its deletion.
    for (auto signal : {&StudioStore::exportingChanged, &StudioStore::alertChanged}) {
        open(project({0, 1, 2}));
        ASSERT_NE(presentExport(), nullptr);
        QObject::connect(store.get(), signal, store.get(), [this] {
            // Acts only when an export is running or an alert is set, so the same signals at the
            // end of an export or on clearing the alert do nothing.
            if (store->exporting() || store->alert()) store->setExportVisible(false);
        });
        exportWith("export", plainFile() + QStringLiteral("/Narration.wav"));
        // Waits for both, since the sheet can outlast the closing and the export can outlast the
        // sheet.
        ASSERT_TRUE(waitUntil([&] { return !store->exporting() && !current(); }, 30000));
        settle();
        ASSERT_TRUE(store->alert().has_value());
        EXPECT_TRUE(store->alert()->startsWith(QStringLiteral("Export failed: ")));
    }
}

}  // namespace
