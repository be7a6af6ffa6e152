#pragma once

#include "execution/ResultSetBuilder.h"
#include "execution/StatementExecutor.h"

#include <functional>
#include <memory>

namespace cvls {

class Connection;

// Runs statements on the connection and builds their result sets while the
// rows arrive, so that another thread can show the rows fetched so far.
//
// onRows is called on the executing thread whenever more rows of result set
// `set` (counted from 0 within the statement) can be read from any thread:
// rows below `rows` are sealed (ResultSet::sealedRows) and never move. The
// last call for a set comes when it is complete.
class StreamingExecutor : public StatementExecutor
{
public:
    using RowsAvailable = ResultSetBuilder::RowsSealed;

    explicit StreamingExecutor(Connection &connection);

    void setRowsAvailable(RowsAvailable onRows) { mOnRows = std::move(onRows); }

    ExecOutcome Execute(QStringView sql) override;
    bool Cancel() override;
    bool canCancel() const override;
    bool supportsTransactions() const override;
    bool BeginTransaction(QString *description) override;
    bool EndTransaction(bool commit, QString *description) override;

private:
    Connection &mConnection;
    RowsAvailable mOnRows;
};

} // namespace cvls
