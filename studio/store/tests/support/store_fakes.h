// Stand-ins for the desktop and the machine: they record what the store asks and answer as a test sets them.
#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

#include "audio/audio_output.h"
#include "audio/tests/audio_output_test_support.h"
#include "audio/voice_recorder_input.h"
#include "store/studio_platform.h"

class RecordingBus : public DesktopBus {
public:
    struct Notification {
        QString title;
        QString body;
        bool operator==(const Notification&) const = default;
    };

    bool connected() const override { return isConnected; }
    void notify(const QString& title, const QString& body) override;
    void setBadge(qint64 count) override;
    bool showItems(const QString& path) override;

    bool isConnected = true;
    bool fileManager = true;
    std::vector<Notification> notifications;
    std::vector<qint64> badges;
    std::vector<QString> shownItems;
};

class RecordingServices : public DesktopServices {
public:
    bool openUrl(const QUrl& url) override;
    bool openFile(const QString& path) override;
    void reveal(const QString& path) override;

    bool answer = true;
    std::vector<QUrl> openedUrls;
    std::vector<QString> openedFiles;
    std::vector<QString> revealed;
};

class FakeSystemInfo : public SystemInfo {
public:
    int activeCores() const override { return cores; }
    quint64 physicalMemory() const override { return memory; }
    QString osVersion() const override { return os; }
    std::variant<qint64, QString> freeSpace(const QString&) const override { return free; }

    int cores = 8;
    quint64 memory = quint64(16) << 30;
    QString os = QStringLiteral("Test Linux 1, Linux 6.1.0");
    std::variant<qint64, QString> free = qint64(1) << 40;
};

// Opens any existing file as one second of audio; playback "runs" without a device.
class FakeAudioDevice : public AudioOutputDevice {
public:
    std::unique_ptr<AudioOutput> open(const QString& path) override;

    int opened = 0;
    int stops = 0;
};

// The microphone. A granted recording writes its file when it stops: a tone as long as the clock ran meanwhile.
class FakeInputDevice : public AudioInputDevice {
public:
    explicit FakeInputDevice(std::shared_ptr<VirtualClock> clock) : clock_(std::move(clock)) {}

    void requestAccess(std::function<void(bool)> answer) override { answer(granted); }
    std::unique_ptr<AudioInput> create(const QString& path, const RecordingSettings& settings) override;

    bool granted = true;
    std::vector<QString> paths;

private:
    std::shared_ptr<VirtualClock> clock_;
};

// One set of fakes and the platform made of them. The clock stands still unless a test moves it.
struct FakePlatform {
    std::shared_ptr<RecordingBus> bus = std::make_shared<RecordingBus>();
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    std::shared_ptr<FakeSystemInfo> system = std::make_shared<FakeSystemInfo>();
    std::shared_ptr<FakeAudioDevice> audio = std::make_shared<FakeAudioDevice>();
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(QDateTime::fromSecsSinceEpoch(1740821400, Qt::UTC));
    std::shared_ptr<bool> active = std::make_shared<bool>(true);
    // Drives the recorders' counters, so a test reaches the recording limit without waiting.
    std::shared_ptr<VirtualClock> recorderClock = std::make_shared<VirtualClock>();
    std::shared_ptr<FakeInputDevice> microphone = std::make_shared<FakeInputDevice>(recorderClock);

    StudioPlatform platform() const;
};
