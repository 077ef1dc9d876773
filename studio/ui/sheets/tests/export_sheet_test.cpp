/*
 * Follows an export from the sheet's checks through the file panel to the files on disk. Tests
 * load a workspace with open(), bring up the sheet with presentExport(), choose range and format,
 * and click through exportWith(), which queues the panel's answer before the click. Panel requests
 * pile up in views.filePanels->requests, so a count covers the whole test unless the list is
 * cleared. An export goes on after the click has returned; its success is seen when the store
 * lowers exportVisible().
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>

#include "export_sheet_fixture.h"
#include "ui/kit/spinner.h"

namespace {

class ExportSheetTest : public ExportSheetFixture {
protected:
    QLabel* label(const char* name) const { return find<QLabel>(QString::fromLatin1(name)); }
};

TEST_F(ExportSheetTest, TheChecksRunInOrderBeforeAnyPanel) {
    // The caption holds only the counted start of the sentence. An error of nullopt means that the
    // error line stays hidden, and panel tells whether the click gets as far as opening one.
    struct Case {
        const char* name;
        Workspace workspace;
        const char* range;
        const char* button;
        QString caption;
        std::optional<QString> error;
        bool panel;
    };
    // Has a project at this point; the loop takes away the selection once the workspace is open.
    // Its project id marks the cases that need this.
    const Workspace noProject = project({0});
    Workspace selectedWithout = project({0, 1});
    // Segment 2 is the one without a take, so the selected range fails although two of three
    // segments have one.
    selectedWithout.selectedSegment = selectedWithout.projects.front().segments.at(2).id;
    const QString noTake = QStringLiteral("Generate an audio take before exporting.");
    const QString joinAll = QStringLiteral("Generate a take for each segment before joining the project.");
    // Two takes of three stop a joined export but not a separate one. The selected range looks at
    // the selected segment alone, and a bundle is content with a single take. Without a project
    // the click ends silently, with neither an error nor a panel.
    const std::vector<Case> cases = {
        {"no project, export", noProject, "joined", "export", QStringLiteral("0 of 0"), std::nullopt, false},
        {"no project, bundle", noProject, "joined", "exportBundle", QStringLiteral("0 of 0"), std::nullopt, false},
        {"joined, 2 of 3", project({0, 1}), "joined", "export", QStringLiteral("2 of 3"), joinAll, false},
        {"separate, 2 of 3", project({0, 1}), "separate", "export", QStringLiteral("2 of 3"), std::nullopt, true},
        {"selected without a take", selectedWithout, "selected", "export", QStringLiteral("2 of 3"), noTake, false},
        {"bundle without any take", project({}), "joined", "exportBundle", QStringLiteral("0 of 3"), noTake, false},
        {"bundle, 1 of 3", project({2}), "joined", "exportBundle", QStringLiteral("1 of 3"), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the count below that of this case alone, and leaves just the last case's request
        // for the checks after the loop.
        views.filePanels->requests.clear();
        open(c.workspace);
        // Only the first two cases are copies of noProject and share its project id. The
        // comparison relies on every other project() call giving a different one.
        if (c.workspace.selectedProject == noProject.selectedProject) {
            store->editWorkspace([](Workspace& w) { w.selectedProject.reset(); });
        }
        ASSERT_NE(presentExport(), nullptr);
        EXPECT_EQ(label("caption")->text(),
                  c.caption + QStringLiteral(" segments have selected takes. Joined audio uses your project’s pause "
                                             "setting."));
        chooseRange(c.range);
        // Without a path the panel is cancelled, so the sheet stays open even in the cases that
        // reach a panel.
        exportWith(c.button, std::nullopt);
        EXPECT_EQ(errorLine()->error(), c.error);
        EXPECT_EQ(errorLine()->isVisible(), c.error.has_value());
        EXPECT_EQ(views.filePanels->requests.size(), c.panel ? 1u : 0u);
        EXPECT_TRUE(store->exportVisible());
    }
    // The last case opens a panel, so the front request is the bundle's.
    const FilePanelRequest& bundle = views.filePanels->requests.front();
    EXPECT_EQ(bundle.mode, FilePanelRequest::Mode::chooseFolder);
    EXPECT_EQ(bundle.prompt, "Save Creator Bundle");
    EXPECT_EQ(bundle.message, "Choose destination folder for the complete creator bundle.");
}

TEST_F(ExportSheetTest, ThePanelsAskForAFolderOrProposeASafeNameInDownloads) {
    Workspace workspace = project({0, 1, 2});
    // A slash cannot be part of a file name; the panel is to propose "News-Weekly" instead.
    workspace.projects.front().name = QStringLiteral("News/Weekly");
    open(workspace);
    ASSERT_NE(presentExport(), nullptr);
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads");
    // Without a Downloads folder the first panel starts in the home folder. The folder is made
    // again before the second export, and the later panels start there.
    QDir(downloads).removeRecursively();

    exportWith("export", std::nullopt);
    chooseFormat(1);
    QDir().mkpath(downloads);
    exportWith("export", std::nullopt);
    // From here the format stays MP3, as only the range changes.
    chooseRange("selected");
    exportWith("export", std::nullopt);
    chooseRange("separate");
    exportWith("export", std::nullopt);

    const auto& asked = views.filePanels->requests;
    ASSERT_EQ(asked.size(), 4u);
    struct Expected {
        QString file;
        QString filter;
        QString suffix;
        QString directory;
    };
    // In the order of the clicks: joined WAV, joined MP3, selected segment. The first two take the
    // project's name, the third proposes "Part 1". The fourth request asks for a folder, so it is
    // checked on its own below.
    const std::vector<Expected> files = {
        {QStringLiteral("News-Weekly.wav"), QStringLiteral("WAV audio (*.wav)"), QStringLiteral("wav"), QDir::homePath()},
        {QStringLiteral("News-Weekly.mp3"), QStringLiteral("MP3 audio (*.mp3)"), QStringLiteral("mp3"), downloads},
        {QStringLiteral("Part 1.mp3"), QStringLiteral("MP3 audio (*.mp3)"), QStringLiteral("mp3"), downloads}};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].file.toStdString());
        EXPECT_EQ(asked[i].mode, FilePanelRequest::Mode::saveFile);
        EXPECT_EQ(asked[i].selectedFile, files[i].file);
        EXPECT_EQ(asked[i].nameFilters, QStringList{files[i].filter});
        EXPECT_EQ(asked[i].defaultSuffix, files[i].suffix);
        EXPECT_EQ(asked[i].directory, files[i].directory);
        EXPECT_TRUE(asked[i].message.isEmpty());
        EXPECT_TRUE(asked[i].prompt.isEmpty());
    }
    EXPECT_EQ(asked[3].mode, FilePanelRequest::Mode::chooseFolder);
    EXPECT_EQ(asked[3].prompt, "Export here");
    EXPECT_EQ(asked[3].directory, downloads);
    EXPECT_EQ(asked[3].message, "Choose a new folder for the segment files. Existing files will not be overwritten.");
    EXPECT_TRUE(store->exportVisible());
}

TEST_F(ExportSheetTest, ACancelledPanelKeepsTheErrorLine) {
    open(project({0, 1}));
    ASSERT_NE(presentExport(), nullptr);
    // Two takes of three fail the joined check before any panel opens, so the single request
    // counted at the end belongs to the second export.
    exportWith("export", std::nullopt);
    ASSERT_TRUE(errorLine()->error());
    const QString error = *errorLine()->error();
    // The separate range passes the check and opens a panel, which is then cancelled. Neither the
    // new choices nor the cancelled panel may clear the earlier error.
    chooseRange("separate");
    chooseFormat(1);
    exportWith("export", std::nullopt);
    EXPECT_EQ(views.filePanels->requests.size(), 1u);
    EXPECT_EQ(errorLine()->error(), error);
}

TEST_F(ExportSheetTest, AJoinedWavExportClosesTheSheetOnTheExportsPage) {
    open(project({0, 1, 2}));
    ASSERT_NE(presentExport(), nullptr);
    const QString file = path(QStringLiteral("Narration.wav"));
    exportWith("export", file);
    // The store lowers its flag when the export has succeeded; a failed one leaves the sheet open
    // and runs into the time limit.
    ASSERT_TRUE(waitUntil([&] { return !store->exportVisible(); }, 30000));
    settle();
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(store->page(), AppPage::exports);
    EXPECT_TRUE(QFile::exists(file));
    // The subtitles are written next to the audio under the same base name, though only the WAV
    // was asked for. The export list still gets one entry, the audio file.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Narration.srt"))));
    EXPECT_EQ(store->alert(), std::nullopt);
    ASSERT_EQ(store->workspace().exports.size(), 1u);
    EXPECT_EQ(store->workspace().exports.front().path, file);
}

TEST_F(ExportSheetTest, ABundleLocksTheSheetUntilItEnds) {
    open(project({0, 1}));
    ASSERT_NE(presentExport(), nullptr);
    exportWith("exportBundle", path(QStringLiteral("Bundles")));
    // An ASSERT, because the checks that follow only mean something while the bundle is still
    // running after exportWith() has returned.
    ASSERT_FALSE(button("exportBundle")->isEnabled());
    EXPECT_FALSE(button("export")->isEnabled());
    EXPECT_TRUE(current()->findChild<Spinner*>()->isVisible());
    // The bundle is an export of the store's like the others.
    EXPECT_TRUE(store->exporting());
    EXPECT_EQ(button("export")->text(), QStringLiteral("Exporting…"));

    // Escape, the header's close button and a second click must all do nothing now. One request in
    // total shows that the disabled button opened no second panel.
    press(Qt::Key_Escape);
    clickHeaderClose();
    QTest::mouseClick(button("exportBundle"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(store->exportVisible());
    EXPECT_EQ(views.filePanels->requests.size(), 1u);

    // If the bundle fails or takes more than a minute, the store's alert, if there is one, is
    // printed with the failure.
    ASSERT_TRUE(waitUntil([&] { return !store->exportVisible(); }, 60000)) << store->alert().value_or("").toStdString();
    // The bundle gets a folder of its own, "Narration-Bundle", inside the chosen one, and the
    // files in it carry the project's name.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Bundles/Narration-Bundle/Narration.mp3"))));
    EXPECT_EQ(store->page(), AppPage::exports);
}

TEST_F(ExportSheetTest, TheStaleWarningLooksAtEverySelectedTake) {
    Workspace workspace = project({0, 1});
    open(workspace);
    ASSERT_NE(presentExport(), nullptr);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("staleWarning"))->isVisible());

    // Segment 1 keeps the take made for its old text, which makes that take stale. The warning
    // then shows in all three ranges and does not depend on the choice.
    workspace.projects.front().segments.at(1).text = QStringLiteral("A changed line.");
    open(workspace);
    ASSERT_NE(presentExport(), nullptr);
    for (const char* range : {"joined", "separate", "selected"}) {
        chooseRange(range);
        EXPECT_TRUE(find<QWidget>(QStringLiteral("staleWarning"))->isVisible()) << range;
    }
}

TEST_F(ExportSheetTest, TheBundleBoxSpeaksBurmeseOnlyInBurmese) {
    open(project({0}));
    // Thai stands for a language other than Burmese and gets the English texts. In Burmese the
    // title is still English; only the description and the button are translated.
    for (const auto& [language, title, description, buttonText] :
         {std::tuple(QStringLiteral("my"), QStringLiteral("One-Click Creator Bundle (All-in-One)"),
                     QStringLiteral("MP3 အသံဖိုင်၊ Subtitles (.srt/.vtt)၊ 1080p Audiogram ဗီဒီယို အားလုံးကို Folder "
                                    "တစ်ခုတည်းဖြင့် ထုတ်ယူမည်။"),
                     QStringLiteral("Bundle ထုတ်ယူမည်…")),
          std::tuple(QStringLiteral("th"), QStringLiteral("Complete Content Creator Bundle"),
                     QStringLiteral("Export MP3 audio, Subtitles (.srt/.vtt), 1080p Audiogram video in one click."),
                     QStringLiteral("Export Bundle…"))}) {
        store->setLanguage(language);
        ASSERT_NE(presentExport(), nullptr);
        EXPECT_EQ(label("bundleTitle")->text(), title);
        EXPECT_EQ(label("bundleDescription")->text(), description);
        EXPECT_EQ(button("exportBundle")->text(), buttonText);
        // Closes the sheet so that the next pass presents it anew in the next language.
        store->setExportVisible(false);
        settle();
    }
}

TEST_F(ExportSheetTest, ReopeningStartsFromJoinedWavWithoutAnError) {
    open(project({0, 1}));
    ASSERT_NE(presentExport(), nullptr);
    // Leaves an error, as one take is missing. Together with the changed range and format this
    // makes three things that must not survive the closing.
    exportWith("export", std::nullopt);
    chooseRange("separate");
    chooseFormat(1);
    clickHeaderClose();
    settle();
    ASSERT_FALSE(store->exportVisible());

    auto* sheet = presentExport();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->range(), "joined");
    EXPECT_EQ(sheet->format(), "WAV");
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("joined"))->isChecked());
    EXPECT_FALSE(errorLine()->isVisible());
}

}  // namespace
