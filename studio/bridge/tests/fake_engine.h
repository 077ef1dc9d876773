// Runs the fake engine with a script: see fake_engine.cpp for its commands.
#pragma once

#include <fcntl.h>

#include <QStringList>
#include <memory>

#include "bridge/engine_environment.h"
#include "bridge/engine_process.h"
#include "model/unique_fd.h"
#include "bridge_fixture.h"

// A job folder with its log, and processes of the fake engine that write into it.
class FakeRuns {
public:
    FakeRuns()
        : log_(::open(QFile::encodeName(logPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {}

    QString folder() const { return dir_.path(); }
    QString logPath() const { return dir_.path() + QStringLiteral("/engine.log"); }
    QByteArray log() const { return readAll(logPath()); }

    std::shared_ptr<EngineProcess> process(const QString& script, const QString& executable = FAKE_ENGINE,
                                           const QStringList& arguments = {}) const {
        std::vector<std::string> environment = EngineEnvironment::forEngine(EngineEnvironment::current(), 1);
        environment.push_back("FAKE_ENGINE=" + script.toStdString());
        return std::make_shared<EngineProcess>(
            EngineLaunch{executable, arguments, folder(), environment, log_.get(), 0});
    }

private:
    QTemporaryDir dir_;
    UniqueFd log_;
};
