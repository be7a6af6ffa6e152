#pragma once

#include "execution/BatchRunner.h"

#include <QString>
#include <QStringView>
#include <memory>

namespace cvls {

// The program's database connection over the ODBC driver manager. Everything
// is synchronous; failures come back as the driver's diagnostic records
// turned into one description (SQLSTATE, native code and message per record).
//
// The user ID and password given to Open reach the driver only: they are
// never part of ConnectionString() or of anything else this class returns.
class Connection : public StatementExecutor
{
public:
    enum StateCode : int { adStateClosed = 0, adStateOpen = 1 };

    Connection();
    ~Connection() override;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Closes any open connection first. On failure returns false and fills
    // description; the connection is then closed. Empty userId / password
    // add nothing; non-empty ones replace any user ID / password attribute
    // of connectionString.
    bool Open(const QString &connectionString, const QString &userId, const QString &password,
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

    // What the last Open found out about the driver (for tests and tools).
    bool usesBlockFetch() const noexcept;
    QString driverName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace cvls
