// One voiceover of a project's takes, in a folder of the caller's choice (the library's Exports folder): the takes
// joined with the project's pause, its long silences trimmed when the project asks for it, and its background music
// mixed in when that file exists. Runs on any thread; the intermediate files stay in the folder.
#pragma once

#include <QString>
#include <QStringList>

#include "model/voice_project.h"

namespace JoinedAudio {

// The location of the finished file. A failed join throws its error; a failed trim or mix is skipped and the
// file before it is the result. mixSuffix ends the name of the file with music ("-bgm.wav", "-mixed.wav").
QString make(const QStringList& sources, const VoiceProject& project, const QString& folder, const QString& mixSuffix);

}  // namespace JoinedAudio
