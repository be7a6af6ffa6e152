#pragma once

#include <QByteArray>
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

namespace cvls::cli {

enum ExitCode : int {
    exitOk = 0,
    exitFailed = 1, // a statement failed, or the run was aborted
    exitUsage = 2,  // bad command line, the script cannot be read, no connection
    exitOutput = 3, // the output could not be written: the run stopped there
    // A run stopped by a signal ends with 128 + its number: 130 for SIGINT,
    // 143 for SIGTERM.
};

enum class Mode { None, ParseOnly, Run, ListDsn };
enum class OutputFormat { Text, Json, Csv };
enum class ConnectBy { None, ConnectString, Dsn, MdbFile };

// Everything the command line says, checked.
struct CliOptions
{
    Mode mode = Mode::None;
    bool help = false;
    bool version = false;
    QString file;
    // Where the file is among the arguments, and the name's bytes as the
    // command line gave them (set by the caller that has them).
    qsizetype fileArgument = -1;
    QByteArray fileNameBytes;
    QString delimiter = QStringLiteral("GO");
    bool postfix = false;
    // Whether the command line set them; otherwise the user's settings do.
    bool delimiterGiven = false;
    bool postfixGiven = false;
    OutputFormat format = OutputFormat::Text;
    // Running: how to connect (connectValue is the string, name or path).
    ConnectBy connectBy = ConnectBy::None;
    QString connectValue;
    QString user;
    // The name of the environment variable holding the password; the
    // password itself never appears on a command line.
    QString passwordEnv;
    bool continueOnError = false;
    // The run is one transaction: committed when it ends, rolled back when
    // it is aborted, cancelled or stopped by a signal.
    bool singleTransaction = false;
    // The longest a statement may run, in seconds (the driver's query
    // timeout); 0: no limit.
    int timeoutSeconds = 0;
    // Script commands (":setvar", ":r", ...): --script-commands, or any --var,
    // whose NAME=VALUE pairs win over the script's own ":setvar".
    bool scriptCommands = false;
    QList<QPair<QString, QString>> variables;
    // Whether the run goes into the run history (--no-history: never; else
    // as the user's settings say), kept for historyDays.
    bool history = true;
    int historyDays = 90;
};

// Fills options from the arguments (without the program name). Returns false
// with a one-line message in error when they make no sense.
bool ParseCommandLine(const QStringList &arguments, CliOptions &options, QString &error);

const char *UsageText();

// Takes the delimiter and postfix the command line left open from the user's
// settings (read only; never written).
void ApplySettingsDefaults(CliOptions &options);

} // namespace cvls::cli
