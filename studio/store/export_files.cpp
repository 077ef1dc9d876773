/*
 * Writes audio in two ways that treat existing files differently. writeSingle builds the file
 * under a hidden name and then swaps it in, so the destination holds either the old file or the
 * complete new one. writeNumbered tests all its target names before the first write and refuses to
 * replace any. Both leave the choice between encoding and copying to writeAudio.
 */
#include "store/export_files.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "audio/audio_files.h"
#include "audio/destination_file.h"
#include "model/safe_file_name.h"
#include "model/voice_error.h"

namespace ExportFiles {

namespace {

void writeAudio(const QString& source, const QString& to, const QString& format) {
    if (format == QStringLiteral("MP3")) {
        AudioFiles::mp3(source, to);
    } else {
        DestinationFile::copy(source, to);
    }
}

void rename(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw std::system_error(errno, std::generic_category(), "Could not replace " + to.toStdString());
}

}  // namespace

void writeSingle(const QString& source, const QString& destination, const QString& format) {
    const QFileInfo target(destination);
    // In the destination's own folder, so that the rename stays within one file system; the UUID
    // keeps simultaneous exports apart.
    const QString hidden = target.absolutePath() + QStringLiteral("/.fennimar-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + format.toLower();
    try {
        writeAudio(source, hidden, format);
        rename(hidden, target.absoluteFilePath());
    } catch (...) {
        // Reached when the write or the rename failed; the destination has not been replaced in
        // either case.
        QFile::remove(hidden);
        throw;
    }
}

QString numberedName(qsizetype position, const QString& segmentName, const QString& format) {
    // Two digits are the least, not the limit: position 3 gives "03-" and position 100 gives
    // "100-".
    return QString::asprintf("%02lld-", static_cast<long long>(position)) + safeFileName(segmentName) + u'.' +
           format.toLower();
}

// segmentNames is indexed by the source's position, so it needs at least as many entries as
// sources.
void writeNumbered(const QStringList& sources, const QStringList& segmentNames, const QString& folder,
                   const QString& format) {
    QStringList targets;
    for (qsizetype i = 0; i < sources.size(); ++i)
        targets << folder + u'/' + numberedName(i + 1, segmentNames[i], format);
    for (const QString& target : targets) {
        if (QFileInfo::exists(target))
            throw VoiceError(QFileInfo(target).fileName() +
                             QStringLiteral(" already exists. Choose a new export folder to preserve existing files."));
    }
    for (qsizetype i = 0; i < sources.size(); ++i) writeAudio(sources[i], targets[i], format);
}

}  // namespace ExportFiles
