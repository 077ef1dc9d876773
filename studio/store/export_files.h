// Writing exported audio outside the library: one file through a hidden temporary file beside it, or one
// numbered file per segment in a folder. Only the exact format "MP3" encodes; any other copies the studio's WAV
// byte for byte. Runs on any thread; failures throw VoiceError or the file layer's error.
#pragma once

#include <QString>
#include <QStringList>

namespace ExportFiles {

// The source encoded or copied to ".fennimar-<UUID>.<format>" in the destination's folder, which is then renamed
// over the destination in one step. A failed write leaves no temporary file behind.
void writeSingle(const QString& source, const QString& destination, const QString& format);

// "NN-<safe segment name>.<format>", counting from 1.
QString numberedName(qsizetype position, const QString& segmentName, const QString& format);
// Each source under its numbered name in the folder. When any of those names is taken nothing is written; a
// later failure keeps the files written before it.
void writeNumbered(const QStringList& sources, const QStringList& segmentNames, const QString& folder,
                   const QString& format);

}  // namespace ExportFiles
