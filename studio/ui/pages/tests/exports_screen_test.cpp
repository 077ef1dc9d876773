/*
 * Drives the exports page with real mouse clicks over files in the test's folder and checks rows,
 * player, clipboard, store and disk. A test makes its files first, then calls open(), which writes
 * a workspace, builds a store on it and shows the page. Rows are then looked up by index and their
 * parts by object name. Since rows can be rebuilt, tests call settle() after a change and fetch
 * the row again rather than keep it.
 */
#include "ui/pages/exports_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include "audio/audio_files.h"
#include "audio/audio_player.h"
#include "ui/kit/capsule_badge.h"
#include "ui/kit/elided_label.h"
#include "ui/pages/export_row.h"
#include "ui/sheets/audiogram_sheet.h"
#include "ui/kit/prominent_button.h"
#include "ui_fixture.h"

namespace {

class ExportsScreenTest : public UiFixture {
protected:
    // The page refers to the store, so it goes first. The member order, with page declared last,
    // keeps to the same rule.
    ~ExportsScreenTest() override { page.reset(); }

    // A file of these bytes in the test's folder.
    QString file(const QString& name, const QByteArray& bytes = "RIFF") const {
        // The file is closed when out leaves scope, so the bytes are on disk by the time the
        // caller uses the path. The default is just the four letters that begin a WAV file, not
        // playable sound.
        QFile out(path(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }

    // The paths are stored as given and need not exist, which lets a test describe a lost file.
    // One subtitle path serves as both SRT and VTT, so the two badges are expected to appear
    // together.
    ExportRecord record(const QString& name, const QString& audio, std::optional<QString> srt = std::nullopt,
                        std::optional<QString> video = std::nullopt) const {
        ExportRecord r;
        r.name = name;
        r.format = QStringLiteral("WAV");
        r.path = audio;
        r.segments = 3;
        r.srtPath = srt;
        r.vttPath = srt;
        r.videoPath = video;
        return r;
    }

    // The workspace must be written before the store is made, because the store gets its exports
    // from there. Files that a row should find must exist by now too.
    void open(std::vector<ExportRecord> exports) {
        Workspace workspace = narrationWorkspace({QStringLiteral("One.")});
        workspace.completedOnboarding = true;
        workspace.exports = std::move(exports);
        writeWorkspace(workspace);
        store = makeStore();
        page = std::make_unique<ExportsScreen>(*store);
        page->resize(1000, 700);
        page->show();
        settle();
    }


    // An index past the last row is a programming error in the test: at() does not check it
    // gracefully.
    ExportRow& row(int index) const { return *page->rows().at(index); }

    // Gives null when the row has no such part. shows() counts that as not shown, whereas the
    // clicks below use the result directly and need the part to exist.
    template <typename T = QWidget>
    static T* part(const ExportRow& row, const char* name) {
        return row.findChild<T*>(QString::fromLatin1(name));
    }

    // Asks about visibility within the row, so the answer does not depend on the page itself being
    // on screen.
    static bool shows(const ExportRow& row, const char* name) {
        const QWidget* widget = part(row, name);
        return widget && widget->isVisibleTo(&row);
    }

    std::unique_ptr<StudioStore> store;
    std::unique_ptr<ExportsScreen> page;
};

// Each case pairs a record with what its row should offer. The label goes into the trace, so a
// failure names the case.
TEST_F(ExportsScreenTest, EachRowShowsTheFilesThatAreThere) {
    struct Case {
        const char* label;
        ExportRecord record;
        bool playable, missing, srtBadges, subtitleButtons, mp4, video, audiogram, reveal;
    };
    QDir().mkpath(path(QStringLiteral("separate")));
    const QString srt = file(QStringLiteral("a.srt"), "1\n");
    // The cases tell the record from the disk. A lost subtitle file keeps its badges but loses the
    // copy and open buttons. The audiogram button needs audio and no video yet, so it is absent in
    // the first case and the third. A folder cannot be played, yet does not count as missing and
    // can be revealed.
    const std::vector<Case> cases{
        {"audio gone, subtitles kept", record("a", path("gone.wav"), srt), false, true, true, true, false, false, false,
         false},
        {"subtitles gone", record("b", file("b.wav"), path("gone.srt")), true, false, true, false, false, false, true,
         true},
        {"video present", record("c", file("c.wav"), std::nullopt, file("c.mp4")), true, false, false, false, true, true,
         false, true},
        {"folder", record("d", path("separate")), false, false, false, false, false, false, false, true},
    };
    std::vector<ExportRecord> records;
    for (const Case& c : cases) records.push_back(c.record);
    open(records);
    // Fatal on failure, because the loop matches rows to cases by index and relies on the rows
    // keeping the stored order.
    ASSERT_EQ(page->rows().size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const ExportRow& r = row(int(i));
        EXPECT_EQ(part<QAbstractButton>(r, "play")->isEnabled(), cases[i].playable);
        EXPECT_EQ(shows(r, "missing"), cases[i].missing);
        EXPECT_EQ(shows(r, "srtBadge"), cases[i].srtBadges);
        EXPECT_EQ(shows(r, "vttBadge"), cases[i].srtBadges);
        EXPECT_EQ(shows(r, "copySubtitles"), cases[i].subtitleButtons);
        EXPECT_EQ(shows(r, "openSubtitles"), cases[i].subtitleButtons);
        EXPECT_EQ(shows(r, "mp4Badge"), cases[i].mp4);
        EXPECT_EQ(shows(r, "video"), cases[i].video);
        EXPECT_EQ(shows(r, "audiogram"), cases[i].audiogram);
        EXPECT_EQ(shows(r, "reveal"), cases[i].reveal);
    }

    // A deleted video gives the Audiogram button back once the page is shown again; the folder is revealed, not
    // opened.
    QFile::remove(*cases[2].record.videoPath);
    page->hide();
    page->show();
    settle();
    EXPECT_FALSE(shows(row(2), "mp4Badge"));
    EXPECT_TRUE(shows(row(2), "audiogram"));
    QTest::mouseClick(part<QAbstractButton>(row(3), "reveal"), Qt::LeftButton);
    EXPECT_EQ(fakes.services->revealed, std::vector<QString>{path("separate")});
}

// The count is not put into words: one segment still reads "1 segment(s)". The bundle's path does
// not exist, which must not change its line, and its 3 comes from record(). Only the start of each
// line is compared, leaving what follows the last dot free.
TEST_F(ExportsScreenTest, TheDetailsLineKeepsCountAndFormatAsStored) {
    ExportRecord single = record(QStringLiteral("<b>Chapter</b>"), file("x.wav"));
    single.segments = 1;
    ExportRecord bundle = record(QStringLiteral("Bundle"), path("bundle"));
    bundle.format = QStringLiteral("BUNDLE");
    open({single, bundle});
    EXPECT_EQ(part<ElidedLabel>(row(0), "name")->text(), "<b>Chapter</b>");
    EXPECT_TRUE(part<QLabel>(row(0), "details")->text().startsWith("WAV · 1 segment(s) · "));
    EXPECT_TRUE(part<QLabel>(row(1), "details")->text().startsWith("BUNDLE · 3 segment(s) · "));
}

TEST_F(ExportsScreenTest, CopySubtitlesPutsTheFileOnTheClipboard) {
    // Accented, dashed and Burmese text shows that the file is read as UTF-8 and not in some local
    // encoding.
    const QByteArray subtitles = "1\n00:00:00,000 --> 00:00:01,500\nCafé — မင်္ဂလာပါ\n";
    open({record("a", file("a.wav"), file("a.srt", subtitles)), record("b", file("b.wav"), file("b.srt", "\xff\xfe"))});
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The unreadable file goes first, while there is no notice yet. Its bytes 0xFF 0xFE can never
    // occur in UTF-8, so the clipboard must keep "before" and nothing may be announced.
    QTest::mouseClick(part<QAbstractButton>(row(1), "copySubtitles"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(store->notice(), std::nullopt);

    QTest::mouseClick(part<QAbstractButton>(row(0), "copySubtitles"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(subtitles));
    EXPECT_EQ(store->notice(), "Subtitles copied to clipboard!");
}

// The record must go from the page and from the workspace on disk, while audio, subtitles and
// video all stay. The empty state is checked before and after, so its appearance is due to the
// removal.
TEST_F(ExportsScreenTest, RemovingARecordKeepsItsFiles) {
    const ExportRecord only = record("a", file("a.wav"), file("a.srt"), file("a.mp4"));
    open({only});
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("emptyState"))->isVisibleTo(page.get()));
    QTest::mouseClick(part<QAbstractButton>(row(0), "remove"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("emptyState"))->isVisibleTo(page.get()));
    EXPECT_TRUE(storedWorkspace().exports.empty());
    for (const QString& kept : {only.path, *only.srtPath, *only.videoPath}) EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
}

TEST_F(ExportsScreenTest, PlayStopsTheSharedPlayerTogglesAndSwitches) {
    const QString first = file("a.wav");
    const QString second = file("b.wav");
    open({record("a", first), record("b", second)});
    // Gives the first press a shared player to stop.
    store->player().load(file("take.wav"), true);
    // Looks the row up on each press and settles afterwards, so the button's name is read after
    // the page has caught up.
    const auto press = [&](int index) {
        QTest::mouseClick(part<QAbstractButton>(row(index), "play"), Qt::LeftButton);
        settle();
    };

    press(0);
    EXPECT_FALSE(store->player().isPlaying());
    EXPECT_TRUE(page->preview().isPlaying());
    EXPECT_EQ(part<QAbstractButton>(row(0), "play")->accessibleName(), "Pause export");
    press(0);
    EXPECT_FALSE(page->preview().isPlaying());
    EXPECT_EQ(part<QAbstractButton>(row(0), "play")->accessibleName(), "Play export");
    // Starts the first export again, so that the next press switches away from one that is playing
    // rather than paused.
    press(0);
    EXPECT_TRUE(page->preview().isPlaying());
    press(1);
    EXPECT_EQ(page->preview().loadedURL(), second);
    EXPECT_TRUE(page->preview().isPlaying());
    // The first row must fall back to "Play export", as one preview player serves the whole page.
    EXPECT_EQ(part<QAbstractButton>(row(0), "play")->accessibleName(), "Play export");

    // The shared player starting and a minimised window leave the page's own alone; the page going away stops it.
    store->player().load(first, true);
    EXPECT_TRUE(page->preview().isPlaying());
    page->showMinimized();
    settle();
    EXPECT_TRUE(page->preview().isPlaying());
    page->hide();
    EXPECT_FALSE(page->preview().isPlaying());
}

// The file goes between the row's building and the press.
TEST_F(ExportsScreenTest, AFileThatCannotBePlayedBecomesTheAlert) {
    const QString audio = file("a.wav");
    // Must come before the removal: a row built without its file has its play button disabled, and
    // the click would do nothing.
    open({record("a", audio)});
    QFile::remove(audio);
    QTest::mouseClick(part<QAbstractButton>(row(0), "play"), Qt::LeftButton);
    EXPECT_EQ(store->alert(), "The audio file could not be read.");
    EXPECT_FALSE(page->preview().isPlaying());
}

TEST_F(ExportsScreenTest, ClosingTheVideoSheetLeavesTheRecordAsItWas) {
    open({record("a", file("a.wav"))});
    QTest::mouseClick(part<QAbstractButton>(row(0), "audiogram"), Qt::LeftButton);
    // The pointer turns null when the sheet is destroyed, so the later check proves that closing
    // deletes the sheet and does not merely hide it.
    QPointer<AudiogramSheet> sheet = page->audiogram();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(sheet);
    EXPECT_EQ(store->workspace().exports.front().videoPath, std::nullopt);
    // The record still has no video, so its button must open a sheet a second time.
    QTest::mouseClick(part<QAbstractButton>(row(0), "audiogram"), Qt::LeftButton);
    EXPECT_TRUE(page->audiogram());
}

// The page goes while the video renders: the sheet goes with it and the store still records the video.
TEST_F(ExportsScreenTest, APageSwitchDuringARenderTakesTheSheetAlong) {
    const QString audio = path("tone.wav");
    // Rendering needs a real audio file; the four bytes that file() writes by default would not
    // do.
    AudioFiles::generateSilence(audio, 1);
    open({record("tone", audio)});
    QTest::mouseClick(part<QAbstractButton>(row(0), "audiogram"), Qt::LeftButton);
    QPointer<AudiogramSheet> sheet = page->audiogram();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->generateButton(), Qt::LeftButton);
    // Without this the page might go before or after the render, and the test would prove nothing.
    ASSERT_TRUE(sheet->isRendering());
    page.reset();
    // Checked with no settle() in between: the sheet must be destroyed together with the page, not
    // at a later turn of the event loop.
    EXPECT_FALSE(sheet);
    // The store outlives the page here, and it is the store that must finish the work and note the
    // path.
    EXPECT_TRUE(waitUntil([&] { return store->workspace().exports.front().videoPath.has_value(); }, 60000));
    EXPECT_TRUE(QFile::exists(*store->workspace().exports.front().videoPath));
}

TEST_F(ExportsScreenTest, OpenLibraryShowsTheExportsFolder) {
    // With no exports at all the button must still work, and it opens the folder itself.
    open({});
    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("openLibrary")), Qt::LeftButton);
    EXPECT_EQ(fakes.services->openedFiles, std::vector<QString>{libraryRoot() + QStringLiteral("/Exports")});
}

}  // namespace
