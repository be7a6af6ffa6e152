#include "execution/BatchRunner.h"

#include "execution/ErrorAction.h"
#include "execution/ResultSet.h"
#include "parsing/ScriptCommands.h"

#include <QElapsedTimer>

#include <exception>

namespace cvls {

namespace {
const QString kRanSuccessfully = QStringLiteral("Ran Successfully");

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
    if (!statement.Results && !more.isEmpty())
        statement.Results = more.takeFirst();
    statement.Status = statement.Results ? ssRows : ssOK;
    statement.Pane = statement.Results ? opData : opSQL;
}

QString firstLine(const QString &text)
{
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
    const QString at = QStringLiteral("%1 of %2").arg(stoppedAt + 1).arg(count);
    switch (stop) {
    case Stop::None:
        return {};
    case Stop::Aborted:
        return QStringLiteral("The run was aborted at statement %1, which failed: %2").arg(at, firstLine(stopMessage));
    case Stop::CancelledDuring:
        return QStringLiteral("The run was cancelled during statement %1.").arg(at);
    case Stop::CancelledAfter:
        return QStringLiteral("The run was cancelled after statement %1.").arg(at);
    }
    return {};
}

RunReport RunStatements(StatementList &statements, StatementExecutor &executor,
                        int32_t &lastErrorPromptAction, const RunCallbacks &callbacks)
{
    RunReport report;
    const qsizetype count = statements.size();
    report.count = count;
    qsizetype errors = 0;
    qsizetype executed = count;
    bool promptCreated = false;
    int32_t userAction = eaAbort;
    auto stopHere = [&](qsizetype i, RunReport::Stop why, qsizetype ran) {
        statements.resize(i + 1);
        executed = ran;
        report.aborted = true;
        report.stop = why;
        report.stoppedAt = i;
    };
    auto stopRequested = [&] { return callbacks.stopRequested && callbacks.stopRequested(); };

    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && stopRequested()) {
            stopHere(i - 1, RunReport::Stop::CancelledAfter, i);
            break;
        }
        if (callbacks.progress)
            callbacks.progress(i, count, QStringLiteral("Running SQL %1 of %2").arg(i + 1).arg(count));

        SQLStatement &statement = statements[i];
        const StatementOrigin *origin = statement.Origin.get();
        ExecOutcome outcome;
        if (origin && !origin->failure.isEmpty()) {
            outcome.description = origin->failure; // nothing is sent
            outcome.details.elapsedMs = 0;
        } else {
            outcome = executeTimed(executor, statement.SQLText.view());
        }
        if (outcome.ok) {
            recordSuccess(statement, outcome);
            statement.Details = std::make_shared<const StatementDetails>(std::move(outcome.details));
            continue;
        }

        outcome.details.moreResults.clear();
        statement.Details = std::make_shared<const StatementDetails>(std::move(outcome.details));
        statement.Results.reset();
        statement.Message = outcome.description;
        statement.Status = ssError;
        statement.Pane = opMessage;

        // A cancelled statement counts as the Abort answer would, unasked.
        if (outcome.details.cancelled || stopRequested()) {
            stopHere(i, RunReport::Stop::CancelledDuring, i);
            break;
        }
        if (!promptCreated) {
            promptCreated = true;
            userAction = lastErrorPromptAction == eaRollback ? int32_t(eaAbort) : lastErrorPromptAction;
        }
        // ":on error" in the script answers for the user, unremembered.
        const ScriptErrorMode scripted = origin ? origin->onError : ScriptErrorMode::Prompt;
        if (scripted == ScriptErrorMode::Exit) {
            stopHere(i, RunReport::Stop::Aborted, i);
            report.stopMessage = statement.Message;
            break;
        }
        if (scripted == ScriptErrorMode::Ignore) {
            ++errors;
            continue;
        }
        if (!(userAction == eaIgnoreAll && errors != 0)) {
            if (callbacks.prompt)
                userAction = callbacks.prompt(userAction, i);
            lastErrorPromptAction = userAction;
        }
        // Abort & Rollback asks to stop; there is no transaction to roll back.
        if (userAction == eaAbort || userAction == eaRollback) {
            stopHere(i, RunReport::Stop::Aborted, i);
            report.stopMessage = statement.Message;
            break;
        }
        // Cancelled while the prompt was up: stop after this statement.
        if (stopRequested()) {
            ++errors;
            stopHere(i, RunReport::Stop::CancelledAfter, i + 1);
            break;
        }
        ++errors;
    }

    report.executed = executed;
    report.errors = errors;
    report.successful = executed - errors;
    return report;
}

} // namespace cvls
