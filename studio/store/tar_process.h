// GNU tar run on a release archive, its output read line by line as it comes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace TarProcess {

// Answers true for a line it has taken; the others are kept for the failure's message. A reader that throws stops
// tar at once, and the exception passes on.
using Reader = std::function<bool(const QByteArray& line)>;

// Runs tar in the C locale with both streams merged, never through a shell. Throws std::runtime_error when tar cannot
// be run, and when it ends otherwise than with status 0: "tar could not <action> the archive (status N): " and the
// first line no reader took.
void run(const QStringList& arguments, const QString& action, const Reader& reader);

}  // namespace TarProcess
