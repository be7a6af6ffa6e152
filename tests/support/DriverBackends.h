#pragma once

// One case table, every test driver: a value-parameterized suite derives from
// DriverBackendTest and is instantiated with the backends it runs on
// (INSTANTIATE_TEST_SUITE_P(Drivers, Suite, ::testing::Values(...),
// BackendName)). SetUp opens conn on the parameter's driver, the way a user
// would; a server that cannot start skips its cases. The servers start on a
// suite's first case that needs them and stop after its last.

#include "execution/Connection.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace cvls::test {

enum class Backend {
    Sqlite,    // a typed connection string
    SqliteDsn, // a data source in the sandbox
    Postgres,
    MariaDb,
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend> &info)
{
    switch (info.param) {
    case Backend::Sqlite:
        return "Sqlite";
    case Backend::SqliteDsn:
        return "SqliteDsn";
    case Backend::Postgres:
        return "Postgres";
    case Backend::MariaDb:
        return "MariaDb";
    }
    return "Unknown";
}

class DriverBackendTest : public ::testing::TestWithParam<Backend>
{
protected:
    static void TearDownTestSuite()
    {
        delete postgresServer;
        postgresServer = nullptr;
        delete mariaDbServer;
        mariaDbServer = nullptr;
    }

    void SetUp() override
    {
        QString error;
        switch (GetParam()) {
        case Backend::Sqlite:
            ASSERT_TRUE(conn.Open(OdbcSandbox::sqliteConnectionString(odbc.newSqliteDatabase()), {}, {}, &error))
                << error.toStdString();
            break;
        case Backend::SqliteDsn:
            odbc.addDsn(QStringLiteral("Backend"), QStringLiteral("SQLite3"),
                        {{QStringLiteral("Database"), odbc.newSqliteDatabase()}});
            ASSERT_TRUE(conn.Open(QStringLiteral("DSN=Backend"), {}, {}, &error)) << error.toStdString();
            break;
        case Backend::Postgres:
            if (!postgresServer)
                postgresServer = new PostgresServer;
            if (!postgresServer->isRunning())
                GTEST_SKIP() << "PostgreSQL not available: " << postgresServer->skipReason().toStdString();
            ASSERT_TRUE(conn.Open(postgresServer->connectionString(), postgresServer->user(),
                                  postgresServer->password(), &error))
                << error.toStdString();
            break;
        case Backend::MariaDb:
            if (!mariaDbServer)
                mariaDbServer = new MariaDbServer;
            if (!mariaDbServer->isRunning())
                GTEST_SKIP() << "MariaDB not available: " << mariaDbServer->skipReason().toStdString();
            ASSERT_TRUE(conn.Open(mariaDbServer->connectionString(), mariaDbServer->user(),
                                  mariaDbServer->password(), &error))
                << error.toStdString();
            break;
        }
    }
    // True when SetUp opened the connection (not skipped, not failed).
    bool opened() const { return !IsSkipped() && !HasFatalFailure(); }

    bool onPostgres() const { return GetParam() == Backend::Postgres; }
    bool onMariaDb() const { return GetParam() == Backend::MariaDb; }

    inline static PostgresServer *postgresServer = nullptr;
    inline static MariaDbServer *mariaDbServer = nullptr;
    OdbcSandbox odbc;
    Connection conn;
};

// A suite with its own throw-away server and a connection to it opened
// before each test; a server that cannot start skips the suite's tests.
template <class Server>
class ConnectedServerSuite : public ServerSuite<Server, ::testing::Test>
{
protected:
    using ServerSuite<Server, ::testing::Test>::server;

    void SetUp() override
    {
        if (!server->isRunning())
            GTEST_SKIP() << "server not available: " << server->skipReason().toStdString();
        QString error;
        ASSERT_TRUE(conn.Open(server->connectionString(), server->user(), server->password(), &error))
            << error.toStdString();
    }

    OdbcSandbox odbc;
    Connection conn;
};

} // namespace cvls::test
