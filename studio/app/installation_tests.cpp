/*
 * Runs the self-test from the asset check to the report, in a library folder of its own. A failing
 * group leaves by exception, so the report and the closing line appear only after a full pass.
 */
#include "app/installation_tests.h"

#include <QUuid>

#include "app/check_list.h"
#include "app/driver_checks.h"
#include "app/logic_suite.h"
#include "app/real_generation_checks.h"
#include "app/verification_report.h"
#include "model/json_codec.h"
#include "model/private_files.h"
#include "store/studio_store.h"

void InstallationTests::run(const QString& root, const SelfTestOptions& options, const EngineAssets& assets,
                            std::FILE* out) {
    // A new folder for each run keeps files of earlier runs out of the checks; the report goes to
    // the root above it.
    const LocalLibrary library(root + QStringLiteral("/run-") + JsonForm::uuidString(QUuid::createUuid()));
    CheckList list(out);
    if (options.skipAssets) {
        list.record(QStringLiteral("logic tests only: bundled models not verified"));
    } else {
        assets.verify(true);
        list.record(QStringLiteral("bundled engine and both model SHA-256 checksums"));
    }
    // Held to the end of the run, which keeps the restart store alive during the later groups.
    const DriverChecks::Outcome driver = DriverChecks::run(library, assets, list);
    LogicSuite::run(library, assets, list);
    if (options.generation) RealGenerationChecks::run(library, assets, driver.projectID, driver.segmentID, list);

    const QString report = root + QStringLiteral("/verification.json");
    PrivateFiles::writeAtomically(
        report, VerificationReport::encode(list.passed(), options.generation, assets.resources, library.root()));
    list.print(QStringLiteral("All %1 installation tests passed. %2").arg(list.passed().size()).arg(report));
}
