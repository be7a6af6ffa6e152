/*
 * Execute passes the statement to the inner executor and, when there is a history, queues an entry
 * with its outcome before returning that outcome unchanged.
 */
#include "history/RecordingExecutor.h"

#include "connections/ConnectionStrings.h"
#include "history/RunHistory.h"

#include <QDateTime>

namespace cvls {

RecordingExecutor::RecordingExecutor(StatementExecutor &inner, RunHistory *history, QStringView connection,
                                     QString scriptFile)
    : mInner(inner), mHistory(history), mConnection(StripPassword(connection)), mScriptFile(std::move(scriptFile))
{
}

ExecOutcome RecordingExecutor::Execute(QStringView sql)
{
    // Taken before the statement runs, so the entry tells when it started, not when it ended.
    const qint64 started = mHistory ? QDateTime::currentMSecsSinceEpoch() : 0;
    ExecOutcome outcome = mInner.Execute(sql);
    if (!mHistory)
        return outcome;
    HistoryEntry entry;
    entry.when = started;
    entry.connection = mConnection;
    entry.scriptFile = mScriptFile;
    // A timeout counts as cancelled, not as failed.
    entry.outcome = outcome.ok                                              ? HistoryEntry::Outcome::Succeeded
        : outcome.details.cancelled || outcome.details.timedOut ? HistoryEntry::Outcome::Cancelled
                                                                        : HistoryEntry::Outcome::Failed;
    if (!outcome.ok)
        entry.message = outcome.description;
    entry.elapsedMs = outcome.details.elapsedMs;
    entry.rowsAffected = outcome.details.rowsAffected;
    // May block while the history's queue is full, which then slows the run.
    mHistory->record(std::move(entry), sql);
    return outcome;
}

} // namespace cvls
