#include "RunScript.h"

#include "ParseOnly.h"
#include "RunInterrupt.h"
#include "RunOutput.h"
#include "ScriptInput.h"
#include "common/AppError.h"
#include "connections/ConnectionStrings.h"
#include "connections/DataSources.h"
#include "documents/ScriptFile.h"
#include "execution/BatchRunner.h"
#include "execution/Connection.h"
#include "execution/ErrorAction.h"
#include "parsing/ScriptSplitter.h"

#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace cvls::cli {

namespace {

// Runs statements on the connection, handing rows straight to the output
// when it takes them that way.
class OutputExecutor : public StatementExecutor
{
public:
    OutputExecutor(Connection &connection, RowReceiver *receiver) : mConnection(connection), mReceiver(receiver) {}
    ExecOutcome Execute(QStringView sql) override
    {
        return mReceiver ? mConnection.Execute(sql, *mReceiver) : mConnection.Execute(sql);
    }

private:
    Connection &mConnection;
    RowReceiver *mReceiver;
};

// A driver's message could quote what it was given: never let the password out.
QString scrubbed(QString text, const QString &password)
{
    if (password.size() >= 3)
        text.replace(password, QStringLiteral("***"));
    return text;
}

} // namespace

int ListDataSources()
{
    Sink out(stdout);
    for (const DataSourceInfo &ds : GetDataSourceNames()) {
        out.put(ds.name);
        out.put('\t');
        out.put(ds.description);
        out.put('\n');
    }
    out.flush();
    return out.failed() ? exitUsage : exitOk;
}

int RunScriptFile(const CliOptions &options)
{
    QString connectionString;
    switch (options.connectBy) {
    case ConnectBy::Dsn:
        connectionString = DsnConnectionString(options.connectValue);
        break;
    case ConnectBy::MdbFile:
        if (!QFileInfo(options.connectValue).isFile()) {
            ReportError(QStringLiteral("%1: the database file does not exist").arg(options.connectValue));
            return exitUsage;
        }
    {
        QString noDriver;
        const QString driver = FindAccessDriver(&noDriver);
        if (driver.isEmpty()) {
            ReportError(noDriver);
            return exitUsage;
        }
        connectionString = AccessConnectionString(options.connectValue, driver);
        break;
    }
    default:
        connectionString = options.connectValue;
        break;
    }
    QString password;
    if (!options.passwordEnv.isEmpty()) {
        const QByteArray var = options.passwordEnv.toLocal8Bit();
        if (!qEnvironmentVariableIsSet(var.constData())) {
            ReportError(QStringLiteral("the environment variable %1 is not set").arg(options.passwordEnv));
            return exitUsage;
        }
        password = qEnvironmentVariable(var.constData());
    }

    ScriptFileText script;
    try {
        script = LoadCommandLineScript(options.file, options.fileNameBytes);
    } catch (const AppError &e) {
        ReportError(e.description());
        return exitUsage;
    }
    StatementList statements;
    const qsizetype count = SplitScript(statements, script.text, options.delimiter, options.postfix);
    script.text = QString();

    Connection connection;
    // CSV rows are written while they are fetched: ask the driver to fetch
    // them one by one too instead of holding the whole result first.
    connection.setIncrementalResults(options.format == OutputFormat::Csv);
    QString error;
    const bool opened = options.connectBy == ConnectBy::Dsn
        ? connection.OpenDataSource(options.connectValue, options.user, password, &error)
        : connection.Open(connectionString, options.user, password, &error);
    if (!opened) {
        ReportError(QStringLiteral("cannot connect with \"%1\": %2")
                        .arg(StripPassword(connectionString), scrubbed(error, password)));
        return exitUsage;
    }
    password.fill(u' ');
    connection.setQueryTimeout(options.timeoutSeconds);

    Sink out(stdout);
    Sink err(stderr);
    out.setLock(&OutputLock());
    err.setLock(&OutputLock());
    const auto output = RunOutput::create(options.format, out, err);

    // Each statement is written and flushed when the next one starts, and its
    // rows are dropped then: a long script never holds all its results, and
    // what finished is out before a slow statement or a signal.
    qsizetype written = 0;
    RunReport soFar; // the statements written so far
    // The statements the run goes through; fewer once it stopped early. Read
    // by the watcher: changed under OutputLock only.
    qsizetype planned = statements.size();
    auto writeUpTo = [&](qsizetype end) {
        if (written >= end || written >= statements.size())
            return;
        std::lock_guard guard(OutputLock());
        for (; written < end && written < statements.size(); ++written) {
            output->statement(written, statements[written]);
            ++soFar.executed;
            ++(statements[written].Status == ssError ? soFar.errors : soFar.successful);
            statements[written].Results.reset();
            statements[written].Details.reset();
        }
        out.flush();
        err.flush();
    };
    // The answer to every failure is the option's; through the same prompt
    // callback the window uses.
    int32_t lastAction = options.continueOnError ? eaContinue : eaAbort;
    const int32_t answer = lastAction;
    RunCallbacks callbacks;
    callbacks.progress = [&](qsizetype index, qsizetype, const QString &) { writeUpTo(index); };
    callbacks.prompt = [answer](int32_t, qsizetype) { return answer; };
    // A signal stops the run: the statement running is cancelled, none
    // starts after it, and the signal's number becomes the exit status.
    std::atomic<int> stopSignal{0};
    callbacks.stopRequested = [&stopSignal] { return stopSignal.load() != 0; };

    // Asked to stop before the output begins: a signal from then on reaches
    // the run, never a closing that names a statement the run may still start.
    struct CancelScope
    {
        ~CancelScope() { SetInterruptCancel(nullptr); }
    } cancelScope;
    SetInterruptCancel([&connection, &stopSignal](int sig) {
        // A driver that cannot cancel would keep the statement running: the
        // watcher ends the process instead.
        if (!connection.canCancel())
            return false;
        int none = 0;
        stopSignal.compare_exchange_strong(none, sig);
        connection.Cancel();
        return true;
    });
    // Once the run's output is complete (or this frame is left), a late
    // signal adds nothing to it.
    const auto nothingMore = [](const char *, QByteArray &, QByteArray &) {};
    struct ClosingScope
    {
        decltype(nothingMore) closing;
        ~ClosingScope() { SetInterruptClosing(closing); }
    } closingScope{nothingMore};
    {
        std::lock_guard guard(OutputLock());
        output->begin(count);
        out.flush();
        SetInterruptClosing([&](const char *signalName, QByteArray &closeOut, QByteArray &closeErr) {
            // The statement after those written was running.
            RunReport stopped = soFar;
            stopped.count = count;
            if (written < planned) {
                stopped.aborted = true;
                stopped.stop = RunReport::Stop::CancelledDuring;
                stopped.stoppedAt = written;
            }
            output->interrupted(stopped, signalName, closeOut, closeErr);
        });
    }
    OutputExecutor executor(connection, output->rowReceiver());
    const RunReport report = RunStatements(statements, executor, lastAction, callbacks);
    // From here a signal ends the process through the watcher's closing.
    SetInterruptCancel(nullptr);
    const int stoppedBy = stopSignal.load();
    {
        std::lock_guard guard(OutputLock());
        planned = statements.size();
    }
    writeUpTo(statements.size());
    {
        std::lock_guard guard(OutputLock());
        output->end(report, stoppedBy ? InterruptSignalName(stoppedBy) : nullptr);
        out.flush();
        err.flush();
        SetInterruptClosing(nothingMore);
    }
    connection.Close();
    if (out.failed()) {
        ReportError(QStringLiteral("cannot write the output"));
        return exitUsage;
    }
    if (stoppedBy)
        return 128 + stoppedBy;
    return report.errors == 0 && !report.aborted ? exitOk : exitFailed;
}

} // namespace cvls::cli
