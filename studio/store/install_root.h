// The installed tree an update replaces.
#pragma once

#include <QString>

namespace InstallRoot {

// The folder above the running executable's, found through /proc/self/exe so that a symbolic link to the executable
// still leads to its tree.
QString running();
// The tree holds share/fennimar-voice/Info.json and belongs to the user, and it and its parent are writable, so a
// rename can swap it. Anything else, such as a packaged tree under /usr, is never replaced.
bool updatable(const QString& root);

}  // namespace InstallRoot
