/*
 * Checks the update sheet by setting the release and the status on the store's updater and reading
 * back what the sheet shows. An open sheet follows later changes of either, so a test can step
 * through several statuses without building it again. Input goes the other way: clicks and the
 * Return key reach the updater, the store's visibility flag or the workspace on disk, and the
 * tests look there for the result. One test runs a real download, against a loopback server.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "loopback_server.h"
#include "sheet_fixture.h"
#include "ui/kit/symbol_button.h"
#include "ui/sheets/auto_update_toggle.h"
#include "ui/kit/prominent_button.h"
#include "ui/sheets/update_sheet.h"

namespace {

// The size is 3 * 2^30 = 3221225472 bytes, which the sheet writes as "3.00 GB". The qint64 is
// needed before the shift, since the result does not fit a 32-bit int. The address is on the
// loopback interface, so a download started by accident stays on this machine.
AppUpdateInfo release() {
    return AppUpdateInfo{.version = QStringLiteral("1.2.0"),
                         .build = 7,
                         .notes = QStringLiteral("• Faster synthesis"),
                         .dmgUrl = QStringLiteral("http://127.0.0.1:9/a.tar.gz"),
                         .dmgSize = qint64(3) << 30};
}

// The progress is deliberately not the ratio of the bytes, which is 0.5: a sheet that shows 45%
// must have taken it from progress.
UpdateStatus::Downloading halfway() {
    return {.progress = 0.4567, .bytesWritten = 5242880, .totalBytes = 10485760, .speedMBps = 2.46};
}

class UpdateSheetTest : public SheetFixture {
protected:
    // Keeps a store that the test has already started with its own workspace, and starts a plain
    // one otherwise. Called again, it builds the new sheet before the old one is destroyed, so for
    // a moment both listen to the same store.
    void open(const std::optional<AppUpdateInfo>& info, UpdateStatus status) {
        if (!store) start();
        store->updater().setUpdateInfo(info);
        store->updater().setStatus(std::move(status));
        store->setUpdateVisible(true);
        sheet = std::make_unique<UpdateSheet>(*store, window.get());
        show(*sheet);
    }
    // The footer's buttons as shown, leading to trailing, with the one Return presses marked "*".
    QStringList buttons() const {
        QStringList shown;
        // The casts give the braced list a single element type, without which the loop would not
        // compile.
        for (QPushButton* button : {sheet->remindButton(), static_cast<QPushButton*>(sheet->downloadButton()),
                                    sheet->archiveButton(), static_cast<QPushButton*>(sheet->installButton())}) {
            if (!button->isVisible()) continue;
            EXPECT_TRUE(button->isEnabled());
            // Qt reads a single ampersand in a button's text as a shortcut mark, so a literal one
            // is stored doubled and is undoubled here for comparison.
            shown.append(QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
            if (button->isDefault()) shown.back() += u'*';
        }
        return shown;
    }
    // isVisible() also needs every ancestor to be visible, so this gives "none" for a sheet that
    // has not been shown.
    QString panel() const {
        if (sheet->downloadPanel()->isVisible()) return "download";
        if (sheet->readyPanel()->isVisible()) return "ready";
        if (sheet->errorPanel()->isVisible()) return "error";
        return "none";
    }

    // As a member of the derived class it is destroyed before the fixture's own store and window,
    // which it refers to.
    std::unique_ptr<UpdateSheet> sheet;
};

TEST_F(UpdateSheetTest, EachStatusShowsItsPanelAndButtons) {
    const AppUpdateInfo info = release();
    // Statuses without a panel of their own, Installing among them, share the footer of an
    // available update.
    const struct {
        const char* name;
        UpdateStatus status;
        QString panel;
        QStringList buttons;
    } cases[] = {
        {"available", {UpdateStatus::UpdateAvailable{info}}, "none", {"Remind Me Later", "Download & Update*"}},
        {"downloading", {halfway()}, "download", {"Remind Me Later"}},
        {"downloaded", {UpdateStatus::Downloaded{"/tmp/a.tar.gz", info}}, "ready",
         {"Show Archive", "Restart & Install Now*"}},
        {"failed", {UpdateStatus::Failed{"The download failed."}}, "error", {"Remind Me Later", "Download & Update*"}},
        {"idle", {UpdateStatus::Idle{}}, "none", {"Remind Me Later", "Download & Update*"}},
        {"checking", {UpdateStatus::Checking{}}, "none", {"Remind Me Later", "Download & Update*"}},
        {"up to date", {UpdateStatus::UpToDate{}}, "none", {"Remind Me Later", "Download & Update*"}},
        {"installing", {UpdateStatus::Installing{}}, "none", {"Remind Me Later", "Download & Update*"}},
    };
    start();
    open(info, UpdateStatus{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->updater().setStatus(c.status);
        EXPECT_EQ(panel(), c.panel);
        EXPECT_EQ(buttons(), c.buttons);
    }
    EXPECT_EQ(sheet->currentVersion()->text(), "v1.1.0 (3)");
    EXPECT_EQ(sheet->newVersion()->text(), "v1.2.0 (7)");
    EXPECT_EQ(sheet->size()->text(), "Size: 3.00 GB");

    // Return in downloaded starts the installation, which refuses this tree in place.
    store->updater().setStatus({UpdateStatus::Downloaded{path("a.tar.gz"), info}});
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([this] { return store->updater().status().is<UpdateStatus::Failed>(); }));
    EXPECT_EQ(panel(), "error");
}

TEST_F(UpdateSheetTest, TheDownloadPanelShowsItsFiguresAndTheFailureItsSentenceVerbatim) {
    open(release(), {halfway()});
    // Percent and bar cut off while the speed rounds: 0.4567 gives 45% and 456 thousandths, but
    // 2.46 gives 2.5.
    EXPECT_EQ(sheet->percent()->text(), "45%");
    EXPECT_EQ(sheet->amount()->text(), "5.0 MB / 10.0 MB");
    EXPECT_EQ(sheet->speed()->text(), "2.5 MB/s");
    EXPECT_EQ(sheet->progressBar()->value(), 456);

    UpdateStatus::Downloading open = halfway();
    // A total of -1 stands for an unknown length: the amount then shows only the bytes written,
    // with no second figure.
    open.totalBytes = -1;
    open.progress = 0;
    store->updater().setStatus({open});
    EXPECT_EQ(sheet->amount()->text(), "5.0 MB");
    EXPECT_EQ(sheet->percent()->text(), "0%");

    const QString markup = "Server returned <b>HTTP</b> 500 <img src=\"http://127.0.0.1:9/x.png\">";
    store->updater().setStatus({UpdateStatus::Failed{markup}});
    EXPECT_EQ(sheet->errorText()->text(), markup);
    // A QLabel left on its default format would detect the tags, show bold text and try to load
    // the image; plain text keeps the server's words as they came.
    EXPECT_EQ(sheet->errorText()->textFormat(), Qt::PlainText);
}

TEST_F(UpdateSheetTest, TheNotesFollowTheLanguageAndAreShownAsPlainText) {
    const auto with = [](std::optional<QString> notes, std::optional<QString> burmese) {
        AppUpdateInfo info = release();
        info.notes = std::move(notes);
        info.notesBurmese = std::move(burmese);
        return std::optional(info);
    };
    const QString fixed = "• Performance improvements and bug fixes.";
    const QString markup = "<b>x</b><img src=\"http://127.0.0.1:9/x.png\">";
    // Absent and empty notes differ: absent ones give the fixed sentence, while empty English
    // notes stay empty. Empty Burmese notes fall back to English, and Burmese notes are not used
    // for an English interface.
    const struct {
        const char* name;
        QString language;
        std::optional<AppUpdateInfo> info;
        QString shown;
    } cases[] = {
        {"my with both", "my", with("English", "မြန်မာ"), "မြန်မာ"},
        {"my with empty Burmese", "my", with("English", ""), "English"},
        {"en with both", "en", with("English", "မြန်မာ"), "English"},
        {"absent", "en", with(std::nullopt, std::nullopt), fixed},
        {"empty", "en", with("", "မြန်မာ"), ""},
        {"no release", "en", std::nullopt, fixed},
        {"markup", "en", with(markup, std::nullopt), markup},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->setLanguage(c.language);
        open(c.info, {UpdateStatus::Idle{}});
        EXPECT_EQ(sheet->notes()->toPlainText(), c.shown);
    }

    open(std::nullopt, {UpdateStatus::Idle{}});
    EXPECT_EQ(sheet->newVersion()->text(), "v (0)");
    EXPECT_FALSE(sheet->size()->isVisible());
    AppUpdateInfo unsized = release();
    // A release without a size still shows the row, with 2.9 GB as its text, whereas having no
    // release at all hides it.
    unsized.dmgSize = std::nullopt;
    store->updater().setUpdateInfo(unsized);
    EXPECT_TRUE(sheet->size()->isVisible());
    EXPECT_EQ(sheet->size()->text(), "Size: 2.9 GB");
}

TEST_F(UpdateSheetTest, TheToggleWritesFalseToDiskAtOnce) {
    Workspace never;
    // An unset choice counts as on, so the box starts checked and one click has to store an
    // explicit false.
    never.autoCheckUpdates = std::nullopt;
    start(never);
    open(release(), {UpdateStatus::UpdateAvailable{release()}});
    ASSERT_TRUE(sheet->toggle()->box()->isChecked());
    QTest::mouseClick(sheet->toggle()->box(), Qt::LeftButton);
    // Read without waiting, so the write must be finished when the click returns. An optional that
    // is still unset does not equal false and would fail here.
    EXPECT_EQ(storedWorkspace().autoCheckUpdates, false);
}

TEST_F(UpdateSheetTest, ReturnStartsTheDownloadAndRemindMeLaterCancelsItAndCloses) {
    LoopbackServer server;
    // The held reply keeps the download running while the test examines the sheet, until release()
    // at the end.
    server.serve("/archive", {.body = QByteArray(4096, 'x'), .pieces = 2, .hold = true});
    AppUpdateInfo info = release();
    info.dmgUrl = server.url("/archive").toString();
    open(info, {UpdateStatus::UpdateAvailable{info}});

    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(store->updater().isDownloading());
    ASSERT_TRUE(waitUntil([&] { return !server.requests.empty(); }));
    EXPECT_EQ(server.requests.front().path, "/archive");
    EXPECT_EQ(panel(), "download");
    // No star: while downloading there is no default button for Return to press.
    EXPECT_EQ(buttons(), QStringList{"Remind Me Later"});

    // In a download Return presses nothing.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(store->updater().isDownloading());
    EXPECT_TRUE(store->updateVisible());

    QTest::mouseClick(sheet->remindButton(), Qt::LeftButton);
    // Cancelling goes back to UpdateAvailable rather than Failed, so the same release can be
    // offered again.
    EXPECT_TRUE(store->updater().status().is<UpdateStatus::UpdateAvailable>());
    EXPECT_FALSE(store->updateVisible());
    server.release();
}

// Closing only clears the visibility flag, unlike Remind Me Later, which also cancels. The status
// is set by hand here, so no transfer is needed to see that it stays untouched.
TEST_F(UpdateSheetTest, TheCloseButtonLeavesARunningDownloadAlone) {
    open(release(), {halfway()});
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(store->updateVisible());
    EXPECT_TRUE(store->updater().status().is<UpdateStatus::Downloading>());
}

}  // namespace
