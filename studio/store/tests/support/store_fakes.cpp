#include "store_fakes.h"

#include <QFileInfo>
#include <algorithm>

#include "audio/audio_file_error.h"

void RecordingBus::notify(const QString& title, const QString& body) { notifications.push_back({title, body}); }

void RecordingBus::setBadge(qint64 count) { badges.push_back(count); }

bool RecordingBus::showItems(const QString& path) {
    if (!isConnected || !fileManager) return false;
    shownItems.push_back(path);
    return true;
}

bool RecordingServices::openUrl(const QUrl& url) {
    openedUrls.push_back(url);
    return answer;
}

bool RecordingServices::openFile(const QString& path) {
    openedFiles.push_back(path);
    return answer;
}

void RecordingServices::reveal(const QString& path) { revealed.push_back(path); }

namespace {

class FakeOutput : public AudioOutput {
public:
    explicit FakeOutput(int& stops) : stops_(stops) {}

    double duration() const override { return 1; }
    double currentTime() const override { return time_; }
    void setCurrentTime(double seconds) override { time_ = std::clamp(seconds, 0.0, 1.0); }
    void setRate(float) override {}
    bool play() override { return playing_ = true; }
    void pause() override { playing_ = false; }
    void stop() override {
        playing_ = false;
        ++stops_;
    }
    bool isPlaying() const override { return playing_; }
    void setFinishedHandler(std::function<void()>) override {}

private:
    int& stops_;
    double time_ = 0;
    bool playing_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> FakeAudioDevice::open(const QString& path) {
    if (!QFileInfo(path).isFile()) throw AudioFileError(QStringLiteral("The audio file could not be read."));
    ++opened;
    return std::make_unique<FakeOutput>(stops);
}

StudioPlatform FakePlatform::platform() const {
    return StudioPlatform{
        .bus = bus,
        .services = services,
        .system = system,
        .now = [clock = now] { return *clock; },
        .isActive = [state = active] { return *state; },
        .audioOutput = audio,
        .playerTimers = AudioOutputs::eventLoopTimers(),
    };
}
