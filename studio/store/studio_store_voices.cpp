#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <variant>

#include "audio/audio_files.h"
#include "model/job_status.h"
#include "model/private_files.h"
#include "model/text_util.h"
#include "store/background_task.h"
#include "store/failure.h"
#include "store/library_files.h"
#include "store/studio_store.h"
#include "store/trash.h"
#include "store/workspace_lookup.h"

namespace {

constexpr qsizetype kNameLimit = 80;
constexpr qsizetype kTranscriptLimit = 2000;

// The prepared reference's duration in seconds, or why the recording could not be prepared.
using Preparation = std::variant<double, QString>;

Preparation prepare(const QString& source, const QString& destination) {
    double duration = 0;
    const auto failure = failureOf([&] {
        // The folder may have been removed by hand since the library was opened.
        PrivateFiles::makeFolders(QFileInfo(destination).absolutePath());
        duration = AudioFiles::reference(source, destination);
    });
    if (failure) return *failure;
    return duration;
}

// The project selected now takes the voice, which need not be the one selected when the import began.
void addProfile(StudioStore& store, const VoiceProfile& profile) {
    store.editWorkspace([&](Workspace& w) { w.voices.push_back(profile); });
    store.mutateProject([&](VoiceProject& p) { p.voiceID = profile.id; });
    store.save(true);
    store.showNotice(QStringLiteral("Voice profile saved locally. No training or cloud upload was needed."));
}

bool usedByActiveJob(const Workspace& workspace, const QUuid& voiceID) {
    return std::any_of(workspace.jobs.begin(), workspace.jobs.end(), [&](const VoiceJob& job) {
        return job.voiceID == voiceID && JobStatusInfo::active(job.status);
    });
}

}  // namespace

QFuture<bool> StudioStore::importVoice(const QString& source, const QString& name, const QString& transcript,
                                       bool permission) {
    if (!permission || TextUtil::trimmed(name).isEmpty()) {
        setAlert(QStringLiteral("Enter a profile name and confirm permission before saving."));
        return QtFuture::makeReadyFuture(false);
    }
    if (readOnly_) return QtFuture::makeReadyFuture(false);
    if (voiceImports_++ == 0) publish(importing_, true, &StudioStore::importingChanged);

    const QString reference = QStringLiteral("Voices/") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                              QStringLiteral(".wav");
    const QString destination = library_.url(reference);
    return BackgroundTask::run<bool>(
        this, [source, destination] { return prepare(source, destination); },
        [reference, name, transcript](StudioStore& store, const Preparation& prepared) {
            const QString* failure = std::get_if<QString>(&prepared);
            if (failure) {
                store.showAlert(*failure);
            } else {
                const QDateTime now = store.platform_.now();
                addProfile(store, VoiceProfile{.name = TextUtil::characterPrefix(name, kNameLimit),
                                               .created = now,
                                               .reference = reference,
                                               .duration = std::get<double>(prepared),
                                               .transcript = TextUtil::characterPrefix(transcript, kTranscriptLimit),
                                               .permissionConfirmed = true,
                                               .permissionDate = now});
            }
            if (--store.voiceImports_ == 0) store.publish(store.importing_, false, &StudioStore::importingChanged);
            return failure == nullptr;
        });
}

void StudioStore::removeVoice(const QUuid& id) {
    const auto index = WorkspaceLookup::indexOf(workspace_.voices, id);
    if (!index || readOnly_) return;
    if (usedByActiveJob(workspace_, id)) {
        setAlert(QStringLiteral("Finish or cancel this voice’s pending jobs before removing it."));
        return;
    }
    // A reference deleted outside the studio leaves nothing to trash, and the profile still goes: only a file that
    // is there can fail to move and keep it.
    const std::optional<QString> file = LibraryFiles::existingFile(library_, workspace_.voices[*index].reference);
    if (file) {
        if (const auto failure = Trash::move(*file)) {
            setAlert(QStringLiteral("Could not move the voice reference to the Trash: ") + *failure);
            return;
        }
    }
    editWorkspace([&](Workspace& w) {
        w.voices.erase(w.voices.begin() + qsizetype(*index));
        for (VoiceProject& project : w.projects) {
            if (project.voiceID == id) project.voiceID.reset();
        }
    });
    save(true);
    setNotice(file ? QStringLiteral("Reference moved to Trash. Earlier generated takes are preserved.")
                   : QStringLiteral("Voice profile removed. Earlier generated takes are preserved."));
}
