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

// Runs cvls-run with the arguments and then a file name given as raw bytes
// (QProcess can only pass text): through the shell, the name's bytes written
// as octal escapes for printf.
inline CliOutcome RunCvlsRunOnRawName(const QStringList &arguments, const QByteArray &name,
                                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QString octal;
    for (const char c : name)
        octal += QStringLiteral("\\%1").arg(static_cast<unsigned char>(c), 3, 8, QLatin1Char('0'));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("n=$1; shift; exec \"$0\" \"$@\" \"$(printf \"$n\")\""),
                              QStringLiteral(CVLS_RUN_PATH), octal}
                      + arguments);
    CliOutcome r;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

} // namespace cvls::test
