#pragma once

#include "execution/StatementExecutor.h"

#include <QString>
#include <QStringView>
#include <cstddef>
#include <memory>

namespace cvls {

// The program's database connection over the ODBC driver manager. Everything
// is synchronous; failures come back as the driver's diagnostic records
// turned into one description (SQLSTATE, native code and message per record).
//
// The user ID and password given to Open reach the driver only: they are
// never part of ConnectionString() or of anything else this class returns.
class RowReceiver;

class Connection : public StatementExecutor
{
public:
    enum StateCode : int { adStateClosed = 0, adStateOpen = 1 };

    Connection();
    ~Connection() override;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // For the next Open: ask a driver that otherwise builds a statement's
    // whole result inside its execute call to hand the rows out one by one
    // as they are fetched, for callers that stream rows (Execute with a
    // RowReceiver). Known: the SQLite driver (StepAPI=1), PostgreSQL's
    // (UseDeclareFetch=1 with a Fetch size) and MariaDB's from 3.1.17 on
    // (NO_CACHE=1), unless the connection string
    // or its DSN entry sets that option itself. Off by default: the SQLite
    // driver then describes computed columns as VARCHAR(255).
    void setIncrementalResults(bool enabled) noexcept;
    // For the next Open: the same for the SQLite driver alone, whose
    // non-incremental mode holds a second copy of the whole result until the
    // statement ends. The columns it then describes without a type (computed
    // ones) are marked FieldInfo::TypeFromFirstRow.
    void setIncrementalSqlite(bool enabled) noexcept;
    // Memory for the buffers of one block fetch (0: the default, 8 MiB). A
    // result gets as many rows per block as fit, up to 512; one whose row
    // alone needs more is fetched a row at a time.
    void setBlockFetchBudget(size_t bytes) noexcept;

    // For the next Open: how long the driver may wait for the server to
    // answer the login, in seconds (SQL_ATTR_LOGIN_TIMEOUT); 0 leaves it to
    // the driver, which may wait for ever. Drivers without the attribute
    // ignore it.
    void setLoginTimeout(int seconds) noexcept;

    // How long each statement may run, in seconds; 0: as long as it takes.
    // A statement that runs longer (fetch included) is cancelled by our own
    // timer, where the driver takes SQL_ATTR_QUERY_TIMEOUT also by the
    // driver, and fails with details.timedOut set. Takes effect from the
    // next Execute. See canLimitStatements.
    void setQueryTimeout(int seconds) noexcept;

    // Closes any open connection first. On failure returns false and fills
    // description; the connection is then closed. Empty userId / password
    // add nothing; non-empty ones replace any user ID / password attribute
    // of connectionString.
    bool Open(const QString &connectionString, const QString &userId, const QString &password,
              QString *description = nullptr);
    // Opens the ODBC data source called name, exactly that one or none: a
    // name that would need braces in a connection string (';', '{', '}',
    // '=', blanks at either end) is handed to the driver manager by itself
    // (SQLConnect, without incremental results), any other as "DSN=name"
    // like Open. A blank name fails. ConnectionString() reports
    // "DSN=" + the name, brace-quoted when needed.
    bool OpenDataSource(const QString &name, const QString &userId, const QString &password,
                        QString *description = nullptr);
    // Never fails, also when not open.
    void Close() noexcept;
    // 1 when open and usable, else 0. A connection the driver reports dead
    // counts as closed.
    int State() const;
    // While open: the string the driver completed (without the user ID and
    // password we added); while closed: the string of the last Open.
    QString ConnectionString() const;

    // Runs one statement and fetches every result it produces.
    ExecOutcome Execute(QStringView sql) override;
    // The same, but every row goes to receiver while it is fetched and is not
    // kept: the result sets of the outcome only describe their columns
    // (ResultSet::isStreamed). Rows handed over before a failure stay handed
    // over.
    ExecOutcome Execute(QStringView sql, RowReceiver &receiver);

    // Asks the driver to stop the statement Execute runs on another thread
    // (SQLCancel); does nothing when none runs. The statement then fails with
    // details.cancelled set. False when the driver cannot cancel. Takes no
    // lock while the driver works: it may wait on a server that does not
    // answer, so callers that must not wait call it on a thread of its own.
    bool Cancel() override;
    // True while open on a driver that stops a running statement when asked.
    bool canCancel() const override;
    // True while open on a driver whose statements setQueryTimeout can stop:
    // it can cancel, or it takes the timeout attribute as given.
    bool canLimitStatements() const;

    // True while open on a driver with transactions (SQL_TXN_CAPABLE is not
    // SQL_TC_NONE); whether DDL takes part is the database's own rule.
    bool supportsTransactions() const override;
    // Autocommit off: everything Execute runs from here on is one
    // transaction until EndTransaction.
    bool BeginTransaction(QString *description = nullptr) override;
    // Commits (commit true) or rolls back, then turns autocommit on again.
    // A commit that fails is rolled back. False when the commit or the
    // rollback failed.
    bool EndTransaction(bool commit, QString *description = nullptr) override;

    // What the last Open found out about the driver (for tests and tools).
    bool usesBlockFetch() const noexcept;
    // True when a value longer than its buffer in a block is read again at
    // its row with SQLSetPos (the driver positions SQLGetData in a block).
    bool usesPositionedReread() const noexcept;
    // True when the driver is spoken to through its 8-bit entry points with
    // UTF-8 text: a driver that has no other (see DriverProbe.h), and
    // MariaDB's, whose wide entry points cost several times the fetch.
    bool usesEightBitText() const noexcept;
    QString driverName() const;

    // Catalog reads (SQLTables, SQLColumns, SQLPrimaryKeys, SQLProcedures),
    // fetched whole like a statement's result. Empty arguments restrict
    // nothing; last is the table types of Tables and the column name of
    // Columns. Schema and table names of Tables and Columns are patterns.
    enum class CatalogCall { Tables, Columns, PrimaryKeys, Procedures };
    ExecOutcome Catalog(CatalogCall call, const QString &catalog, const QString &schema, const QString &name,
                        const QString &last = {});
    // False when the driver lacks the function.
    bool hasCatalogCall(CatalogCall call) const;
    // While open: SQL_IDENTIFIER_QUOTE_CHAR (empty when the driver quotes
    // none), SQL_SEARCH_PATTERN_ESCAPE and SQL_DBMS_NAME.
    QString identifierQuote() const;
    QString patternEscape() const;
    QString dbmsName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace cvls
