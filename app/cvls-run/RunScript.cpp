#include "RunScript.h"

#include "ParseOnly.h"
#include "RunInterrupt.h"
#include "RunOutput.h"
#include "ScriptInput.h"
#include "ScriptSplitting.h"
#include "common/AppError.h"
#include "connections/ConnectionRequest.h"
#include "connections/DataSources.h"
#include "documents/ScriptFile.h"
#include "execution/BatchRunner.h"
#include "execution/Connection.h"
#include "execution/ErrorAction.h"
#include "history/RecordingExecutor.h"
#include "history/RunHistory.h"
#include "parsing/ScriptSplitter.h"


#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace cvls::cli {

namespace {

// Runs statements on the connection, handing rows straight to the output
// when it takes them that way. Counts the statements that have finished.
class OutputExecutor : public StatementExecutor
{
public:
    OutputExecutor(Connection &connection, RowReceiver *receiver) : mConnection(connection), mReceiver(receiver) {}
    ExecOutcome Execute(QStringView sql) override
    {
        ExecOutcome outcome = mReceiver ? mConnection.Execute(sql, *mReceiver) : mConnection.Execute(sql);
        ++mFinished;
        return outcome;
    }
    qsizetype finished() const { return mFinished; }
    bool supportsTransactions() const override { return mConnection.supportsTransactions(); }
    bool BeginTransaction(QString *description) override { return mConnection.BeginTransaction(description); }
    bool EndTransaction(bool commit, QString *description) override
    {
        return mConnection.EndTransaction(commit, description);
    }

private:
    Connection &mConnection;
    RowReceiver *mReceiver;
    qsizetype mFinished = 0;
};

// A driver's message could quote what it was given: never let the password out.
QString scrubbed(QString text, const QString &password)
{
    if (password.size() >= 3)
        text.replace(password, QStringLiteral("***"));
    return text;
}

// True when text holds nothing a database would run: blanks and line
// comments (block comments are gone once the script is split).
bool nothingButComments(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace())
            continue;
        if (text.sliced(i).startsWith(u"--")) {
            while (i < text.size() && text[i] != u'\n')
                ++i;
            continue;
        }
        return false;
    }
    return true;
}

// One run of a script, after it was read and split: the output, then the
// run on a connection, then the report and the exit status. Each statement
// is written and flushed before the next one starts, and its rows are
// dropped then: a long script never holds all its results, and what
// finished is out before a slow statement or a signal.
class ScriptRun
{
public:
    ScriptRun(const CliOptions &options, StatementList statements, qsizetype count)
        : mOptions(options), mStatements(std::move(statements)), mCount(count), mPlanned(mStatements.size())
    {
        mOut.setLock(&OutputLock());
        mErr.setLock(&OutputLock());
        mOutput = RunOutput::create(options.format, mOut, mErr);
        // A signal before the run began: nothing ran, and JSON still gets
        // its whole document.
        SetInterruptClosing([this](const char *signalName, QByteArray &closeOut, QByteArray &closeErr) {
            mOutput->notStarted(mCount, signalName, closeOut, closeErr);
        });
    }
    // Once the run's output is complete (or the run is left), a late signal
    // adds nothing to it.
    ~ScriptRun() { SetInterruptClosing(nothingMore); }
    ScriptRun(const ScriptRun &) = delete;
    ScriptRun &operator=(const ScriptRun &) = delete;

    // A script of blanks and comments: said, and nothing is run.
    bool empty() const
    {
        return std::all_of(mStatements.cbegin(), mStatements.cend(),
                           [](const SQLStatement &st) { return nothingButComments(st.SQLText.view()); });
    }
    int reportNothingToRun()
    {
        mOutput->nothingToRun(mErr);
        mOut.flush();
        mErr.flush();
        return mOut.failed() || mErr.failed() ? exitOutput : exitOk;
    }

    // Statements are recorded there as they finish (none when null).
    void setHistory(RunHistory *history) { mHistory = history; }

    int runOn(Connection &connection)
    {
        const RunReport report = run(connection);
        connection.Close();
        return exitStatus(report);
    }

private:
    static void nothingMore(const char *, QByteArray &, QByteArray &) {}

    RunReport run(Connection &connection)
    {
        // The answer to every failure is the option's; through the same
        // prompt callback the window uses.
        // In one transaction an abort rolls back.
        int32_t lastAction = mOptions.continueOnError ? eaContinue
            : mOptions.singleTransaction              ? eaRollback
                                                      : eaAbort;
        const int32_t answer = lastAction;
        RunCallbacks callbacks;
        callbacks.prompt = [answer](int32_t, qsizetype) { return answer; };
        // The first failed write stops the run: what follows could not be
        // shown, and a statement run unseen could change data unasked.
        const auto onWriteFailure = [this, &connection] {
            mWriteFailed = true;
            connection.Cancel();
        };
        mOut.setOnFailure(onWriteFailure);
        mErr.setOnFailure(onWriteFailure);
        OutputExecutor executor(connection, mOutput->rowReceiver());
        // Asked before each statement after the first: what finished is
        // written first, so that a failed write keeps the next one from
        // starting. A signal that comes while it is written finds the next
        // statement running and cancels it, as it would without the write.
        callbacks.stopRequested = [this, &executor] {
            const bool signalled = mStopSignal.load() != 0;
            writeUpTo(executor.finished());
            return signalled || mWriteFailed;
        };

        // A signal stops the run: the statement running is cancelled, none
        // starts after it, and the signal's number becomes the exit status.
        // Set before the output begins, so that a signal from then on reaches
        // the run, never a closing that names a statement it may still start.
        SetInterruptCancel([this, &connection](int sig) {
            // A driver that cannot cancel would keep the statement running:
            // the watcher ends the process instead.
            if (!connection.canCancel())
                return false;
            int none = 0;
            mStopSignal.compare_exchange_strong(none, sig);
            connection.Cancel();
            return true;
        });
        {
            std::lock_guard guard(OutputLock());
            mOutput->begin(mCount);
            mOut.flush();
            SetInterruptClosing([this](const char *signalName, QByteArray &closeOut, QByteArray &closeErr) {
                // The statement after those written was running.
                RunReport stopped = mSoFar;
                stopped.count = mCount;
                if (mWritten < mPlanned) {
                    stopped.aborted = true;
                    stopped.stop = RunReport::Stop::CancelledDuring;
                    stopped.stoppedAt = mWritten;
                }
                // A process ended before its commit commits nothing.
                stopped.transaction = mTransaction;
                mOutput->interrupted(stopped, signalName, closeOut, closeErr);
            });
        }
        RecordingExecutor recording(executor, mHistory, connection.ConnectionString(),
                                    QFileInfo(mOptions.file).absoluteFilePath());
        const bool oneTransaction = mOptions.singleTransaction && connection.supportsTransactions();
        if (oneTransaction) {
            std::lock_guard guard(OutputLock());
            mTransaction = RunReport::Transaction::RolledBack;
        }
        const RunReport report = mWriteFailed
            ? RunReport()
            : RunStatements(mStatements, recording, lastAction, callbacks, oneTransaction);
        // From here a signal ends the process through the watcher's closing.
        SetInterruptCancel(nullptr);
        {
            std::lock_guard guard(OutputLock());
            mPlanned = mStatements.size();
            mTransaction = report.transaction;
        }
        writeUpTo(mStatements.size());
        {
            std::lock_guard guard(OutputLock());
            const int stoppedBy = mStopSignal.load();
            mOutput->end(report, stoppedBy ? InterruptSignalName(stoppedBy) : nullptr);
            mOut.flush();
            mErr.flush();
            SetInterruptClosing(nothingMore);
        }
        return report;
    }

    void writeUpTo(qsizetype end)
    {
        if (mWritten >= end || mWritten >= mStatements.size())
            return;
        std::lock_guard guard(OutputLock());
        for (; mWritten < end && mWritten < mStatements.size(); ++mWritten) {
            SQLStatement &statement = mStatements[mWritten];
            mOutput->statement(mWritten, statement);
            ++mSoFar.executed;
            ++(statement.Status == ssError ? mSoFar.errors : mSoFar.successful);
            statement.Results.reset();
            statement.Details.reset();
        }
        mOut.flush();
        mErr.flush();
    }

    int exitStatus(const RunReport &report) const
    {
        if (mWriteFailed) {
            const int why = mOut.failed() ? mOut.failure() : mErr.failure();
            ReportError(QStringLiteral("cannot write the output")
                        + (why ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(why)) : QString()));
            return exitOutput;
        }
        if (const int stoppedBy = mStopSignal.load())
            return 128 + stoppedBy;
        const bool ended = report.transaction != RunReport::Transaction::CommitFailed
            && report.transaction != RunReport::Transaction::RollbackFailed;
        return report.errors == 0 && !report.aborted && ended ? exitOk : exitFailed;
    }

    const CliOptions &mOptions;
    StatementList mStatements;
    const qsizetype mCount;
    Sink mOut{stdout};
    Sink mErr{stderr};
    std::unique_ptr<RunOutput> mOutput;
    qsizetype mWritten = 0;
    RunReport mSoFar; // the statements written so far
    // The statements the run goes through; fewer once it stopped early.
    // Read by the watcher: changed under OutputLock only.
    qsizetype mPlanned;
    std::atomic<int> mStopSignal{0};
    bool mWriteFailed = false;
    // What a signal that ends the process leaves of the transaction; under
    // OutputLock.
    RunReport::Transaction mTransaction = RunReport::Transaction::None;
    RunHistory *mHistory = nullptr;
};

// The connection the options name, built as the window's dialog builds
// it; false after saying why there is none.
bool connectionRequest(const CliOptions &options, ConnectionRequest &request)
{
    const int32_t type = options.connectBy == ConnectBy::Dsn ? ctDSN
        : options.connectBy == ConnectBy::MdbFile            ? ctFile
                                                             : ctConnectString;
    const QString &value = options.connectValue;
    try {
        // --mdb names an Access file whatever its extension.
        request = BuildConnection(type, value, value, value, FileKind::Access);
    } catch (const AppError &e) {
        ReportError(e.description());
        return false;
    }
    if (request.proceed)
        return true;
    if (type == ctFile)
        ReportError(QStringLiteral("%1: the database file does not exist").arg(value));
    else if (type == ctDSN)
        ReportError(QStringLiteral("no data source name was given"));
    else
        ReportError(QStringLiteral("the connection string is empty"));
    return false;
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
    ConnectionRequest request;
    if (!connectionRequest(options, request))
        return exitUsage;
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
    qsizetype count = 0;
    try {
        count = SplitCommandLineScript(statements, script.text, options);
    } catch (const AppError &e) {
        ReportError(e.description());
        return exitUsage;
    }
    script.text = QString();

    ScriptRun run(options, std::move(statements), count);
    if (run.empty())
        return run.reportNothingToRun();

    Connection connection;
    // CSV rows are written while they are fetched: ask the driver to fetch
    // them one by one too instead of holding the whole result first.
    connection.setIncrementalResults(options.format == OutputFormat::Csv);
    QString error;
    const bool opened = request.type == ctDSN
        ? connection.OpenDataSource(request.source, options.user, password, &error)
        : connection.Open(request.connectionString, options.user, password, &error);
    if (!opened) {
        ReportError(QStringLiteral("cannot connect with \"%1\": %2")
                        .arg(StripPassword(request.connectionString), scrubbed(error, password)));
        return exitUsage;
    }
    password.fill(u' ');
    connection.setQueryTimeout(options.timeoutSeconds);
    if (options.timeoutSeconds > 0 && !connection.canLimitStatements())
        ReportError(QStringLiteral("warning: the driver (%1) can neither time out nor cancel a statement: "
                                   "--timeout %2 cannot be held, statements run as long as they take")
                        .arg(connection.driverName())
                        .arg(options.timeoutSeconds));
    if (options.singleTransaction && !connection.supportsTransactions())
        ReportError(QStringLiteral("warning: the driver (%1) has no transactions: --single-transaction cannot "
                                   "be held, each statement takes effect on its own")
                        .arg(connection.driverName()));

    // A history that cannot be used is said once; the run goes on without it.
    std::unique_ptr<RunHistory> history;
    if (options.history) {
        history = std::make_unique<RunHistory>(RunHistory::DefaultPath());
        if (!history->open(options.historyDays))
            ReportError(QStringLiteral("warning: no run history: %1").arg(history->takeFailure()));
        else
            run.setHistory(history.get());
    }
    const int status = run.runOn(connection);
    if (history) {
        history->flush();
        if (const QString failure = history->takeFailure(); !failure.isEmpty())
            ReportError(QStringLiteral("warning: the run history stopped: %1").arg(failure));
    }
    return status;
}

} // namespace cvls::cli
