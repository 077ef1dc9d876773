#include "store/joined_audio.h"

#include <QFileInfo>
#include <QUuid>

#include "audio/audio_files.h"
#include "store/failure.h"

namespace JoinedAudio {

namespace {

QString exportFile(const QString& folder, const QString& suffix) {
    return folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + suffix;
}

// The next file when the step wrote it, else the current one.
QString tryStep(const QString& current, const QString& next, const std::function<void()>& step) {
    return failureOf(step) ? current : next;
}

}  // namespace

QString make(const QStringList& sources, const VoiceProject& project, const QString& folder, const QString& mixSuffix) {
    QString current = exportFile(folder, QStringLiteral(".wav"));
    AudioFiles::join(sources, current, project.pause);
    if (project.isTrimSilenceEnabled()) {
        const QString trimmed = exportFile(folder, QStringLiteral("-trim.wav"));
        current = tryStep(current, trimmed, [&] { AudioFiles::trimSilence(current, trimmed); });
    }
    // The music always ducks under the voice; the project's auto-duck setting is not consulted.
    const QString music = project.bgmPath.value_or(QString());
    if (!music.isEmpty() && QFileInfo(music).isFile()) {
        const QString mixed = exportFile(folder, mixSuffix);
        current = tryStep(current, mixed, [&] {
            AudioFiles::mixWithBGM(current, music, mixed, -12, float(project.effectiveBgmVolume()));
        });
    }
    return current;
}

}  // namespace JoinedAudio
