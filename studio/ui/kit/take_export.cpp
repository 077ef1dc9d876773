/*
 * Builds a file name for a take, and links the save panel's answer to the store's export.
 */
#include "ui/kit/take_export.h"

#include <QLocale>

#include "model/history_entry.h"
#include "model/safe_file_name.h"
#include "store/studio_store.h"
#include "ui/kit/file_panels.h"

namespace TakeExport {

QString suggestedName(const HistoryEntry& entry, const QString& format) {
    QString when = QLocale().toString(entry.take.created.toLocalTime(), QLocale::ShortFormat);
    // Slashes and colons become readable marks before safeFileName() sees them: "3/1/25 9:30"
    // turns into "3-1-25 9.30".
    when.replace(u'/', u'-').replace(u':', u'.');
    return safeFileName(entry.segmentName + u' ' + when) + u'.' + format.toLower();
}

void run(StudioStore& store, FilePanels& panels, QWidget* parent, const AudioTake& take, const QString& name,
         const QString& fileName, const QString& format) {
    // The take and texts are copied into the callback, but the store is held by reference and must
    // outlive the panel.
    panels.show(parent, audioSaveRequest(format, fileName), [&store, take, name, format](auto destination) {
        // An empty destination means nothing is exported.
        if (destination) store.exportTake(take, name, format, *destination);
    });
}

}  // namespace TakeExport
