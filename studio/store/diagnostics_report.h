// The report a user saves when asking for help: the application, the machine, the engine's state, the size of the
// library and the last jobs with the ends of their engine logs. It holds no audio, no script and no transcript.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "model/local_library.h"
#include "model/workspace.h"

namespace DiagnosticsReport {

// What the report says beside the workspace, read when it is written.
struct Facts {
    QString appVersion;
    QString osVersion;
    qint64 memoryGB = 0;
    bool engineReady = false;
    QString engineMessage;
    QDateTime timestamp;
};

// The report's object; the job logs are read from the library.
QJsonObject make(const Workspace& workspace, const LocalLibrary& library, const Facts& facts);
// The last 30 pieces of the log at path, split at every line break and joined with line feeds, the echoed script
// and transcript removed; empty when the file cannot be read or is not UTF-8.
QString logTail(const QString& path);

}  // namespace DiagnosticsReport
