// Where the running studio's installed tree keeps its resources.
#pragma once

#include <QString>

namespace InstalledTree {

// P/share/fennimar-voice, where P is the tree above the executable's bin/ folder. Needs the application object.
QString resources();

}  // namespace InstalledTree
