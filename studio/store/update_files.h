// Where the update checker keeps its files: the verified archives, unfinished downloads, helper folders and the
// helper's log in the per-user cache, and the staging folders beside the installed tree.
#pragma once

#include <QString>
#include <optional>

namespace UpdateFiles {

inline constexpr QStringView partSuffix = u".part";
inline constexpr QStringView helperPrefix = u"helper-";
inline constexpr QStringView stagingPrefix = u".fennimar-voice-update-";
// The one top folder of a release archive.
inline constexpr QStringView treeName = u"fennimar-voice";

// $XDG_CACHE_HOME/fennimar-voice/Updates
QString folder();
// "Fennimar-Voice-<version>.tar.gz" with every "/" of the version as "_", so the name never leaves the folder.
QString archiveName(const QString& version);
// The version part of an archive name, slashes still as underscores; nothing for any other name.
std::optional<QString> archiveVersion(const QString& fileName);
QString logFile(const QString& folder);
// Creates the folder 0700 and the log 0600 when they are missing and appends the line. Throws std::system_error.
void appendLog(const QString& folder, const QString& line);

}  // namespace UpdateFiles
