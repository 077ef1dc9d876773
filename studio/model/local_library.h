// The library folder: its layout, library-relative paths, and the workspace file with a one-step backup.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "model/workspace.h"

class LocalLibrary {
public:
    // Opens the library at root, or at "Fennimar Voice" in the user's data folder, creating the root and its
    // sub-folders with mode 0700 where missing. Throws the system's error for a folder that cannot be made.
    explicit LocalLibrary(const std::optional<QString>& root = std::nullopt);

    const QString& root() const { return root_; }
    QString workspaceURL() const;
    // The location of a library-relative path. Paths read from the workspace that are absolute or climb
    // with ".." are refused with a VoiceError, so a workspace file cannot point outside its library.
    QString url(const QString& relativePath) const;

    // Writes the workspace, keeping the previous file as the backup when it still decodes.
    void save(const Workspace& workspace) const { save(workspace, std::nullopt); }
    // The same; a previous file that holds exactly `written`, the bytes this studio wrote last, is known to decode and
    // is kept without decoding it again. Answers the bytes written.
    QByteArray save(const Workspace& workspace, const std::optional<QByteArray>& written) const;
    // The stored workspace, or Workspace() when there is none yet.
    Workspace load() const;

private:
    QString root_;
};
