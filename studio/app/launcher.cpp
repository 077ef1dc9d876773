/*
 * Turns the command line into one of three runs and its exit status. The mode is resolved first;
 * self-test and preview then share one runner that builds the application, hands the work an
 * absolute folder and turns a failure into status 1. The window run builds its own application and
 * stays in the event loop until it ends.
 */
#include "app/launcher.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "app/fennimar_voice_app.h"
#include "app/installation_tests.h"
#include "app/installed_tree.h"
#include "app/launch_mode.h"
#include "app/preview_render.h"
#include "store/automatic_update_checks.h"
#include "store/failure.h"
#include "ui/kit/icon_theme.h"

namespace {

// The mode's work on an offscreen application; its failure becomes one line on the error stream and status 1.
int runMode(int argc, char** argv, const char* failurePrefix, const std::function<void(const QString&)>& work,
            const std::string& folder) {
    // Set before the application is built, because Qt picks its platform plugin in that
    // constructor.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    IconTheme::install();
    AutomaticUpdateChecks::setSuppressed(true);
    // A relative folder is resolved against the working folder: "out" started from /home/u becomes
    // /home/u/out.
    const QString absolute = QFileInfo(QFile::decodeName(QByteArray::fromStdString(folder))).absoluteFilePath();
    const std::optional<QString> failure = failureOf([&] { work(absolute); });
    if (!failure) return 0;
    std::fprintf(stderr, "%s%s\n", failurePrefix, failure->toUtf8().constData());
    return 1;
}

}  // namespace

int FennimarLauncher::main(int argc, char** argv) {
    // Copied before QApplication exists, since that removes the options Qt knows from argv.
    const std::vector<std::string> arguments(argv, argv + argc);
    const LaunchMode mode = LaunchMode::resolve(arguments);
    switch (mode.kind) {
        case LaunchMode::Kind::selfTest:
            return runMode(
                argc, argv, "Fennimar self-test failed: ",
                [&](const QString& root) {
                    // Runs inside runMode, after the application object that resources() needs.
                    InstallationTests::run(root, mode.selfTest, EngineAssets(InstalledTree::resources()));
                },
                mode.folder);
        case LaunchMode::Kind::preview:
            return runMode(argc, argv, "Preview failed: ", PreviewRender::run, mode.folder);
        case LaunchMode::Kind::window:
            break;
    }
    QApplication application(argc, argv);
    IconTheme::install();
    return FennimarVoiceApp().exec();
}
