// The shell script that swaps the installed tree for the staged one once the studio has quit, and starts the new
// studio. It runs alone after the quit and shares nothing with the studio but the values written into it. The trees
// change places in one atomic exchange where the file system allows it, else by two renames back to back.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

namespace UpdateHelper {

struct Plan {
    qint64 studioPid = 0;
    QString installRoot;
    // Holds the new tree in its fennimar-voice folder.
    QString staging;
    QString log;
    // How long the helper waits for the studio to end before it gives up, touching nothing.
    std::chrono::milliseconds waitLimit{60000};
};

// The script's text; every value is a single-quoted literal, so the shell expands nothing in it.
QByteArray script(const Plan& plan);
// '...', with each ' inside written as '\''.
QByteArray shellQuoted(const QString& value);
// Writes the script into a new helper folder of the updates folder, both readable by the user alone, and answers
// the script's path. Throws std::system_error.
QString write(const QString& updatesFolder, const Plan& plan);

}  // namespace UpdateHelper
