/*
 * Starts the program with a prepared environment, waits for it to end and returns its exit status
 * and both output streams.
 */
#include "program_run.h"

#include <QProcess>

ProgramRun ProgramRun::of(const QStringList& arguments, const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FENNIMAR_VOICE), arguments);
    ProgramRun run;
    // After two minutes the process is killed and reaped, and the untouched result reports -1 with
    // empty streams.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // An exit code means something only after a normal exit, so a crash keeps -1.
    if (process.exitStatus() == QProcess::NormalExit) run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
