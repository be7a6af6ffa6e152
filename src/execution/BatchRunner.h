#pragma once

#include "execution/StatementExecutor.h"
#include "parsing/ScriptSplitter.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>

namespace cvls {

struct RunReport
{
    enum class Stop { None, Aborted, CancelledDuring, CancelledAfter };

    qsizetype executed = 0;
    qsizetype successful = 0;
    qsizetype errors = 0;
    // The run ended before its last statement: aborted at a failure or
    // cancelled.
    bool aborted = false;
    Stop stop = Stop::None;
    // When stopped early: the statement the run stopped at (its index), how
    // many statements the script had, and for an abort the failing
    // statement's message.
    qsizetype stoppedAt = -1;
    qsizetype count = 0;
    QString stopMessage;

    // How a run in one transaction ended; None when it had none. A failed
    // commit or rollback keeps the driver's reason in transactionError.
    enum class Transaction { None, Committed, RolledBack, CommitFailed, RollbackFailed };
    Transaction transaction = Transaction::None;
    QString transactionError;

    // The "Execution Report" text, lines joined with CR LF.
    QString text() const;
    // Where and why the run stopped early, one line; empty when it did not.
    QString stopText() const;
    // "Committed." or "Rolled back." (or why neither happened); empty for
    // a run without a transaction.
    QString transactionText() const;
};

// The failures the run went past, one line each ("Statement 3: " and the
// first line of its message), the first `limit` of them, then "and N more";
// the one it stopped at is left to stopText(). Empty when there were none.
QString FailureListText(const StatementList &statements, const RunReport &report, qsizetype limit = 10);

struct RunCallbacks
{
    // Called before each statement with "Running SQL i of n".
    std::function<void(qsizetype index, qsizetype count, const QString &text)> progress;
    // Shows the error prompt preset to currentAction and returns the action
    // the user left it with (unchanged when the prompt was closed otherwise).
    // The same prompt serves every failure of one run.
    std::function<int32_t(int32_t currentAction, qsizetype index)> prompt;
    // Asked before each statement and after each failure: true stops the run
    // there as cancelled (no prompt is shown).
    std::function<bool()> stopRequested;
};

// Runs every record of statements in order, writing each outcome into it.
// lastErrorPromptAction is read to preset the first prompt and receives every
// answer. The list is cut after the failing statement on abort.
//
// With oneTransaction, on an executor that supports transactions, the run
// is one transaction: Abort & Rollback is an answer of its own, and the run
// commits what it did unless it was rolled back or cancelled.
RunReport RunStatements(StatementList &statements, StatementExecutor &executor,
                        int32_t &lastErrorPromptAction, const RunCallbacks &callbacks,
                        bool oneTransaction = false);

} // namespace cvls
