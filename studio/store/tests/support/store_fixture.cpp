/*
 * Gives store tests a home folder of their own, one application object for the process, and stores
 * whose saves they can wait for. The environment is prepared before the application is made,
 * because Qt reads its platform setting at that moment. makeStore() remembers each store through a
 * weak pointer, and the functions that read the saved workspace first wait for those still alive,
 * so they do not see an older state.
 */
#include "store_fixture.h"

#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QThread>

#include "audio/audio_files.h"
#include "model/json_codec.h"

namespace {

// Qt expects the runtime folder to be open to its owner alone, so the mode is set explicitly
// instead of being left to the umask.
void setFolder(const char* variable, const QString& path) {
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    qputenv(variable, QFile::encodeName(path));
}

}  // namespace

void prepareStudioTestEnvironment() {
    static QTemporaryDir home;  // lives until the process ends, after every test
    setFolder("HOME", home.path());
    setFolder("XDG_DATA_HOME", home.path() + QStringLiteral("/.local/share"));
    setFolder("XDG_CONFIG_HOME", home.path() + QStringLiteral("/.config"));
    setFolder("XDG_CACHE_HOME", home.path() + QStringLiteral("/.cache"));
    setFolder("XDG_STATE_HOME", home.path() + QStringLiteral("/.local/state"));
    setFolder("XDG_RUNTIME_DIR", home.path() + QStringLiteral("/runtime"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing leaves the machine: a check that no test serves is refused on a loopback port where nobody listens.
    qputenv("FENNIMAR_UPDATE_URL", closedUpdateUrl);
    // A fixed locale keeps formatted numbers and dates the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void ensureStudioTestApplication() {
    // An application that exists already is kept, and the environment is then left as it is.
    if (QCoreApplication::instance()) return;
    prepareStudioTestEnvironment();
    // QGuiApplication keeps referring to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "studio_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives until the process ends, after every test
}

// Needs at least one text, since the first segment becomes the selected one.
Workspace narrationWorkspace(const QStringList& texts) {
    Workspace w;
    VoiceProject project;
    project.name = QStringLiteral("Narration");
    // Drops any segments a new project starts with, so the numbering begins at "Part 1".
    project.segments.clear();
    for (const QString& text : texts) {
        project.segments.push_back(
            Segment{.name = QStringLiteral("Part %1").arg(project.segments.size() + 1), .text = text});
    }
    // The ids are read before the project is moved into the workspace below.
    w.selectedProject = project.id;
    w.selectedSegment = project.segments.front().id;
    w.projects = {std::move(project)};
    return w;
}

// Handles events between checks, so work that needs this thread's event loop can go on. The
// condition is asked once more at the end, so one that came true in the last round still counts.
// If it holds at the start, no events are handled.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

void runEventLoop(int ms) {
    // The condition is never true, so the loop runs for the full time.
    waitUntil([] { return false; }, ms);
}

StoreFixture::StoreFixture() {
    ensureStudioTestApplication();
    QDir().mkpath(resources() + QStringLiteral("/Models"));
}

// The variable belongs to the whole process; left set, one test's script would reach the next.
StoreFixture::~StoreFixture() { qunsetenv("FAKE_ENGINE"); }

void StoreFixture::script(const QString& commands) { qputenv("FAKE_ENGINE", commands.toUtf8()); }

// Writes the file at its full path but gives back the path relative to the library, the form used
// for references such as "Voices/ANN.wav".
QString StoreFixture::silentTake(const QUuid& id) const {
    const QString path = QStringLiteral("Jobs/%1/take.wav").arg(JsonForm::uuidString(id));
    const QString file = library().url(path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    AudioFiles::generateSilence(file, 1);
    return path;
}

EngineAssets StoreFixture::assets() const {
    EngineAssets assets(resources());
    assets.preferencesFile = temp_.path() + QStringLiteral("/preferences.ini");
    return assets;
}

void StoreFixture::writeWorkspaceBytes(const QByteArray& bytes) const {
    library();
    QFile file(workspaceFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::unique_ptr<StudioStore> StoreFixture::makeStore(StudioPlatform platform, EngineAssets engine) const {
    auto store = std::make_unique<StudioStore>(library(), std::move(engine), std::move(platform));
    // The test owns the store. The weak pointer turns null when it is destroyed, and
    // waitForSaves() then passes over it.
    stores_.emplace_back(store.get());
    return store;
}

void StoreFixture::waitForSaves() const {
    for (const QPointer<StudioStore>& store : stores_) {
        if (store) store->waitForSaves();
    }
}

Workspace StoreFixture::storedWorkspace() const {
    waitForSaves();
    return library().load();
}

QByteArray StoreFixture::workspaceBytes() const {
    waitForSaves();
    QFile file(workspaceFile());
    // A workspace file that is missing or cannot be opened gives empty bytes, not a failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
