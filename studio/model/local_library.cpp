/*
 * Keeps the workspace as one indented JSON file under a root folder. Library paths are built by
 * url() from the cleaned root, which is why the constructor sets the root before it makes the
 * sub-folders. A save copies the current file to Backups and then replaces it; a load decodes the
 * file and checks its schema version. The object holds only the root, so the caller of save passes
 * in the bytes it wrote last.
 */
#include "model/local_library.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>

#include "model/json_codec.h"
#include "model/private_files.h"
#include "model/voice_error.h"

namespace {

const char* const kSubfolders[] = {"Voices", "Jobs", "Exports", "Recordings", "Backups"};

QString defaultRoot() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) throw VoiceError(QStringLiteral("Fennimar Voice could not find a folder for its library."));
    return data + QStringLiteral("/Fennimar Voice");
}

Workspace decodeWorkspace(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) throw JsonDecodingError(error.errorString().toStdString());
    if (!document.isObject()) throw JsonDecodingError("The workspace is not a JSON object.");
    return Workspace::fromJson(document.object());
}

// Only a decoding error counts as damage; other exceptions pass through to the caller of save.
bool decodes(const QByteArray& bytes) {
    try {
        decodeWorkspace(bytes);
        return true;
    } catch (const JsonDecodingError&) {
        return false;
    }
}

// Compares whole components: "a..b" passes, while "Voices/../Jobs" is refused even though it would
// end inside the root.
bool leavesFolder(const QString& relativePath) {
    if (relativePath.startsWith(u'/')) return true;
    const QStringList components = relativePath.split(u'/');
    return components.contains(QStringLiteral(".."));
}

}  // namespace

LocalLibrary::LocalLibrary(const std::optional<QString>& root) : root_(QDir::cleanPath(root ? *root : defaultRoot())) {
    PrivateFiles::makeFolders(root_);
    for (const char* name : kSubfolders) PrivateFiles::makeFolders(url(QString::fromLatin1(name)));
}

QString LocalLibrary::workspaceURL() const { return url(QStringLiteral("workspace.json")); }

QString LocalLibrary::url(const QString& relativePath) const {
    if (leavesFolder(relativePath)) {
        throw VoiceError(QStringLiteral("The path “%1” lies outside the library folder.").arg(relativePath));
    }
    return root_ + u'/' + relativePath;
}

// The backup is written before the new file, so if that step throws, the workspace file is still
// the old one. When written is nullopt the comparison is never equal, and the previous bytes are
// decoded to test them.
QByteArray LocalLibrary::save(const Workspace& workspace, const std::optional<QByteArray>& written) const {
    const QByteArray json = QJsonDocument(workspace.toJson()).toJson(QJsonDocument::Indented);
    const QString file = workspaceURL();
    if (PrivateFiles::exists(file)) {
        const QByteArray previous = PrivateFiles::read(file);
        // A damaged file never replaces the last good backup.
        if (previous == written || decodes(previous)) {
            PrivateFiles::writeAtomically(url(QStringLiteral("Backups/previous-workspace.json")), previous);
        }
    }
    PrivateFiles::writeAtomically(file, json);
    return json;
}

Workspace LocalLibrary::load() const {
    const QString file = workspaceURL();
    if (!PrivateFiles::exists(file)) return Workspace();
    const Workspace workspace = decodeWorkspace(PrivateFiles::read(file));
    if (workspace.schemaVersion != 1) {
        throw VoiceError(
            QStringLiteral("This workspace requires a newer Fennimar Voice version. No files were changed."));
    }
    return workspace;
}
