#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include "model/dialogue_parser.h"
#include "model/document_importer.h"
#include "model/private_files.h"
#include "model/voice_error.h"
#include "store/failure.h"
#include "store/studio_store.h"
#include "store/workspace_lookup.h"

namespace {

// The whole file as text; a byte that is not UTF-8 fails the read rather than turning into a replacement mark.
QString readUtf8(const QString& path) {
    const QByteArray bytes = PrivateFiles::read(path);
    // Stateless, so that a sequence cut off at the end of the file counts as invalid too.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw VoiceError(
            QStringLiteral("The file is not UTF-8 text. Save it with UTF-8 encoding and import it again."));
    }
    return text;
}

std::vector<QString> scriptItems(const QString& path) {
    const QString text = readUtf8(path);
    std::vector<QString> items = QFileInfo(path).suffix().toLower() == QStringLiteral("srt")
                                     ? DocumentImporter::parseSRT(text)
                                     : DocumentImporter::parseText(text);
    if (items.empty()) throw VoiceError(DocumentImporter::noReadableTextMessage);
    return items;
}

// Refused while a job of the project is queued or running: its take would land in a segment the new script
// replaced, so the work would be lost.
bool mayReplaceScript(StudioStore& store) {
    const VoiceProject* project = store.project();
    if (store.readOnly() || !project) return false;
    if (WorkspaceLookup::hasActiveJob(store.workspace(), project->id)) {
        store.showAlert(
            QStringLiteral("Finish or cancel pending generation jobs for this project before replacing its script."));
        return false;
    }
    return true;
}

// The selected project's segments give way to the new ones, the first selected. Their takes leave the project, so
// the notice says so; the files stay where they are.
void replaceScript(StudioStore& store, std::vector<Segment> segments, const QString& notice) {
    const QUuid projectID = store.project()->id;
    qsizetype dropped = 0;
    for (const Segment& segment : store.project()->segments) dropped += qsizetype(segment.takes.size());
    const QUuid first = segments.front().id;
    store.editWorkspace([&](Workspace& w) {
        w.projects[*WorkspaceLookup::indexOf(w.projects, projectID)].segments = std::move(segments);
        w.selectedSegment = first;
    });
    store.save(true);
    if (dropped == 0) {
        store.showNotice(notice);
        return;
    }
    store.showNotice(
        notice + QStringLiteral(" %1 earlier take(s) left the project; their files stay in the library.").arg(dropped));
}

}  // namespace

void StudioStore::importDocument(const QString& path) {
    if (!mayReplaceScript(*this)) return;
    std::vector<QString> items;
    if (const auto failure = failureOf([&] { items = scriptItems(path); })) {
        setAlert(QStringLiteral("Could not import file: ") + *failure);
        return;
    }
    std::vector<Segment> segments;
    for (const QString& item : items) {
        segments.push_back(Segment{.name = QStringLiteral("Part %1").arg(segments.size() + 1), .text = item});
    }
    replaceScript(
        *this, std::move(segments),
        QStringLiteral("Imported %1 segments from %2.").arg(QString::number(items.size()), QFileInfo(path).fileName()));
}

void StudioStore::parseDialogueIntoSegments() {
    if (!mayReplaceScript(*this)) return;
    QStringList texts;
    for (const Segment& segment : project()->segments) texts.append(segment.text);
    const std::vector<DialogueLine> lines = DialogueParser::parse(texts.join(u'\n'));
    if (lines.size() < 2) {
        setAlert(QStringLiteral(
            "No multi-speaker dialogue lines detected. Format lines like [Speaker 1]: Hello or Alice: Hi."));
        return;
    }
    std::vector<Segment> segments;
    for (const DialogueLine& line : lines) segments.push_back(Segment{.name = line.speaker, .text = line.text});
    replaceScript(*this, std::move(segments),
                  QStringLiteral("Split script into %1 dialogue segments.").arg(lines.size()));
}
