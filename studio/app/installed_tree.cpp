/*
 * Finds the resources from the executable's own place: /opt/x/bin gives
 * /opt/x/share/fennimar-voice.
 */
#include "app/installed_tree.h"

#include <QCoreApplication>
#include <QDir>

QString InstalledTree::resources() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/fennimar-voice"));
}
