/*
 * Builds a library of real tone files and a folder for exports, and records what an export did.
 * Tests make a workspace with story(), start a store on it, export into out() and then compare the
 * folder's entries and bytes, or the recorded exporting flag.
 */
#include "export_fixture.h"

#include <QDir>
#include <QFile>

#include "tone_file.h"

// A file that cannot be opened gives the same empty result as an empty file, so a test that must
// tell them apart has to check for existence too.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

std::shared_ptr<std::vector<bool>> watchExporting(StudioStore& store) {
    // The caller and the connection share the list, so it stays valid whichever of them goes
    // first.
    auto changes = std::make_shared<std::vector<bool>>();
    QObject::connect(&store, &StudioStore::exportingChanged,
                     [&store, changes] { changes->push_back(store.exporting()); });
    return changes;
}

ExportFixture::ExportFixture() { emptyOut(); }

AudioTake ExportFixture::toneTake(double seconds, const QString& text) const {
    AudioTake take{.created = *fakes.now, .duration = seconds, .text = text};
    take.path = QStringLiteral("Jobs/%1/take.wav").arg(take.id.toString(QUuid::WithoutBraces).toUpper());
    writeTone(library().url(take.path), seconds);
    return take;
}

// At least one segment is needed, since the first becomes the selected one. A segment without a
// length gets neither a take nor a selection.
Workspace ExportFixture::story(const std::vector<std::pair<QString, std::optional<double>>>& segments) const {
    VoiceProject project{.name = QStringLiteral("Story"), .modified = earlier(), .pause = 0.25, .segments = {}};
    for (const auto& [name, seconds] : segments) {
        Segment segment{.name = name, .text = name + QStringLiteral(" text.")};
        if (seconds) {
            segment.takes = {toneTake(*seconds, segment.text)};
            segment.selectedTakeID = segment.takes.front().id;
        }
        project.segments.push_back(segment);
    }
    Workspace w;
    w.selectedProject = project.id;
    w.selectedSegment = project.segments.front().id;
    w.projects = {project};
    return w;
}

QString ExportFixture::out(const QString& name) const {
    return path(QStringLiteral("Out")) + (name.isEmpty() ? QString() : u'/' + name);
}

void ExportFixture::emptyOut() const {
    // Removing takes the folder itself away, so it is made again.
    QDir(out()).removeRecursively();
    QDir().mkpath(out());
}
