/*
 * Gives the inspector and playback bar tests a player that needs neither sound hardware nor real
 * time. Each take gets an audio file in the library, the workspace naming it is written, and the
 * store is then built with its player wired to the fake device and the virtual clock. While
 * playing, the position follows that clock, so a test moves it by advancing the clock.
 */
#include "voice_column_fixture.h"

#include <QDir>
#include <QWidget>
#include <algorithm>

#include "audio/audio_file_writer.h"
#include "audio/audio_files.h"

namespace {

// The position is worked out on demand: time_ holds what was reached at startedAt_, and the clock
// time since then, scaled by rate_, is added while playing.
class ClockedOutput : public AudioOutput {
public:
    ClockedOutput(VirtualClock& clock, double duration) : clock_(clock), duration_(duration) {}

    double duration() const override { return duration_; }
    double currentTime() const override {
        const double running = playing_ ? (clock_.seconds() - startedAt_) * rate_ : 0;
        return std::min(time_ + running, duration_);
    }
    void setCurrentTime(double seconds) override {
        time_ = std::clamp(seconds, 0.0, duration_);
        startedAt_ = clock_.seconds();
    }
    void setRate(float rate) override {
        // Banks the time played so far at the old rate. Without it, 2 s played at rate 1 would
        // read as 4 s once the rate became 2.
        setCurrentTime(currentTime());
        rate_ = rate;
    }
    bool play() override {
        startedAt_ = clock_.seconds();
        return playing_ = true;
    }
    void pause() override {
        time_ = currentTime();
        playing_ = false;
    }
    void stop() override { pause(); }
    bool isPlaying() const override { return playing_; }
    // The end of the file is not reported: the position stops at duration_ and isPlaying() stays
    // true until pause() or stop().
    void setFinishedHandler(std::function<void()>) override {}

private:
    VirtualClock& clock_;
    double duration_;
    double time_ = 0;
    double startedAt_ = 0;
    float rate_ = 1;
    bool playing_ = false;
};

constexpr double kRate = 48000;

}  // namespace

std::unique_ptr<AudioOutput> ClockedAudioDevice::open(const QString& path) {
    const double seconds = AudioFiles::inspect(path);
    return std::make_unique<ClockedOutput>(clock_, duration.value_or(seconds));
}

VoiceColumnFixture::VoiceColumnFixture() = default;

VoiceColumnFixture::~VoiceColumnFixture() { store.reset(); }

AudioTake VoiceColumnFixture::takeWithFile(double seconds, int minutes, std::vector<float> peaks) const {
    AudioTake take;
    take.path = QStringLiteral("Jobs/%1/take.wav").arg(take.id.toString(QUuid::WithoutBraces).toUpper());
    take.duration = seconds;
    take.created = QDateTime(QDate(2025, 3, 1), QTime(14, minutes), Qt::LocalTime);
    take.text = QStringLiteral("Welcome to the studio.");
    if (peaks.empty()) peaks.assign(100, 0.5f);
    const auto frames = std::size_t(seconds * kRate);
    AudioBuffer buffer = *AudioBuffer::make(kRate, 1, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Spreads the peaks evenly over the frames: with 48000 frames and 100 peaks each covers
        // 480 frames, so frame 480 is the first to use peaks[1].
        const float peak = peaks[std::min(peaks.size() - 1, i * peaks.size() / frames)];
        // Alternating signs make neighbouring samples reach both -peak and +peak.
        buffer.channels[0][i] = i % 2 ? peak : -peak;
    }
    QDir().mkpath(QFileInfo(fileOf(take)).path());
    AudioFileWriter writer(fileOf(take), AudioFileSettings{});
    writer.write(buffer);
    writer.commit();
    return take;
}

void VoiceColumnFixture::start(Workspace workspace) {
    if (!workspace.projects.empty()) {
        const VoiceProject& first = workspace.projects.front();
        workspace.selectedProject = first.id;
        if (!first.segments.empty()) workspace.selectedSegment = first.segments.front().id;
    }
    workspace.completedOnboarding = true;
    // The store is built on the stored workspace, so the selection must be filled in before this
    // write.
    writeWorkspace(workspace);
    StudioPlatform platform = fakes.platform();
    platform.audioOutput = audio;
    platform.playerTimers = clock.timers();
    store = makeStore(platform);
    settle();
}

void VoiceColumnFixture::start(const VoiceProject& project) {
    Workspace workspace;
    workspace.projects = {project};
    start(std::move(workspace));
}

void VoiceColumnFixture::showAt(QWidget& widget, QSize size) const {
    // Must be set before show(); the widget then counts as visible, so isVisible() checks work
    // without a window appearing.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    settle();
}

void VoiceColumnFixture::unselectProject() {
    store->editWorkspace([](Workspace& w) { w.selectedProject = QUuid::createUuid(); });
    settle();
}
