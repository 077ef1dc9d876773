// The library the page tests and snapshots share: three projects (one with a long name, one in Burmese) whose takes
// span today, yesterday and three days back, one of them starred and one whose file is gone; two voices (one
// Burmese, one of an optimal length with a transcript); three exports (WAV with subtitles, MP3 with subtitles and a
// video, a creator bundle folder). Every file the records name exists except the missing take's.
//
// The snapshot tests of the window compile this file too: they render the root over it.
#pragma once

#include <QDateTime>
#include <QString>

#include "model/local_library.h"
#include "model/workspace.h"

// Writes the files into the library and into exportFolder (created) and returns the workspace, with onboarding
// completed and the first project selected. Times count back from now.
Workspace pageLibraryWorkspace(const LocalLibrary& library, const QString& exportFolder, const QDateTime& now);
