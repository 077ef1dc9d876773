#include "model/job_status.h"
#include "model/voice_error.h"
#include "store/failure.h"
#include "store/studio_store.h"

void StudioStore::startUp(LibraryAccess access) {
    Workspace loaded;
    if (const auto failure = failureOf([&] { loaded = library_.load(); })) {
        enterReadOnly(*failure);
        return;
    }
    editWorkspace([&](Workspace& w) { w = std::move(loaded); });

    qint64 interrupted = 0;
    editWorkspace([&](Workspace& w) {
        for (VoiceJob& job : w.jobs) {
            if (!JobStatusInfo::active(job.status)) continue;
            job.status = JobStatus::interrupted;
            job.message = QStringLiteral("Interrupted when the app closed. Retry explicitly to continue.");
            ++interrupted;
        }
    });

    if (workspace_.projects.empty()) {
        editWorkspace([](Workspace& w) {
            VoiceProject sample = VoiceProject::sampleProject();
            w.selectedProject = sample.id;
            w.selectedSegment = sample.segments.empty() ? std::nullopt : std::optional(sample.segments.front().id);
            w.projects = {std::move(sample)};
        });
    }

    // The stored segment stays: segment() falls back to the project's first one.
    if (!project()) editWorkspace([](Workspace& w) { w.selectedProject = w.projects.front().id; });

    if (interrupted > 0) {
        setNotice(QStringLiteral("Restored your workspace. %1 interrupted job(s) are available in Queue; nothing was "
                                 "automatically restarted.")
                      .arg(interrupted));
    }
    setSetupVisible(!workspace_.completedOnboarding);

    if (const auto failure = failureOf([&] { writeBack(access); })) {
        enterReadOnly(*failure);
        return;
    }
    linkUpdater(true);
}

// The workspace is written back at once, so a library that cannot take it ends the start-up in read-only mode.
void StudioStore::writeBack(LibraryAccess access) {
    if (access == LibraryAccess::readOnly) {
        throw VoiceError(QStringLiteral("Fennimar Voice cannot write to the library at %1, so it opened it read-only.")
                             .arg(library_.root()));
    }
    saver_->writeNow(workspace_);
}

void StudioStore::enterReadOnly(const QString& description) {
    readOnly_ = true;
    setAlert(QStringLiteral("Could not load your workspace. Existing files have not been overwritten. Open the library "
                            "folder to recover Backups/previous-workspace.json.\n\n") +
             description);
    linkUpdater(false);
}

// In read-only mode the checker knows the store but its changes are not announced as the store's own.
void StudioStore::linkUpdater(bool forwarding) {
    updater_.setStore(this);
    if (forwarding) updaterCancellable_ = connect(&updater_, &AppUpdater::changed, this, &StudioStore::notifyChanged);
}
