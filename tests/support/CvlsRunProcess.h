#pragma once

// Runs the cvls-run program built with the tests and collects what it said.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace cvls::test {

struct CliOutcome
{
    int exitCode = -1; // -1: it crashed or did not end within a minute
    QByteArray out, err;
};

inline CliOutcome RunCvlsRun(const QStringList &arguments,
                             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(CVLS_RUN_PATH), arguments);
    CliOutcome r;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

} // namespace cvls::test
