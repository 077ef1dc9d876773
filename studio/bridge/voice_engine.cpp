/*
 * Turns a voice job into one finished WAV. generate splits the script into items and handles them
 * in order: speak runs one engine process per chunk, and writePause writes silence. Both append
 * their file to JobRun::finished, which finishTake joins and, if asked, tunes and masters. The
 * result is then renamed to take.wav and the pieces are deleted. All engine runs share one log,
 * which is also read back for progress and synthesis time. An error or cancel leaves as an
 * exception, and the files written so far stay in the job folder.
 */
#include "bridge/voice_engine.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "audio/audio_files.h"
#include "audio/audio_masterer.h"
#include "bridge/cancellation_error.h"
#include "bridge/engine_command.h"
#include "bridge/engine_environment.h"
#include "bridge/engine_log_tail.h"
#include "bridge/progress_ticker.h"
#include "bridge/task_item.h"
#include "model/json_codec.h"
#include "model/private_files.h"
#include "model/unique_fd.h"
#include "model/voice_error.h"

namespace VoiceEngine {

namespace {

constexpr double shortestPart = 0.1;      // seconds: anything shorter is an empty take
constexpr double pauseBetweenParts = 0.05;
constexpr double neutralTolerance = 0.01;  // speed and pitch this close to neutral are left alone
// With 3 threads or more the engine runs at nice 0, with fewer at nice 10.
constexpr qint64 threadsForHighPriority = 3;
constexpr int userInitiatedNice = 0;
constexpr int utilityNice = 10;

void throwIfCancelled(const JobControl& control) {
    if (control.isCancelled()) throw CancellationError();
}

// Pads the index to three digits: stem "part" and item 2 give part-002.wav.
QString numbered(const QString& folder, const char* stem, size_t item) {
    return folder + QStringLiteral("/%1-%2.wav").arg(QLatin1String(stem)).arg(item, 3, 10, QLatin1Char('0'));
}

// One handle for the whole job's log; every engine run appends to it.
UniqueFd openLog(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_TRUNC drops the log of an earlier attempt at the same job, and O_APPEND makes each write
    // land at the end.
    UniqueFd log(::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600));
    // The mode given to open counts only for a new file and is reduced by the umask; fchmod sets
    // it for an existing log as well.
    if (!log.valid() || ::fchmod(log.get(), 0600) != 0) {
        throw std::system_error(errno, std::generic_category(), "Could not open the job log " + path.toStdString());
    }
    return log;
}

// The offset belongs to the open file, not to one process, so output from engines that inherit the
// descriptor moves it too. A failed lseek gives 0, the start of the log.
quint64 logPosition(int fd) {
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    return position < 0 ? 0 : quint64(position);
}

// The result of unlink is ignored, so a file that doesn't exist is no error.
void removeQuietly(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

// The voice recording's location; a reference that is gone fails before any engine runs for it.
std::optional<QString> referencePath(const VoiceJob& job, const LocalLibrary& library) {
    if (!job.reference) return std::nullopt;
    const QString path = library.url(*job.reference);
    if (!PrivateFiles::exists(path)) {
        throw VoiceError(
            QStringLiteral("This job\u2019s voice reference is missing. Add the voice again before retrying."));
    }
    return path;
}

// What one job run carries from item to item.
struct JobRun {
    // The references point to the arguments and locals of generate, so a JobRun must not outlive
    // that call.
    const VoiceJob& job;
    const LocalLibrary& library;
    const EngineAssets& assets;
    JobControl& control;
    double partTimeout;
    QString folder;
    int logFd;
    const JobPlan& plan;
    JobProgress& progress;
    QStringList finished;
    double synthesisSeconds = 0;
    qint64 characters = 0;
};

// Adds the output to run.finished as its last step, so a chunk that fails or is cancelled is not
// joined.
void speak(JobRun& run, size_t item, const QString& chunk) {
    run.progress.report(item, GenerationPhase::starting, 0.02);
    const QString output = numbered(run.folder, "part", item);
    const EngineCommand::Request request{EngineCommand::text(run.job.delivery, chunk),
                                         output,
                                         int(item),
                                         referencePath(run.job, run.library),
                                         run.assets.model(0),
                                         run.assets.model(1)};
    const qint64 threads = run.job.effectiveCpuThreads();
    auto process = std::make_shared<EngineProcess>(EngineLaunch{
        run.assets.executable(), EngineCommand::arguments(run.job, request), run.folder,
        EngineEnvironment::forEngine(EngineEnvironment::current(), threads), run.logFd,
        threads >= threadsForHighPriority ? userInitiatedNice : utilityNice});

    // Starts at the current end of the log, before the engine is launched, so lines from earlier
    // chunks aren't taken for this one's.
    EngineLogTail tail(run.library.url(run.job.log()), logPosition(run.logFd));
    const double expectedSynthesis = run.plan.expectedSynthesisSeconds(item);
    // Runs while control.run blocks below. It is declared after tail, which it uses by reference,
    // and so is destroyed first if the run throws.
    ProgressTicker ticker([&] {
        tail.poll();
        const double inPhase =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - tail.phaseStart()).count();
        const GenerationPhase phase = tail.phase();
        run.progress.report(item, phase, partFraction(phase, tail.loadFraction(), inPhase, expectedSynthesis));
    });
    // Throws on a cancel, time-out or failed engine, which skips everything below.
    run.control.run(process, run.partTimeout);
    ticker.stop();

    // Picks up lines written after the last tick. The ticker is stopped first because its callback
    // polls the same tail.
    tail.poll();
    // Seconds and characters are added together or not at all, so that the two totals cover the
    // same chunks.
    if (const auto seconds = tail.synthesisSeconds()) {
        run.synthesisSeconds += *seconds;
        run.characters += run.plan.characters[item];
    }
    if (AudioFiles::inspect(output) <= shortestPart) {
        throw VoiceError(QStringLiteral("The engine produced an empty take. Try a different sentence."));
    }
    run.finished << output;
}

void writePause(JobRun& run, size_t item, double seconds) {
    run.progress.report(item, GenerationPhase::preparing, 0.5);
    const QString output = numbered(run.folder, "pause", item);
    AudioFiles::generateSilence(output, seconds);
    run.finished << output;
}

// Joins the parts, then tunes and masters when the job asks; returns the file that becomes the take.
QString finishTake(const JobRun& run) {
    const QString finishing = run.folder + QStringLiteral("/finishing.wav");
    AudioFiles::join(run.finished, finishing, pauseBetweenParts);
    QString current = finishing;
    // Deletes the previous intermediate file but spares finishing.wav, which generate removes once
    // the take is in place.
    const auto advance = [&](const QString& next) {
        if (current != finishing) removeQuietly(current);
        current = next;
    };
    const double speed = run.job.effectiveSpeed();
    const double pitch = run.job.effectivePitch();
    // A speed of 1.005 with pitch 0 skips this step; a pitch of 2 runs it and is passed on as 200.
    if (std::abs(speed - 1) > neutralTolerance || std::abs(pitch) > neutralTolerance) {
        const QString pitched = run.folder + QStringLiteral("/pitched.wav");
        AudioFiles::applyTimePitch(current, pitched, float(speed), float(pitch * 100));
        advance(pitched);
    }
    // Comes after tuning, so the loudness is set on the audio that becomes the take.
    if (run.job.isNormalizeAudioEnabled()) {
        const QString mastered = run.folder + QStringLiteral("/mastered.wav");
        AudioMasterer::normalize(current, mastered, run.job.effectiveLufsTarget());
        advance(mastered);
    }
    return current;
}

}  // namespace

GenerationResult generate(const VoiceJob& job, const LocalLibrary& library, const EngineAssets& assets,
                          JobControl& control, std::optional<double> secondsPerCharacter,
                          const ProgressCallback& progress, double partTimeoutSeconds) {
    // Checked before anything is created, so an empty script leaves no folder.
    const std::vector<TaskItem> items = TaskItems::fromScript(job.text);
    if (items.empty()) throw VoiceError(QStringLiteral("The script is empty."));

    const QString jobPath = QStringLiteral("Jobs/") + JsonForm::uuidString(job.id);
    const QString folder = library.url(jobPath);
    PrivateFiles::makeFolders(folder);
    const UniqueFd log = openLog(library.url(job.log()));
    PrivateFiles::writeAtomically(folder + QStringLiteral("/request.json"),
                                  QJsonDocument(job.toJson()).toJson(QJsonDocument::Compact));

    const JobPlan plan = JobPlan::make(items, secondsPerCharacter, std::chrono::steady_clock::now());
    JobProgress reporter(plan, progress);
    JobRun run{job, library, assets, control, partTimeoutSeconds, folder, log.get(), plan, reporter, {}};
    for (size_t item = 0; item < items.size(); ++item) {
        // A pause doesn't go through control.run, so between pauses this is where a cancel is
        // noticed.
        throwIfCancelled(control);
        if (const auto* pause = std::get_if<TaskItem::Pause>(&items[item].kind)) {
            writePause(run, item, pause->seconds);
        } else {
            speak(run, item, std::get<TaskItem::Speech>(items[item].kind).text);
        }
    }
    throwIfCancelled(control);
    // Reported before the join, so the final update is already out while the take is tuned and
    // mastered.
    reporter.reportFinished();

    const QString current = finishTake(run);
    const double duration = AudioFiles::inspect(current);
    // Last chance to cancel. An earlier take of this job is still untouched here, since it is
    // removed just below.
    throwIfCancelled(control);

    const QString takePath = jobPath + QStringLiteral("/take.wav");
    const QString take = library.url(takePath);
    removeQuietly(take);
    // Both paths are in the job folder, so this moves a name and copies no audio.
    if (::rename(QFile::encodeName(current).constData(), QFile::encodeName(take).constData()) != 0) {
        throw std::system_error(errno, std::generic_category(), "Could not move the take to " + take.toStdString());
    }
    // Done after the rename, so a failure up to there keeps the parts.
    for (const QString& file : run.finished) removeQuietly(file);
    const QString finishing = folder + QStringLiteral("/finishing.wav");
    // If nothing was tuned or mastered, finishing.wav was itself renamed and is already gone.
    if (current != finishing) removeQuietly(finishing);
    // Asks glibc to hand freed heap memory back to the system after the job.
    malloc_trim(0);

    // Counted from the making of the plan, so it includes joining and mastering as well as the
    // engine runs.
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - plan.start).count();
    return {takePath, duration, run.synthesisSeconds, run.characters, total};
}

}  // namespace VoiceEngine
