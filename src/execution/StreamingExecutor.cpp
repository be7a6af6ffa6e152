#include "execution/StreamingExecutor.h"

#include "execution/Connection.h"

namespace cvls {

StreamingExecutor::StreamingExecutor(Connection &connection) : mConnection(connection) {}

ExecOutcome StreamingExecutor::Execute(QStringView sql)
{
    return mConnection.Execute(sql);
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

} // namespace cvls
