/*
 * Runs a list of statements one after another through an executor, writes each outcome into its
 * statement and sums the run up in a report with texts for the user. RunStatements settles the
 * transaction around runEach, which sends a statement, records success or failure and lets
 * afterFailure choose whether to go on. A stop cuts the list behind the statement it is booked on,
 * so the list ends at stoppedAt. The last prompt answer goes back to the caller through
 * lastErrorPromptAction, and the rollback flag carries the user's choice from the prompt to the
 * end of the transaction.
 */
#include "execution/BatchRunner.h"

#include "execution/ErrorAction.h"
#include "execution/ResultSet.h"
#include "parsing/ScriptCommands.h"

#include <QElapsedTimer>
#include <QStringList>

#include <exception>

namespace cvls {

namespace {
const QString kRanSuccessfully = QStringLiteral("Ran Successfully");

// An exception's text becomes the description of a fresh outcome, so a throwing executor does not
// leave the loop with the list half recorded.
ExecOutcome executeTimed(StatementExecutor &executor, QStringView sql)
{
    QElapsedTimer clock;
    clock.start();
    ExecOutcome outcome;
    try {
        outcome = executor.Execute(sql);
    } catch (const std::exception &e) {
        outcome = ExecOutcome{};
        outcome.description = QString::fromLocal8Bit(e.what());
    }
    // Only a negative time is replaced by the clock's; a time the executor reported, 0 included,
    // stays.
    if (outcome.details.elapsedMs < 0)
        outcome.details.elapsedMs = clock.elapsed();
    return outcome;
}

void recordSuccess(SQLStatement &statement, ExecOutcome &outcome)
{
    statement.Message = kRanSuccessfully;
    statement.Results = std::move(outcome.results);
    QList<std::shared_ptr<ResultSet>> &more = outcome.details.moreResults;
    if (statement.Results && statement.Results->State() == 0)
        statement.Results.reset();
    // The first further result moves up when the main one is absent or was dropped above. It is
    // taken out of the list, so it does not appear in both places.
    if (!statement.Results && !more.isEmpty())
        statement.Results = more.takeFirst();
    statement.Status = statement.Results ? ssRows : ssOK;
    statement.Pane = statement.Results ? opData : opSQL;
}

QString firstLine(const QString &text)
{
    // The cut is at the LF; trimming then also removes the CR of a CR LF.
    const qsizetype end = text.indexOf(u'\n');
    return (end < 0 ? text : text.left(end)).trimmed();
}
} // namespace

QString RunReport::text() const
{
    return QStringLiteral("%1 SQL statements were executed.\r\n%2 SQL statements were successful.\r\n"
                          "%3 SQL statements had errors.")
        .arg(executed)
        .arg(successful)
        .arg(errors);
}

QString RunReport::stopText() const
{
    // stoppedAt counts from 0: 2 in a run of 10 reads "3 of 10".
    const QString at = QStringLiteral("%1 of %2").arg(stoppedAt + 1).arg(count);
    switch (stop) {
    case Stop::None:
        return {};
    case Stop::Aborted:
        // Both texts go into one arg() call, so a "%1" within the message is not replaced in turn.
        return QStringLiteral("The run was aborted at statement %1, which failed: %2").arg(at, firstLine(stopMessage));
    case Stop::CancelledDuring:
        return QStringLiteral("The run was cancelled during statement %1.").arg(at);
    case Stop::CancelledAfter:
        return QStringLiteral("The run was cancelled after statement %1.").arg(at);
    }
    return {};
}

QString RunReport::transactionText() const
{
    switch (transaction) {
    case Transaction::None:
        return {};
    case Transaction::Committed:
        return QStringLiteral("Committed.");
    case Transaction::RolledBack:
        return QStringLiteral("Rolled back.");
    case Transaction::CommitFailed:
        return QStringLiteral("The commit failed, the transaction was rolled back: %1").arg(firstLine(transactionError));
    case Transaction::RollbackFailed:
        return QStringLiteral("The rollback failed: %1").arg(firstLine(transactionError));
    }
    return {};
}

QString FailureListText(const StatementList &statements, const RunReport &report, qsizetype limit)
{
    // A message's first line can still be a page long.
    constexpr qsizetype kMaxLine = 300;
    // For these two stops stopText already names the statement, so the list leaves it out. After
    // CancelledAfter a failure of the last statement is listed like the others.
    const bool stopShown = report.stop == RunReport::Stop::Aborted || report.stop == RunReport::Stop::CancelledDuring;
    QStringList lines;
    qsizetype more = 0;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (statements.at(i).Status != ssError || (stopShown && i == report.stoppedAt))
            continue;
        // Failures beyond the limit are only counted: five of them with a limit of 2 give two
        // lines and "and 3 more".
        if (lines.size() == limit) {
            ++more;
            continue;
        }
        QString message = firstLine(statements.at(i).Message);
        // Keeps 297 characters, so that the message with its dots is exactly 300 long.
        if (message.size() > kMaxLine)
            message = message.left(kMaxLine - 3) + QStringLiteral("...");
        lines << QStringLiteral("Statement %1: %2").arg(i + 1).arg(message);
    }
    if (more > 0)
        lines << QStringLiteral("and %1 more").arg(more);
    return lines.join(QStringLiteral("\r\n"));
}

namespace {

// The statement's outcome; one whose script commands failed is not sent.
ExecOutcome sendStatement(const SQLStatement &statement, StatementExecutor &executor)
{
    if (statement.Origin && !statement.Origin.failure().isEmpty()) {
        ExecOutcome outcome;
        outcome.description = statement.Origin.failure();
        outcome.details.elapsedMs = 0;
        return outcome;
    }
    return executeTimed(executor, statement.SQLText.view());
}

// A failed statement keeps no rows, neither main nor further ones. The further results are cleared
// first because the details become const once they are shared.
void recordFailure(SQLStatement &statement, ExecOutcome &outcome)
{
    outcome.details.moreResults.clear();
    statement.Details = std::make_shared<const StatementDetails>(std::move(outcome.details));
    statement.Results.reset();
    statement.Message = outcome.description;
    statement.Status = ssError;
    statement.Pane = opMessage;
}

// After Continue and CancelAfter the failed statement counts as executed with an error; after
// Abort it counts as neither.
enum class AfterFailure { Continue, Abort, CancelAfter };

// What the run does after statement i failed: the script's ":on error" or
// the user's answer; errors are those ignored so far.
AfterFailure afterFailure(const StatementOriginRef &origin, qsizetype i, qsizetype errors, const RunCallbacks &callbacks,
                          bool inTransaction, int32_t &userAction, int32_t &lastErrorPromptAction, bool &rollback)
{
    // ":on error" in the script answers for the user, unremembered.
    const ScriptErrorMode scripted = origin ? origin.onError() : ScriptErrorMode::Prompt;
    if (scripted == ScriptErrorMode::Exit)
        return AfterFailure::Abort;
    if (scripted == ScriptErrorMode::Ignore)
        return AfterFailure::Continue;
    // Ignore All silences the prompt only once this run has counted an error. An answer left from
    // an earlier run therefore preselects the prompt for a first failure but does not skip it.
    // Without a prompt callback the current answer simply stands.
    if (!(userAction == eaIgnoreAll && errors != 0)) {
        if (callbacks.prompt)
            userAction = callbacks.prompt(userAction, i);
        lastErrorPromptAction = userAction;
    }
    // Outside a transaction Abort & Rollback only stops.
    if (userAction == eaAbort || userAction == eaRollback) {
        rollback = userAction == eaRollback && inTransaction;
        return AfterFailure::Abort;
    }
    // Cancelled while the prompt was up: stop after this statement.
    if (callbacks.stopRequested && callbacks.stopRequested())
        return AfterFailure::CancelAfter;
    return AfterFailure::Continue;
}

// inTransaction: Abort & Rollback is offered and acted on (an abort that
// rolls back sets rollback).
RunReport runEach(StatementList &statements, StatementExecutor &executor, int32_t &lastErrorPromptAction,
                  const RunCallbacks &callbacks, bool inTransaction, bool &rollback)
{
    RunReport report;
    const qsizetype count = statements.size();
    report.count = count;
    qsizetype errors = 0;
    qsizetype executed = count;
    // The prompt starts on the last answer; outside a transaction there is
    // nothing to roll back.
    int32_t userAction = lastErrorPromptAction == eaRollback && !inTransaction ? int32_t(eaAbort)
                                                                               : lastErrorPromptAction;
    // ran is the number of statements that count as executed, which can be less than the list
    // keeps. Aborting at index 3 of 10 keeps four statements but reports three executed; with one
    // earlier ignored error, two were successful.
    auto stopHere = [&](qsizetype i, RunReport::Stop why, qsizetype ran) {
        statements.resize(i + 1);
        executed = ran;
        report.aborted = true;
        report.stop = why;
        report.stoppedAt = i;
    };
    auto stopRequested = [&] { return callbacks.stopRequested && callbacks.stopRequested(); };

    for (qsizetype i = 0; i < count; ++i) {
        // The first statement is sent without asking. A stop noticed before statement i is booked
        // on the one before it, the last that finished, with i statements run.
        if (i > 0 && stopRequested()) {
            stopHere(i - 1, RunReport::Stop::CancelledAfter, i);
            break;
        }
        if (callbacks.progress)
            callbacks.progress(i, count, QStringLiteral("Running SQL %1 of %2").arg(i + 1).arg(count));

        SQLStatement &statement = statements[i];
        const StatementOriginRef origin = statement.Origin;
        ExecOutcome outcome = sendStatement(statement, executor);
        if (outcome.ok) {
            // Has to come before the details are moved into the statement, since it may take a
            // result out of them.
            recordSuccess(statement, outcome);
            statement.Details = std::make_shared<const StatementDetails>(std::move(outcome.details));
            continue;
        }

        // Read now, because recordFailure moves the details out of the outcome.
        const bool cancelled = outcome.details.cancelled;
        recordFailure(statement, outcome);

        // A cancelled statement counts as the Abort answer would, unasked.
        if (cancelled || stopRequested()) {
            stopHere(i, RunReport::Stop::CancelledDuring, i);
            break;
        }
        const AfterFailure next = afterFailure(origin, i, errors, callbacks, inTransaction, userAction,
                                               lastErrorPromptAction, rollback);
        if (next == AfterFailure::Abort) {
            stopHere(i, RunReport::Stop::Aborted, i);
            report.stopMessage = statement.Message;
            break;
        }
        ++errors;
        // The failure was already dealt with and counted, so this statement is included in the
        // executed ones: i + 1, not i.
        if (next == AfterFailure::CancelAfter) {
            stopHere(i, RunReport::Stop::CancelledAfter, i + 1);
            break;
        }
    }

    report.executed = executed;
    report.errors = errors;
    report.successful = executed - errors;
    return report;
}

} // namespace

RunReport RunStatements(StatementList &statements, StatementExecutor &executor,
                        int32_t &lastErrorPromptAction, const RunCallbacks &callbacks, bool oneTransaction)
{
    bool rollback = false;
    // Without transaction support the option has no effect: the statements run one by one, and
    // Abort & Rollback is treated as a plain abort.
    if (!oneTransaction || !executor.supportsTransactions())
        return runEach(statements, executor, lastErrorPromptAction, callbacks, false, rollback);

    QString error;
    if (!executor.BeginTransaction(&error)) {
        // Nothing runs outside the transaction that was asked for: the
        // first statement fails with the reason, unsent.
        RunReport report;
        report.count = statements.size();
        // Drops the statements behind the first, as an abort at index 0 does, so the failure text
        // has one place to stand.
        statements.resize(1);
        SQLStatement &first = statements[0];
        first.Results.reset();
        first.Details.reset();
        first.Message = QStringLiteral("The transaction could not be started: ") + error;
        first.Status = ssError;
        first.Pane = opMessage;
        report.aborted = true;
        report.stop = RunReport::Stop::Aborted;
        report.stoppedAt = 0;
        report.stopMessage = first.Message;
        return report;
    }
    RunReport report = runEach(statements, executor, lastErrorPromptAction, callbacks, true, rollback);
    // A cancel that came while the last prompt was up, or after the last
    // statement, rolls back too.
    const bool cancelled = report.stop == RunReport::Stop::CancelledDuring
        || report.stop == RunReport::Stop::CancelledAfter || (callbacks.stopRequested && callbacks.stopRequested());
    // A plain Abort, or an exit by the script's ":on error", still commits what ran before the
    // failure. Only the Abort & Rollback answer or a cancel discards it.
    const bool commit = !rollback && !cancelled;
    if (executor.EndTransaction(commit, &error))
        report.transaction = commit ? RunReport::Transaction::Committed : RunReport::Transaction::RolledBack;
    else {
        report.transaction = commit ? RunReport::Transaction::CommitFailed : RunReport::Transaction::RollbackFailed;
        report.transactionError = error;
    }
    return report;
}

} // namespace cvls
