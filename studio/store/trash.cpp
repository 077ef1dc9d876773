#include "store/trash.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace Trash {

std::optional<QString> move(const QString& path) {
    // Without the user's data folder Qt 6.4 trashes into the working folder and still reports success.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile file(path);
    if (file.moveToTrash()) return std::nullopt;
    return file.errorString();
}

}  // namespace Trash
