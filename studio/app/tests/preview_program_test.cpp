/*
 * Runs the built program with --render-preview on a prepared library and checks the images, the
 * streams and the exit status. The fixture saves a workspace first, each test then renders into
 * the same previews path, and the library is read back to see that the states shown in the images
 * were not stored. Two tests make the run fail, once through the output path and once through a
 * lock held by the test itself.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLockFile>

#include "program_run.h"
#include "store_fixture.h"

namespace {

// A file name without its .png ending, and the exact pixel size expected of it.
struct Image {
    const char* name;
    QSize size;
};

// The images in their order.
const Image images[] = {
    {"studio-takes-history", {1220, 860}},
    {"history-page", {1220, 820}},
    {"studio-generating", {1220, 920}},
    {"generation-card", {780, 170}},
    {"segment-takes-strip", {780, 390}},
    {"voices-page", {1220, 860}},
    {"voice-wizard-stage0", {640, 580}},
    {"voice-wizard-stage1", {640, 520}},
    {"settings-page", {1220, 860}},
    {"studio-myanmar", {1220, 860}},
    {"settings-myanmar", {1220, 860}},
    {"studio-dark", {1220, 860}},
    {"settings-dark", {1220, 860}},
    {"studio-update-available", {1220, 860}},
    {"update-sheet-dialog", {560, 490}},
    {"update-sheet-downloading", {560, 490}},
    {"update-sheet-ready", {560, 490}},
    {"update-sheet-myanmar", {560, 490}},
    {"studio-update-myanmar", {1220, 860}},
};

// Averages lightness, from 0 to 1, over every fourth pixel in both directions. The divisors round
// up to match the samples taken: a height of 170 is read at 0 to 168, which is 43 rows, and (170 +
// 3) / 4 is 43. An image that did not load has no samples and gives NaN, which fails the
// comparisons below.
double meanLightness(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) sum += QColor(image.pixel(x, y)).lightnessF();
    }
    return sum / ((image.height() + 3) / 4) / ((image.width() + 3) / 4);
}

class PreviewProgramTest : public StoreFixture {
protected:
    // The job is stored as completed and points at the first segment, so a changed status on disk
    // would reveal that a rendered state was saved.
    PreviewProgramTest() {
        Workspace workspace = narrationWorkspace({QStringLiteral("The lighthouse keeper counted ships.")});
        workspace.jobs = {VoiceJob{.projectID = workspace.projects.front().id,
                                   .segmentID = workspace.projects.front().segments.front().id,
                                   .status = JobStatus::completed}};
        writeWorkspace(workspace);
    }

    QString output() const { return path(QStringLiteral("previews")); }
    ProgramRun render(const QString& folder) const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("FENNIMAR_LIBRARY"), libraryRoot());
        return ProgramRun::of({"--render-preview", folder}, environment);
    }
    // A folder that does not exist gives an empty list, so this also works when nothing was
    // rendered.
    QStringList written() const { return QDir(output()).entryList({QStringLiteral("*.png")}, QDir::Files); }
};

TEST_F(PreviewProgramTest, TheNineteenImagesComeInTheirSizesDarkBelowLightAndNothingOfTheirStatesIsSaved) {
    const ProgramRun run = render(output());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringList{QStringLiteral("Rendered previews to ") + output()});
    // Together with the lookups by name below, the equal count rules out extra images.
    EXPECT_EQ(written().size(), std::size(images));
    for (const Image& image : images) {
        // A missing or unreadable file loads as a null image, whose size matches no row.
        EXPECT_EQ(QImage(output() + u'/' + QLatin1String(image.name) + QStringLiteral(".png")).size(), image.size)
            << image.name;
    }
    const auto lightness = [&](const char* name) {
        return meanLightness(QImage(output() + u'/' + QLatin1String(name) + QStringLiteral(".png")));
    };
    // The margin of 0.2 asks for a clearly darker page, not just a small difference in content.
    EXPECT_LT(lightness("studio-dark"), lightness("studio-takes-history") - 0.2);
    EXPECT_LT(lightness("settings-dark"), lightness("settings-page") - 0.2);

    const Workspace stored = storedWorkspace();
    EXPECT_EQ(stored.language, QStringLiteral("en"));
    EXPECT_EQ(stored.appearance, QStringLiteral("System"));
    EXPECT_FALSE(stored.completedOnboarding);
    EXPECT_EQ(stored.jobs.front().status, JobStatus::completed);
    // The quotes are part of the search, so only a complete JSON string matches and not a word
    // that contains these letters.
    EXPECT_FALSE(workspaceBytes().contains("\"my\"")) << "nor Burmese";
    EXPECT_FALSE(workspaceBytes().contains("Dark"));
}

TEST_F(PreviewProgramTest, AnOutputPathThatIsAFileFails) {
    // An empty file takes the place of the output folder, so the folder cannot be created.
    QFile file(output());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const ProgramRun run = render(output());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, QStringLiteral("Preview failed: Could not create the folder %1: Not a directory\n").arg(output()));
}

TEST_F(PreviewProgramTest, ALibraryInUseIsRefusedWithNothingWritten) {
    QLockFile held(libraryRoot() + QStringLiteral("/fennimar.lock"));
    // A timeout of 0 tries once without waiting. The lock stays held until the test ends, so the
    // program meets it at start.
    ASSERT_TRUE(held.tryLock(0));
    const QByteArray workspace = workspaceBytes();
    const ProgramRun run = render(output());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("Preview failed: Another Fennimar Voice is already using the library at %1.\n")
                           .arg(libraryRoot()));
    EXPECT_EQ(workspaceBytes(), workspace);
    EXPECT_TRUE(written().isEmpty());
}

}  // namespace
