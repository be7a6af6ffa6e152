/*
 * Execute runs the statement with a ResultSetBuilder as receiver of the rows, then puts the built
 * sets into the outcome in place of the connection's own; the other calls pass straight to the
 * connection.
 */
#include "execution/StreamingExecutor.h"

#include "execution/Connection.h"
#include "execution/ResultSetBuilder.h"

namespace cvls {

StreamingExecutor::StreamingExecutor(Connection &connection) : mConnection(connection) {}

ExecOutcome StreamingExecutor::Execute(QStringView sql)
{
    // The builder gets the callback's address, so setRowsAvailable must not be called while a
    // statement runs.
    ResultSetBuilder builder(&mOnRows);
    ExecOutcome outcome = mConnection.Execute(sql, builder);
    if (!outcome.ok)
        return outcome;
    // The outcome's sets only describe their columns; the rows are in ours.
    QList<std::shared_ptr<ResultSet>> &built = builder.sets();
    if (outcome.results && !built.isEmpty())
        outcome.results = built.takeFirst();
    QList<std::shared_ptr<ResultSet>> &more = outcome.details.moreResults;
    // Taking the first set out above lines the rest up: built[0] is now the second set, as is
    // more[0].
    for (qsizetype i = 0; i < more.size() && i < built.size(); ++i)
        more[i] = built[i];
    return outcome;
}

bool StreamingExecutor::Cancel()
{
    StatementExecutor &connection = mConnection;
    return connection.Cancel();
}

bool StreamingExecutor::canCancel() const
{
    const StatementExecutor &connection = mConnection;
    return connection.canCancel();
}

bool StreamingExecutor::supportsTransactions() const
{
    return mConnection.supportsTransactions();
}

bool StreamingExecutor::BeginTransaction(QString *description)
{
    return mConnection.BeginTransaction(description);
}

bool StreamingExecutor::EndTransaction(bool commit, QString *description)
{
    return mConnection.EndTransaction(commit, description);
}

} // namespace cvls
