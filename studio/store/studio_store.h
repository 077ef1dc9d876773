// The studio's one central state object: it owns the user's workspace and carries every workflow the screens
// start. Views observe its signals and change data only through it.
//
// Main thread only. Every synchronous operation also works without a running event loop. Operations never throw:
// a refusal or failure sets alert() to a complete sentence, a harmless outcome or success sets notice().
// Asynchronous operations finish their future on the main thread after the outcome has been applied.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "audio/audio_player.h"
#include "audio/voice_recorder.h"
#include "bridge/engine_assets.h"
#include "bridge/generation_result.h"
#include "bridge/job_control.h"
#include "l10n/keys.h"
#include "model/audiogram_aspect_ratio.h"
#include "model/history_entry.h"
#include "model/live_progress.h"
#include "model/local_library.h"
#include "model/performance_preset.h"
#include "model/workspace.h"
#include "store/app_page.h"
#include "store/app_updater.h"
#include "store/color_scheme.h"
#include "store/history_list.h"
#include "store/save_thread.h"
#include "store/serial_worker.h"
#include "store/studio_platform.h"

class StudioStore : public QObject {
    Q_OBJECT

public:
    // readOnly: a library the studio cannot write, where it holds no lock; the start-up ends in read-only mode.
    enum class LibraryAccess { writable, readOnly };

    // Loads the workspace and runs the start-up; never fails: every problem ends in read-only mode with an alert.
    StudioStore(LocalLibrary library, EngineAssets assets, StudioPlatform platform = StudioPlatform::host(),
                LibraryAccess access = LibraryAccess::writable);
    // Cancels the running job and waits for the worker (at most the engine's kill delay); queued work is dropped
    // and no outcome reaches the destroyed store.
    ~StudioStore() override;

    // Published state. Each change emits its own signal and then, coalesced to one per event-loop turn, changed().

    const Workspace& workspace() const { return workspace_; }
    // One in-place edit of the workspace, one workspaceChanged(). Reaches the disk only through a later save().
    void editWorkspace(const std::function<void(Workspace&)>& edit);
    AppPage page() const { return page_; }
    void setPage(AppPage page);
    const std::optional<QString>& alert() const { return alert_; }
    const std::optional<QString>& notice() const { return notice_; }
    // Set by the engine check alone.
    bool engineReady() const { return engineReady_; }
    bool engineChecking() const { return engineChecking_; }
    const QString& engineMessage() const { return engineMessage_; }
    // A save was asked for and the write that covers it has not ended yet.
    bool saving() const { return saving_; }
    bool exporting() const { return exporting_; }
    bool importing() const { return importing_; }
    // The sheets: each is shown while its flag is true.
    bool setupVisible() const { return setupVisible_; }
    void setSetupVisible(bool visible);
    bool queueVisible() const { return queueVisible_; }
    void setQueueVisible(bool visible);
    bool voiceWizardVisible() const { return voiceWizardVisible_; }
    void setVoiceWizardVisible(bool visible);
    bool exportVisible() const { return exportVisible_; }
    void setExportVisible(bool visible);
    bool newProjectVisible() const { return newProjectVisible_; }
    void setNewProjectVisible(bool visible);
    bool languagePickerVisible() const { return languagePickerVisible_; }
    void setLanguagePickerVisible(bool visible);
    bool dictionaryVisible() const { return dictionaryVisible_; }
    void setDictionaryVisible(bool visible);
    bool presetsVisible() const { return presetsVisible_; }
    void setPresetsVisible(bool visible);
    bool updateVisible() const { return updateVisible_; }
    void setUpdateVisible(bool visible);
    bool showPlaybackBar() const { return showPlaybackBar_; }
    void setShowPlaybackBar(bool show);

    // Members that are not published: changing them notifies nobody through the store.

    // Progress of the running job; it announces its own changes.
    LiveProgress& live() { return live_; }
    const LocalLibrary& library() const { return library_; }
    const EngineAssets& assets() const { return assets_; }
    AudioPlayer& player() { return player_; }
    // A player of a sheet's or page's own, on the same audio device and timers as the shared one.
    std::unique_ptr<AudioPlayer> makePlayer(QObject* parent = nullptr) const;
    // A recorder of a view's own, on the platform's audio input and timers.
    std::unique_ptr<VoiceRecorder> makeRecorder(QObject* parent = nullptr) const;
    AppUpdater& updater() { return updater_; }
    const StudioPlatform& platform() const { return platform_; }
    // Set at start-up when the workspace could not be loaded or written back; never cleared. Nothing is written.
    bool readOnly() const { return readOnly_; }

    // Selectors, computed on every read. Pointers stay valid until the next change of the workspace.

    // The project whose id is the workspace's selected project.
    const VoiceProject* project() const;
    // The selected segment of that project, else its first segment.
    const Segment* segment() const;
    // Queued and running jobs.
    qint64 pendingCount() const;
    // The first running job in list order.
    const VoiceJob* runningJob() const;
    // The interface text in the workspace's language.
    QString tr(L10n::Key key) const;

    // Alerts and notices. A view reports what it did on its own, such as playing a file or copying a text, here too.

    void showAlert(const QString& sentence);
    void showNotice(const QString& sentence);
    void dismissAlert();
    void dismissNotice();
    // A sheet shows the pending alert in its own error line instead: the alert leaves the store.
    std::optional<QString> takeAlert();

    // Saving and shutdown.

    // Hands the workspace to the save thread now, or 0.5 s after the last request and at most 2 s after the first
    // one since the last write; nothing in read-only mode. The writes keep the order of the requests.
    void save(bool immediate);
    // Returns once every write handed to the save thread has ended, with saving() and any failure's alert updated.
    // A debounced save still waiting is not written.
    void waitForSaves();
    // At quit, also a second time: drops the pending save, cancels the running job, writes unless read-only, waits
    // for the writes and stops playback.
    void shutdown();

    // Preferences.

    void setLanguage(const QString& code);
    void setPerformancePreset(PerformancePreset preset);
    // Absent: follow the system's scheme.
    std::optional<ColorScheme> colorScheme() const;
    // Physical memory in whole gibibytes.
    qint64 memoryGB() const;
    void checkForUpdates(bool userInitiated);

    // Engine check and diagnostics.

    // Checks the engine and model files in the background unless a check has passed.
    void verifyEngine();
    void exportDiagnostics(const QString& path);

    // Generation admission.

    // all: every segment of the selected project without a current take; else the selected segment.
    void generate(bool all);
    void generateSegment(const QUuid& id);
    QString applyDictionary(const QString& text) const;
    // The voice profile's name, or "Studio voice".
    QString voiceName(const std::optional<QUuid>& id) const;

    // Jobs.

    // The taskbar badge shows pendingCount().
    void refreshDock();
    void cancel(const QUuid& id);
    void cancelAll();
    void retry(const QUuid& id);
    void clearFinishedJobs();
    // The latest active job of that segment in the selected project.
    const VoiceJob* job(const QUuid& segmentID) const;
    // The one-word state of a segment for its card.
    QString status(const Segment& segment) const;

    // Takes and history.

    void selectTake(const QUuid& id, bool autoplay = false);
    void restoreTake(const AudioTake& take, const QUuid& segmentID);
    // Every take of every project, newest first. Kept between reads; valid until the next change of the workspace.
    const std::vector<HistoryEntry>& historyEntries() const;
    // How many takes historyEntries() lists, without building them.
    size_t historyCount() const;
    // Moves on whenever historyEntries() changes.
    std::uint64_t historyRevision() const;
    void toggleFavorite(const QUuid& id);
    void openTake(const HistoryEntry& entry);
    void deleteTake(const QUuid& id);

    // Projects and segments.

    void mutateProject(const std::function<void(VoiceProject&)>& edit);
    void mutateSegment(const QUuid& id, const std::function<void(Segment&)>& edit);
    void selectProject(const QUuid& id);
    void loadSelectedAudio(bool autoplay);
    void selectSegment(const QUuid& id);
    void createProject(const QString& name);
    void renameProject(const QUuid& id, const QString& name);
    void duplicateProject(const QUuid& id);
    void deleteProject(const QUuid& id);
    void addSegment();
    void duplicateSegment(const QUuid& id);
    void moveSegment(const QUuid& id, int offset);
    void deleteSegment(const QUuid& id);
    void loadSampleProject();

    // Script import, dialogue and the pronunciation dictionary.

    void importDocument(const QString& path);
    void parseDialogueIntoSegments();
    void addDictionaryRule(const QString& word, const QString& replacement, bool matchWholeWord, bool caseSensitive);
    void removeDictionaryRule(const QUuid& id);
    void toggleDictionaryRule(const QUuid& id);
    void resetDictionaryToDefaults();

    // Voice profiles.

    // True when the profile was saved.
    QFuture<bool> importVoice(const QString& source, const QString& name, const QString& transcript, bool permission);
    void removeVoice(const QUuid& id);

    // Exports.

    QFuture<bool> exportTake(const AudioTake& take, const QString& name, const QString& format,
                             const QString& destination);
    // range: "joined", "selected" or "separate" (destination is then a folder).
    QFuture<bool> exportProject(const QString& range, const QString& format, const QString& destination);
    // The finished video's path; progress receives the rendered fraction.
    QFuture<std::optional<QString>> generateAudiogram(const QUuid& recordID, AudiogramAspectRatio aspectRatio,
                                                      std::function<void(double)> progress = {});
    QFuture<bool> exportCreatorBundle(const QString& folder);
    void removeExportRecord(const QUuid& id);

signals:
    void workspaceChanged();
    void pageChanged();
    void alertChanged();
    void noticeChanged();
    void engineReadyChanged();
    void engineCheckingChanged();
    void engineMessageChanged();
    void savingChanged();
    void exportingChanged();
    void importingChanged();
    void setupVisibleChanged();
    void queueVisibleChanged();
    void voiceWizardVisibleChanged();
    void exportVisibleChanged();
    void newProjectVisibleChanged();
    void languagePickerVisibleChanged();
    void dictionaryVisibleChanged();
    void presetsVisibleChanged();
    void updateVisibleChanged();
    void showPlaybackBarChanged();
    // Some published state changed, or the store announced a change; at most once per event-loop turn.
    void changed();

private:
    friend class EngineSeam;

    // The take, or the description of the error the run ended with.
    using JobOutcome = std::variant<GenerationResult, QString>;

    void setAlert(std::optional<QString> alert);
    void setNotice(std::optional<QString> notice);
    void setEngineReady(bool ready);
    void setEngineChecking(bool checking);
    void setEngineMessage(QString message);
    // On a pass, ready turns true before checking turns false, so no observer sees a failed check in between.
    void applyEngineCheck(const std::optional<QString>& failure);

    void startUp(LibraryAccess access);
    void writeBack(LibraryAccess access);
    void enterReadOnly(const QString& description);
    void linkUpdater(bool forwarding);
    // Sends changed() once the event loop turns; explicit announcements go through here too.
    void notifyChanged();

    template <typename T>
    void publish(T& member, T value, void (StudioStore::*signal)()) {
        member = std::move(value);
        emit(this->*signal)();
        notifyChanged();
    }

    void persist();
    // Takes in the outcomes of the writes that ended.
    void collectSaves();
    void startNext();
    void finished(const VoiceJob& job, const JobOutcome& result, bool cancelled);
    void pruneJobs();

    StudioPlatform platform_;
    LocalLibrary library_;
    EngineAssets assets_;

    Workspace workspace_;
    AppPage page_ = AppPage::studio;
    std::optional<QString> alert_;
    std::optional<QString> notice_;
    bool engineReady_ = false;
    bool engineChecking_ = true;
    QString engineMessage_ = QStringLiteral("Verifying the bundled voice engine and models…");
    bool saving_ = false;
    bool exporting_ = false;
    bool importing_ = false;
    // Voice imports under way: importing stays true until the last of them ends.
    int voiceImports_ = 0;
    bool setupVisible_ = false;
    bool queueVisible_ = false;
    bool voiceWizardVisible_ = false;
    bool exportVisible_ = false;
    bool newProjectVisible_ = false;
    bool languagePickerVisible_ = false;
    bool dictionaryVisible_ = false;
    bool presetsVisible_ = false;
    bool updateVisible_ = false;
    bool showPlaybackBar_ = true;

    LiveProgress live_;
    AudioPlayer player_;
    // The pending debounced save, and the latest moment it may come, counted from the first request since a write.
    QTimer saveTask_;
    QTimer saveCeiling_;
    // Writes handed to the save thread, and those of them that ended.
    qint64 savesAsked_ = 0;
    qint64 savesEnded_ = 0;
    std::shared_ptr<JobControl> activeControl_;
    std::optional<QUuid> activeID_;
    bool readOnly_ = false;
    AppUpdater updater_;
    QMetaObject::Connection updaterCancellable_;
    bool changePending_ = false;
    mutable HistoryList history_;
    // Declared after the members its writes report to, so it goes first: queued writes end while they stand.
    std::unique_ptr<SaveThread> saver_;
    // Last, so that it is the first member to go: no worker item outlives the members it uses.
    std::unique_ptr<SerialWorker> worker_;
};
