// A store over a temporary library whose shared player plays on a fake device that keeps time by a virtual clock,
// and takes whose files hold chosen peaks, for the tests of the inspector and the playback bar.
#pragma once

#include <QString>
#include <memory>
#include <ostream>
#include <optional>
#include <vector>

#include "audio/tests/audio_output_test_support.h"
#include "ui_fakes.h"
#include "ui_fixture.h"

class QWidget;

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Opens any existing file with its real duration; playback time runs with the clock at the player's rate.
class ClockedAudioDevice : public AudioOutputDevice {
public:
    explicit ClockedAudioDevice(VirtualClock& clock) : clock_(clock) {}

    std::unique_ptr<AudioOutput> open(const QString& path) override;

    // Reported in place of the files' durations when set.
    std::optional<double> duration;

private:
    VirtualClock& clock_;
};

class VoiceColumnFixture : public UiFixture {
protected:
    VoiceColumnFixture();
    ~VoiceColumnFixture() override;

    // A take of a file at Jobs/<take id>/take.wav lasting seconds, whose hundredths peak at the given values (all
    // 0.5 when none are given), created at 14:<minutes> local time.
    AudioTake takeWithFile(double seconds, int minutes = 0, std::vector<float> peaks = {}) const;
    QString fileOf(const AudioTake& take) const { return library().url(take.path); }
    // Writes the workspace and starts the store on it; the project is selected with its first segment.
    void start(Workspace workspace);
    void start(const VoiceProject& project);
    // The selection names no project: the views show their defaults and the store drops every edit.
    void unselectProject();
    // Shows the widget off screen at that size and lets queued refreshes run.
    void showAt(QWidget& widget, QSize size) const;
    const VoiceProject& project() const { return *store->project(); }
    Workspace saved() const { return storedWorkspace(); }

    VirtualClock clock;
    std::shared_ptr<ClockedAudioDevice> audio = std::make_shared<ClockedAudioDevice>(clock);
    FakeViews views;
    std::unique_ptr<StudioStore> store;
};
