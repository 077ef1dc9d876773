// Files and folders that only the user may read: folders 0700 and files 0600 from the moment they exist,
// files replaced atomically. Failures throw std::system_error carrying the path and the system's reason.
#pragma once

#include <QByteArray>
#include <QString>

namespace PrivateFiles {

// Creates the folder and any missing parents with mode 0700; folders that exist are left as they are.
void makeFolders(const QString& path);
bool exists(const QString& path);
// The whole file; anything but a regular file is refused without waiting on it.
QByteArray read(const QString& path);
// Writes a temporary 0600 file beside path, flushes it to disk and renames it over path.
void writeAtomically(const QString& path, const QByteArray& bytes);

}  // namespace PrivateFiles
