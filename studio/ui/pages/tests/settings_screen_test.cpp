/*
 * Checks the settings page in both directions: how stored values appear in its badges, sliders,
 * pickers and chips, and what its controls change in the store. A test opens a workspace, finds
 * controls by object name and operates them, then reads the live workspace, the workspace file or
 * the recordings of the fake services. These differ in timing: the store changes at once, labels
 * follow once the event loop has settled, and slider changes reach the file after a delay.
 * Resources such as Info.json and the licenses folder are created by the tests that need them.
 */
#include "ui/pages/settings_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "ui/kit/capsule_badge.h"
#include "ui/kit/menu_picker.h"
#include "ui/kit/page_heading.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/stepped_slider.h"
#include "ui/pages/performance_preset_card.h"
#include "ui/pages/update_check_button.h"
#include "ui/sheets/auto_update_toggle.h"
#include "ui_fakes.h"
#include "ui_fixture.h"

namespace {

class SettingsScreenTest : public UiFixture {
protected:
    // Takes the page down first, while the store and views it was built on still exist. The order
    // of the members below has the same effect and should be kept.
    ~SettingsScreenTest() override { page.reset(); }

    static Workspace settled() {
        Workspace workspace = narrationWorkspace({QStringLiteral("One.")});
        workspace.completedOnboarding = true;
        return workspace;
    }

    void open(const Workspace& workspace = settled()) {
        // The store is made from what is on disk, so the workspace has to be written before
        // makeStore.
        writeWorkspace(workspace);
        store = makeStore();
        page = std::make_unique<SettingsScreen>(*store, views.platform());
        page->resize(900, 700);
        page->show();
        settle();
    }


    // Gives null both when no child has the name and when several do, so a duplicated object name
    // fails a test instead of picking one at random.
    template <typename T = QWidget>
    T* find(const char* name) const {
        const QList<T*> found = page->findChildren<T*>(QString::fromLatin1(name));
        return found.size() == 1 ? found.front() : nullptr;
    }
    // The same call serves badges and plain labels: a badge is tried first, then a label. One of
    // them must exist under the name, because the label is used unchecked.
    QString text(const char* name) const {
        if (auto* badge = find<CapsuleBadge>(name)) return badge->text();
        return find<QLabel>(name)->text();
    }
    // Gives the first selected card, or null when no preset is selected.
    PerformancePresetCard* selectedCard() const {
        for (PerformancePresetCard* card : page->findChildren<PerformancePresetCard*>()) {
            if (card->selected()) return card;
        }
        return nullptr;
    }
    // The click is delivered before this returns, so the store can be checked right away; texts on
    // the page need a settle first.
    void click(const char* name) const { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }

    FakeViews views;
    std::unique_ptr<StudioStore> store;
    std::unique_ptr<SettingsScreen> page;
};

TEST_F(SettingsScreenTest, AFreshWorkspaceShowsTheDefaults) {
    open();
    EXPECT_EQ(selectedCard()->objectName(), "presetBalanced");
    EXPECT_EQ(text("presetLabel"), "Balanced");
    // The first number is the stored thread count and the second the number of cores the fake
    // system reports.
    EXPECT_EQ(text("cpuBadge"), "4 / 8 Cores");
    EXPECT_EQ(text("gpuBadge"), "Full GPU (32)");
    EXPECT_EQ(find<MenuPicker>("memoryPicker")->text(), "Standard (16GB)");
    EXPECT_EQ(text("coresChip"), "8 Cores");
    EXPECT_EQ(text("memoryChip"), "16 GB RAM");
    EXPECT_EQ(text("engineChip"), "Checking");
    // Index 2 is the System segment; the order is Light, Dark, System.
    EXPECT_EQ(find<SegmentedControl>("appearance")->selectedIndex(), 2);
    EXPECT_EQ(text("languageChip"), QString::fromUtf8("🇬🇧 English"));
    EXPECT_EQ(text("historyCount"), "0 take(s) across 1 project(s).");
    EXPECT_TRUE(page->findChild<AutoUpdateToggle*>()->box()->isChecked());
}

// Values no control can show exactly stay as stored: opening the page and refreshing it write nothing.
TEST_F(SettingsScreenTest, ShowingStoredValuesWritesNothing) {
    // Here 12 threads exceed the 8 cores, 5 layers fall between two slider steps, the memory
    // profile is unknown and the appearance tag has the wrong case.
    Workspace odd = settled();
    odd.cpuThreads = 12;
    odd.gpuLayers = 5;
    odd.memoryProfile = QStringLiteral("Enormous");
    odd.performancePreset = QStringLiteral("Eco");
    odd.appearance = QStringLiteral("dark");
    open(odd);
    const QByteArray before = workspaceBytes();
    store->showNotice(QStringLiteral("refresh"));
    settle();
    // Gives a delayed save time to reach the file; comparing at once would miss one.
    runEventLoop(700);
    EXPECT_EQ(workspaceBytes(), before);
    EXPECT_FALSE(store->saving());
    // The badges tell the stored value while the sliders show the nearest they can: 12 threads put
    // the slider at 8, and 5 layers put it at 4.
    EXPECT_EQ(text("cpuBadge"), "12 / 8 Cores");
    EXPECT_EQ(find<SteppedSlider>("cpuSlider")->currentValue(), 8);
    EXPECT_EQ(text("gpuBadge"), "5/32 Layers");
    EXPECT_EQ(find<SteppedSlider>("gpuSlider")->currentValue(), 4);
    EXPECT_EQ(find<MenuPicker>("memoryPicker")->text(), "Standard (16GB)");
    // No segment is selected for a tag that is not recognised, whereas the unknown memory profile
    // above is shown as Standard.
    EXPECT_EQ(find<SegmentedControl>("appearance")->selectedIndex(), -1);
    EXPECT_EQ(selectedCard()->objectName(), "presetEco");
}

TEST_F(SettingsScreenTest, MovingASliderStoresCustomAfterTheWait) {
    open();
    auto* cpu = find<SteppedSlider>("cpuSlider");
    // Key events need the focus on the slider, here and for the GPU slider below.
    cpu->setFocus();
    QTest::keyClick(cpu, Qt::Key_Right);
    EXPECT_TRUE(store->saving());
    // The store already has the change, but the badge follows only once the event loop has run.
    EXPECT_EQ(text("cpuBadge"), "4 / 8 Cores");
    settle();
    EXPECT_EQ(text("cpuBadge"), "5 / 8 Cores");
    EXPECT_EQ(selectedCard()->objectName(), "presetCustom");
    // The file still lacks a preset at this point, which shows that the write is held back. The
    // wait below polls until it arrives.
    EXPECT_EQ(storedWorkspace().performancePreset, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return storedWorkspace().performancePreset == "Custom"; }));
    EXPECT_EQ(storedWorkspace().cpuThreads, 5);

    auto* gpu = find<SteppedSlider>("gpuSlider");
    gpu->setFocus();
    // Home goes to 0 layers, which also switches to CPU only. One step right then gives 4 layers
    // and clears the CPU flag again.
    QTest::keyClick(gpu, Qt::Key_Home);
    settle();
    EXPECT_TRUE(store->workspace().useCPU);
    EXPECT_EQ(store->workspace().gpuLayers, 0);
    EXPECT_EQ(text("gpuBadge"), "CPU Only");
    QTest::keyClick(gpu, Qt::Key_Right);
    EXPECT_FALSE(store->workspace().useCPU);
    EXPECT_EQ(store->workspace().gpuLayers, 4);
}

TEST_F(SettingsScreenTest, PresetsAndTheMemoryPickerStoreThroughTheStore) {
    // The number of cores has to be set before the page is built, because the slider's range
    // depends on it.
    fakes.system->cores = 2;
    open();
    EXPECT_EQ(find<SteppedSlider>("cpuSlider")->maximum(), 1);
    click("presetTurbo");
    settle();
    // Turbo stores 4 threads even on two cores, so the badge reads "4 / 2 Cores". Unlike a slider
    // move, the preset is in the file after a plain settle.
    EXPECT_EQ(storedWorkspace().cpuThreads, 4);
    EXPECT_EQ(storedWorkspace().performancePreset, "Turbo");
    EXPECT_EQ(text("cpuBadge"), "4 / 2 Cores");
    EXPECT_EQ(text("presetLabel"), "Turbo");

    // The first entry is Conservation. Changing the memory profile by hand also turns the Turbo
    // preset into Custom.
    find<MenuPicker>("memoryPicker")->itemMenu()->actions().at(0)->trigger();
    settle();
    EXPECT_EQ(store->workspace().memoryProfile, "Conservation");
    EXPECT_EQ(store->workspace().performancePreset, "Custom");

    // The Custom card changes nothing else.
    const Workspace before = store->workspace();
    // The preset is already Custom from the memory change, so the whole workspace must compare
    // equal after the click.
    click("presetCustom");
    EXPECT_EQ(store->workspace(), before);
}

TEST_F(SettingsScreenTest, AppearanceSegmentsMatchTheStoredTagExactly) {
    // The comparison is case-sensitive: "Dark" selects segment 1, while "dark" selects none and
    // gives -1.
    for (const auto& [stored, index] : {std::pair("Light", 0), std::pair("Dark", 1), std::pair("System", 2),
                                        std::pair("dark", -1), std::pair("", -1)}) {
        Workspace workspace = settled();
        workspace.appearance = QString::fromLatin1(stored);
        open(workspace);
        EXPECT_EQ(find<SegmentedControl>("appearance")->selectedIndex(), index) << stored;
    }
    // This acts on the page opened by the last round of the loop.
    QTest::mouseClick(find<SegmentedControl>("appearance")->segment(1), Qt::LeftButton);
    EXPECT_EQ(store->workspace().appearance, "Dark");
    EXPECT_TRUE(waitUntil([&] { return storedWorkspace().appearance == "Dark"; }));
}

TEST_F(SettingsScreenTest, WorkspaceRowsActOnTheStore) {
    Workspace unknown = settled();
    unknown.language = QStringLiteral("xx");
    open(unknown);
    // A language code the app does not know is shown as English.
    EXPECT_EQ(text("languageChip"), QString::fromUtf8("🇬🇧 English"));
    click("moreLanguages");
    EXPECT_TRUE(store->languagePickerVisible());
    click("showSetup");
    EXPECT_TRUE(store->setupVisible());
    click("openFolder");
    // The fake desktop services record the path instead of opening a file manager.
    EXPECT_EQ(fakes.services->openedFiles, std::vector<QString>{libraryRoot()});
    click("fullHistory");
    EXPECT_EQ(store->page(), AppPage::history);
    // Changes the store behind the page's back to show that the count follows; without projects it
    // reads zero for both.
    store->editWorkspace([](Workspace& w) { w.projects.clear(); });
    settle();
    EXPECT_EQ(text("historyCount"), "0 take(s) across 0 project(s).");
}

TEST_F(SettingsScreenTest, DiagnosticsAreSavedWhereThePanelSays) {
    open();
    // The answers are used up in order: the first panel is cancelled and the second returns a
    // path.
    views.filePanels->answers = {std::nullopt, path("report.json")};
    click("exportDiagnostics");
    settle();
    ASSERT_EQ(views.filePanels->requests.size(), 1u);
    // A reference into the recorded requests, so it is read only before the second click adds
    // another one.
    const FilePanelRequest& request = views.filePanels->requests.front();
    EXPECT_EQ(request.mode, FilePanelRequest::Mode::saveFile);
    EXPECT_EQ(request.selectedFile, "Fennimar-Voice-Diagnostics.json");
    EXPECT_EQ(request.defaultSuffix, "json");
    EXPECT_EQ(request.nameFilters, QStringList{"JSON (*.json)"});
    // There is no Desktop folder yet, so the panel starts in the home folder. Once the folder is
    // created below, the next panel starts there.
    EXPECT_EQ(request.directory, QDir::homePath());
    // A cancelled panel leaves neither a notice nor a JSON file behind.
    EXPECT_EQ(store->notice(), std::nullopt);
    EXPECT_TRUE(QDir(path({})).entryList({QStringLiteral("*.json")}).isEmpty());

    QDir().mkpath(QDir::homePath() + QStringLiteral("/Desktop"));
    click("exportDiagnostics");
    settle();
    EXPECT_EQ(views.filePanels->requests.back().directory, QDir::homePath() + QStringLiteral("/Desktop"));
    EXPECT_TRUE(QFile::exists(path("report.json")));
    EXPECT_EQ(store->notice(), "Diagnostics report saved (no audio or personal scripts included).");
}

TEST_F(SettingsScreenTest, VersionAndNoticeComeFromInfoJson) {
    const QString development = QStringLiteral("Development build. Not an official release for public distribution.");
    struct Case {
        const char* info;
        QString version;
        QString notice;
    };
    // A null info means no Info.json at all. Each value falls back on its own: "x9" is not a
    // number, so the build stays 3, and a notice of 5 is not a string, so the development text is
    // used.
    const std::vector<Case> cases{
        {nullptr, "Fennimar Voice v1.1.0 (3)", development},
        {R"({"CFBundleShortVersionString": "2.4.1", "CFBundleVersion": "57"})", "Fennimar Voice v2.4.1 (57)",
         development},
        {R"({"CFBundleVersion": "x9", "FennimarDistributionNotice": ""})", "Fennimar Voice v1.1.0 (3)", ""},
        {R"({"FennimarDistributionNotice": 5})", "Fennimar Voice v1.1.0 (3)", development},
        {R"({"FennimarDistributionNotice": "Direct download <b>build</b>."})", "Fennimar Voice v1.1.0 (3)",
         "Direct download <b>build</b>."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info ? c.info : "no Info.json");
        // Removes the file of the previous round, so that no case inherits its values.
        QFile::remove(resources() + QStringLiteral("/Info.json"));
        if (c.info) {
            // The file object lives only in this block: its destructor closes and flushes it
            // before open() builds a page that reads it.
            QFile info(resources() + QStringLiteral("/Info.json"));
            ASSERT_TRUE(info.open(QIODevice::WriteOnly));
            info.write(c.info);
        }
        open();
        EXPECT_EQ(text("version"), c.version);
        EXPECT_EQ(text("distributionNotice"), c.notice);
        // Plain text makes the tags in the last case appear as written instead of as bold type.
        EXPECT_EQ(find<QLabel>("distributionNotice")->textFormat(), Qt::PlainText);
    }
}

TEST_F(SettingsScreenTest, LicensesOpenOnlyFromAnInstalledTree) {
    open();
    click("licenses");
    EXPECT_TRUE(fakes.services->openedFiles.empty());
    // The folder appears while the page is already open, so the second click works only because
    // the button looks for it at each click.
    QDir().mkpath(resources() + QStringLiteral("/Licenses"));
    click("licenses");
    EXPECT_EQ(fakes.services->openedFiles, std::vector<QString>{resources() + QStringLiteral("/Licenses")});
}

TEST_F(SettingsScreenTest, TheUpdateButtonStaysEnabledWhileChecking) {
    open();
    auto* button = find<UpdateCheckButton>("checkForUpdates");
    EXPECT_EQ(button->label(), "Check for Updates…");
    store->updater().setStatus({UpdateStatus::Checking{}});
    EXPECT_EQ(button->label(), "Checking for updates…");
    EXPECT_TRUE(button->isEnabled());
    // Only checking changes the label; a download in progress shows the usual text.
    store->updater().setStatus({UpdateStatus::Downloading{}});
    EXPECT_EQ(button->label(), "Check for Updates…");
    // A click during a download must leave that download's status in place.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(store->updater().isDownloading());
}

TEST_F(SettingsScreenTest, ANewLanguageRebuildsThePageAtItsTop) {
    open();
    page->scrollArea()->verticalScrollBar()->setValue(page->scrollArea()->verticalScrollBar()->maximum());
    // Without this the page might fit the window, and a position of 0 afterwards would prove
    // nothing.
    ASSERT_GT(page->scrollArea()->verticalScrollBar()->value(), 0);
    store->setLanguage(QStringLiteral("my"));
    settle();
    EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value(), 0);
    // The label is looked up after the rebuild, since one found earlier may be gone with the old
    // content.
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("title"))->text(),
              store->tr(L10n::Key::settingsTitle));
    // Makes sure the title really differs between the languages; otherwise the check above would
    // pass on a page left in English.
    EXPECT_NE(store->tr(L10n::Key::settingsTitle), "Your computer. Your studio.");
}

// Kept between visits, the page starts each one at its top and shows what changed while it was away.
TEST_F(SettingsScreenTest, EachShowStartsAtTheTopAndShowsWhatChangedMeanwhile) {
    open();
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_GT(bar->value(), 0);
    page->hide();
    // Made while the page is hidden, so the page must take it in by the time it is shown again.
    // Eco stores 2 threads, as the badge tells below.
    store->setPerformancePreset(PerformancePreset::eco);
    settle();
    page->show();
    settle();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(selectedCard()->preset(), PerformancePreset::eco);
    EXPECT_EQ(text("cpuBadge"), "2 / 8 Cores");
}

}  // namespace
