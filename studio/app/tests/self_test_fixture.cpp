#include "self_test_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <cstdio>
#include <functional>

#include "app/check_list.h"
#include "app/installation_tests.h"
#include "app/real_generation_checks.h"
#include "engine_install.h"
#include "store/failure.h"

namespace {

// The failure is caught before the file is read, so lines printed before a throw are kept. rewind
// writes out what is still buffered and returns to the start. QFile does not own a handle opened
// this way, so fclose is still needed and also deletes the temporary file.
SelfTestRun captured(const std::function<void(std::FILE*)>& work) {
    std::FILE* out = std::tmpfile();
    SelfTestRun run;
    run.failure = failureOf([&] { work(out); });
    std::rewind(out);
    QFile file;
    file.open(out, QIODevice::ReadOnly);
    run.lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    file.close();
    std::fclose(out);
    return run;
}

}  // namespace

QJsonObject SelfTestFixture::report() const {
    QFile file(reportFile());
    // A report that cannot be opened gives an empty object, so comparisons on its fields fail
    // instead of the helper.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QStringList SelfTestFixture::testLibraries() const {
    return QDir(root()).entryList({QStringLiteral("run-*")}, QDir::Dirs, QDir::Name);
}

SelfTestRun SelfTestFixture::run(const SelfTestOptions& options, const EngineAssets& assets) const {
    return captured([&](std::FILE* out) { InstallationTests::run(root(), options, assets, out); });
}

SelfTestRun SelfTestFixture::runGeneration(const EngineAssets& assets) const {
    return captured([&](std::FILE* out) {
        CheckList list(out);
        const LocalLibrary library(root() + QStringLiteral("/run-generation"));
        RealGenerationChecks::run(library, assets, QUuid::createUuid(), QUuid::createUuid(), list);
    });
}

EngineAssets SelfTestFixture::fakeEngine(const QString& commands) {
    linkEngine(assets(), QStringLiteral(FAKE_ENGINE));
    script(commands);
    return assets();
}

QStringList passLines(const QStringList& lines) {
    QStringList names;
    for (const QString& line : lines) {
        // Drops the five characters of the prefix, the space included.
        if (line.startsWith(QStringLiteral("PASS "))) names << line.mid(5);
    }
    return names;
}
