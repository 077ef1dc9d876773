// The studio benchmark's generated library: takes spread over projects of ten segments, fifty voices with
// reference files, five hundred exports with their files and a hundred finished jobs. Every file a record names
// exists; the audio files are hard links of one short silence, so ten thousand takes cost little disk.
#pragma once

#include <QDateTime>
#include <QString>

#include "model/local_library.h"
#include "model/workspace.h"

struct LibraryShape {
    int takes;
    int projects;
};

// Writes the files into the library and into exportFolder (created) and returns the workspace, with onboarding
// completed and the first project and its first segment selected; the newest take is that segment's. Takes are
// 37 minutes apart, counting back from now.
Workspace benchLibrary(const LocalLibrary& library, const QString& exportFolder, const QDateTime& now,
                       LibraryShape shape);

// A project of four segments without takes, each long enough to be spoken in two parts.
VoiceProject fourSegmentProject();
