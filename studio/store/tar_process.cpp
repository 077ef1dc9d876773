#include "store/tar_process.h"

#include <QProcess>
#include <stdexcept>

namespace TarProcess {

namespace {

[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

}  // namespace

void run(const QStringList& arguments, const QString& action, const Reader& reader) {
    QProcess tar;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    tar.setProcessEnvironment(environment);
    tar.setProcessChannelMode(QProcess::MergedChannels);
    tar.start(QStringLiteral("tar"), arguments);
    if (!tar.waitForStarted(-1)) fail(QStringLiteral("tar could not be run: ") + tar.errorString());
    QByteArray kept;
    const auto take = [&](const QByteArray& line) {
        if (!reader(line) && kept.isEmpty()) kept = line;
    };
    const auto readLines = [&] {
        while (tar.canReadLine()) take(tar.readLine().chopped(1));
    };
    try {
        while (tar.state() != QProcess::NotRunning) {
            tar.waitForReadyRead(1000);
            readLines();
        }
        readLines();
        if (!tar.atEnd()) take(tar.readAll());
    } catch (...) {
        tar.kill();
        tar.waitForFinished(-1);
        throw;
    }
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        fail(QStringLiteral("tar could not %1 the archive (status %2): %3")
                 .arg(action)
                 .arg(tar.exitCode())
                 .arg(QString::fromLocal8Bit(kept).trimmed()));
    }
}

}  // namespace TarProcess
