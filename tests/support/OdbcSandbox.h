#pragma once

// ODBC sandbox for tests: a private odbcinst.ini / odbc.ini pair, so tests
// never read or write the user's own ODBC files.
//
// unixODBC remembers the ODBCSYSINI folder the first time it reads it, so the
// sandbox writes into the folders that ODBCSYSINI / ODBCINI already name
// (test_main.cpp points them into a temp home before any test runs). When
// they are unset (benchmarks, tools) the sandbox makes a temp folder and sets
// them itself: create it before the first ODBC call of the process then.
//
// Registered drivers:
//   "SQLite3"                          libsqlite3odbc.so
//   "PostgreSQL Unicode"               psqlodbcw.so
//   "Microsoft Access Driver (*.mdb)"  MDBTools (libmdbodbcW.so)
//   "MariaDB Unicode"                  libmaodbc.so
//
// Typical use:
//   OdbcSandbox odbc;
//   QString db = odbc.newSqliteDatabase();           // a fresh file path
//   odbc.addDsn("Sample", "SQLite3", {{"Database", db}});
//   conn.Open("DSN=Sample", {}, {});
//   conn.Open(OdbcSandbox::sqliteConnectionString(db), {}, {});
//
// PostgresServer and MariaDbServer start throw-away servers on 127.0.0.1
// (see below).

#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QProcess;

namespace cvls::test {

using OdbcAttributes = QList<QPair<QString, QString>>;

class OdbcSandbox
{
public:
    OdbcSandbox();
    ~OdbcSandbox();
    OdbcSandbox(const OdbcSandbox &) = delete;
    OdbcSandbox &operator=(const OdbcSandbox &) = delete;

    // The folder holding odbcinst.ini and odbc.ini.
    QString dir() const { return mDir; }
    // A folder for the test's own files (databases), removed at the end.
    QString workDir() const;

    // Registers (or replaces) a driver in odbcinst.ini; file is under the
    // ODBC driver folder unless it is an absolute path.
    void addDriver(const QString &name, const QString &file);
    void removeDriver(const QString &name);

    // Adds (or replaces) a DSN in odbc.ini.
    void addDsn(const QString &name, const QString &driver, const OdbcAttributes &attributes = {});
    // Removes every DSN.
    void clearDsns();

    // A path in workDir() for a new SQLite database (the file is not created).
    QString newSqliteDatabase(const QString &fileName = {});

    static QString driverPath(const QString &fileName); // under the ODBC driver folder
    // "Driver=SQLite3;Database={path}" (the path brace-quoted when needed).
    static QString sqliteConnectionString(const QString &databasePath);
    // The sample Access file of the test data, fetched when missing; empty
    // when it cannot be had (the test then skips).
    static QString fruitMdb();

private:
    void writeDsns();
    void writeDrivers();

    QString mDir;
    std::unique_ptr<QTemporaryDir> mOwnDir;
    std::unique_ptr<QTemporaryDir> mWork;
    QList<QPair<QString, QPair<QString, OdbcAttributes>>> mDsns;
    QList<QPair<QString, QString>> mDrivers; // name, library path
};

// A throw-away PostgreSQL cluster: initdb into a temp folder, started on
// 127.0.0.1 with a free port and a password-authenticated role
// (scram-sha-256); stopped and removed by the destructor. Running as root,
// the server runs as the "postgres" system user. When it cannot start,
// isRunning() is false and skipReason() says why.
class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    bool isRunning() const { return mRunning; }
    QString skipReason() const { return mSkipReason; }
    int port() const { return mPort; }
    QString user() const { return QStringLiteral("cvls_tester"); }
    QString password() const { return mPassword; }
    QString database() const { return QStringLiteral("postgres"); }
    // Typed connection string without user or password:
    // "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=...;Database=postgres"
    QString connectionString() const;

    // Creates another role with the given password (any characters).
    bool createRole(const QString &name, const QString &password);
    // Runs SQL through psql as the superuser; false on failure.
    bool runSql(const QString &sql, QString *output = nullptr);
    // True while another session's active statement contains text (and,
    // with inSleep, the server sleeps inside it in pg_sleep): the state
    // tests wait for before they cancel or look further.
    bool runsStatement(const QString &text, bool inSleep = false);
    // Polls runsStatement until it holds; false once timeoutMs have passed.
    bool waitUntilRuns(const QString &text, int timeoutMs = 20000);

private:
    bool run(const QStringList &args, QString *output = nullptr, int timeoutMs = 60000);

    bool mRunning = false;
    QString mSkipReason;
    int mPort = 0;
    QString mPassword;
    QString mBase;
    QString mData;
    QString mSocketDir;
};

// A throw-away MariaDB server: mariadb-install-db into a temp folder, started
// on 127.0.0.1 with a free port, a database "cvls" and a password-
// authenticated user; stopped and removed by the destructor. When it cannot
// start, isRunning() is false and skipReason() says why.
class MariaDbServer
{
public:
    MariaDbServer();
    ~MariaDbServer();
    MariaDbServer(const MariaDbServer &) = delete;
    MariaDbServer &operator=(const MariaDbServer &) = delete;

    bool isRunning() const { return mRunning; }
    QString skipReason() const { return mSkipReason; }
    int port() const { return mPort; }
    QString user() const { return QStringLiteral("cvls_tester"); }
    QString password() const { return mPassword; }
    QString database() const { return QStringLiteral("cvls"); }
    // "Driver={MariaDB Unicode};Server=127.0.0.1;Port=...;Database=cvls"
    QString connectionString() const;

    // Creates another user, allowed everything on the test database.
    bool createUser(const QString &name, const QString &password);
    // Runs SQL through the mariadb client as root; false on failure.
    bool runSql(const QString &sql, QString *output = nullptr);

private:
    bool mRunning = false;
    QString mSkipReason;
    int mPort = 0;
    std::unique_ptr<QProcess> mServer;
    QString mPassword;
    QString mBase;
};

// A test suite's own throw-away server (PostgresServer or MariaDbServer):
// started before the suite's first test and stopped after its last.
template <class Server, class Base>
class ServerSuite : public Base
{
protected:
    static void SetUpTestSuite() { server = new Server; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    inline static Server *server = nullptr;
};

} // namespace cvls::test
