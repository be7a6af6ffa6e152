#pragma once

#include "execution/ResultSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <memory>

namespace cvls {

// What one statement told besides its status, message and first result set.
struct StatementDetails
{
    // From the start of the execute call to the last row fetched; -1 when
    // the statement did not run.
    qint64 elapsedMs = -1;
    // Rows the statement inserted, updated or deleted (SQLRowCount); -1 when
    // it changes no rows or the driver does not say.
    qint64 rowsAffected = -1;
    // The first diagnostic record of a failure: SQLSTATE (empty when the
    // failure did not come from the driver) and native error code.
    QString sqlstate;
    qint32 nativeCode = 0;
    // The driver's informational messages (success-with-info records such
    // as PostgreSQL notices), in the order they came.
    QStringList notices;
    // The statement was stopped by Cancel, or by its query timeout.
    bool cancelled = false;
    bool timedOut = false;
    // Any result sets after the first, when the statement returned several.
    QList<std::shared_ptr<ResultSet>> moreResults;
};

// The outcome of executing one statement.
struct ExecOutcome
{
    bool ok = false;
    // The failure description (every diagnostic record) when !ok.
    QString description;
    // The first result set, or null when the statement returned none.
    std::shared_ptr<ResultSet> results;
    // Everything else the statement told, further result sets included.
    StatementDetails details;
};

// Anything that can run a statement; the ODBC connection is the real one.
class StatementExecutor
{
public:
    virtual ~StatementExecutor() = default;
    virtual ExecOutcome Execute(QStringView sql) = 0;
    // Asks the driver to stop the statement that Execute is running on
    // another thread. Callable from any thread, also when nothing runs (then
    // it does nothing). False when this executor cannot cancel; the
    // statement then runs to its end.
    virtual bool Cancel() { return false; }
    virtual bool canCancel() const { return false; }

    // One transaction around a whole run. supportsTransactions is false
    // where the database has none; Begin turns autocommit off, End commits
    // or rolls back and turns it on again. Both fill description on failure.
    virtual bool supportsTransactions() const { return false; }
    virtual bool BeginTransaction(QString *description) { return noTransactions(description); }
    virtual bool EndTransaction(bool, QString *description) { return noTransactions(description); }

private:
    static bool noTransactions(QString *description)
    {
        if (description)
            *description = QStringLiteral("The database does not support transactions.");
        return false;
    }
};

} // namespace cvls
