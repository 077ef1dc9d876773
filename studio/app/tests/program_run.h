// The built fennimar-voice run to its end in one of its command-line modes.
#pragma once

#include <QProcessEnvironment>
#include <QStringList>

struct ProgramRun {
    int status = -1;  // -1: crashed or still running after two minutes
    QStringList out;  // the lines of the output stream
    QString err;

    // With the test process's environment (its private HOME and XDG folders) but without QT_QPA_PLATFORM, which the
    // modes set themselves; extra adds or replaces variables.
    static ProgramRun of(const QStringList& arguments, const QProcessEnvironment& extra = {});
};
