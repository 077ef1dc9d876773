/*
 * Writes a JSON report on the app, the system, the engine state and the library to a chosen path.
 * It runs synchronously and changes nothing in the workspace, so it also works in read-only mode.
 */
#include <QJsonDocument>

#include "model/private_files.h"
#include "store/bundle_info.h"
#include "store/diagnostics_report.h"
#include "store/failure.h"
#include "store/studio_store.h"

void StudioStore::exportDiagnostics(const QString& path) {
    const DiagnosticsReport::Facts facts{
        .appVersion = BundleInfo::shortVersion(assets_.resources),
        .osVersion = platform_.system->osVersion(),
        .memoryGB = memoryGB(),
        .engineReady = engineReady_,
        .engineMessage = engineMessage_,
        .timestamp = platform_.now(),
    };
    const QByteArray bytes = QJsonDocument(DiagnosticsReport::make(workspace_, library_, facts)).toJson();
    // A failed write becomes an alert and returns early, so the success notice never accompanies
    // it.
    if (const auto failure = failureOf([&] { PrivateFiles::writeAtomically(path, bytes); })) {
        setAlert(QStringLiteral("Could not save diagnostics: ") + *failure);
        return;
    }
    setNotice(QStringLiteral("Diagnostics report saved (no audio or personal scripts included)."));
}
