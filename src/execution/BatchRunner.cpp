#include "execution/BatchRunner.h"

#include "execution/ErrorAction.h"
#include "execution/ResultSet.h"

#include <exception>

namespace cvls {

namespace {
const QString kRanSuccessfully = QStringLiteral("Ran Successfully");
} // namespace

QString RunReport::text() const
{
    return QStringLiteral("%1 SQL statements were executed.\r\n%2 SQL statements were successful.\r\n"
                          "%3 SQL statements had errors.")
        .arg(executed)
        .arg(successful)
        .arg(errors);
}

RunReport RunStatements(StatementList &statements, StatementExecutor &executor,
                        int32_t &lastErrorPromptAction, const RunCallbacks &callbacks)
{
    RunReport report;
    const qsizetype count = statements.size();
    qsizetype errors = 0;
    qsizetype stoppedAt = count;
    bool promptCreated = false;
    int32_t userAction = eaAbort;

    for (qsizetype i = 0; i < count; ++i) {
        if (callbacks.progress)
            callbacks.progress(i, count, QStringLiteral("Running SQL %1 of %2").arg(i + 1).arg(count));

        SQLStatement &statement = statements[i];
        ExecOutcome outcome;
        try {
            outcome = executor.Execute(statement.SQLText.view());
        } catch (const std::exception &e) {
            outcome = ExecOutcome{};
            outcome.description = QString::fromLocal8Bit(e.what());
        }

        if (outcome.ok) {
            statement.Message = kRanSuccessfully;
            if (!outcome.moreResults.isEmpty())
                statement.Message += QStringLiteral(" (the statement returned %1 more result sets, not shown)")
                                         .arg(outcome.moreResults.size());
            statement.Results = std::move(outcome.results);
            if (statement.Results && statement.Results->State() == 0)
                statement.Results.reset();
            statement.Status = statement.Results ? ssRows : ssOK;
            statement.Pane = statement.Results ? opData : opSQL;
            continue;
        }

        statement.Results.reset();
        statement.Message = outcome.description;
        statement.Status = ssError;
        statement.Pane = opMessage;

        if (!promptCreated) {
            promptCreated = true;
            userAction = lastErrorPromptAction == eaRollback ? int32_t(eaAbort) : lastErrorPromptAction;
        }
        if (!(userAction == eaIgnoreAll && errors != 0)) {
            if (callbacks.prompt)
                userAction = callbacks.prompt(userAction, i);
            lastErrorPromptAction = userAction;
        }
        // Abort & Rollback asks to stop; there is no transaction to roll back.
        if (userAction == eaAbort || userAction == eaRollback) {
            statements.resize(i + 1);
            stoppedAt = i;
            report.aborted = true;
            break;
        }
        ++errors;
    }

    report.executed = stoppedAt;
    report.errors = errors;
    report.successful = stoppedAt - errors;
    return report;
}

} // namespace cvls
