// cvls-run --single-transaction: what another session finds after the run,
// and what the output says, for a run that ends, one aborted at a failure,
// one that goes on past failures and one stopped by a signal.
#include "execution/Connection.h"
#include "execution/ResultSet.h"
#include "support/CvlsRunProcess.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>

using cvls::Connection;
using cvls::ExecOutcome;
using cvls::test::OdbcSandbox;
using cvls::test::PostgresServer;

namespace {

// Compares what cvls-run reports about --single-transaction with what a second connection then
// reads from table t. The test's own Connection creates t before the tool starts and queries it
// through rowsOf(), so rows that were rolled back do not show. Scripts come from writeScript(),
// whose static counter gives each one a new file name, so a later script does not overwrite an
// earlier one. SQLite serves for commit, abort and continue, PostgreSQL for a signal that arrives
// in the middle of a statement.
QString writeScript(const OdbcSandbox &odbc, const QByteArray &text)
{
    static int count = 0;
    const QString path = odbc.workDir() + QStringLiteral("/txn-%1.sql").arg(++count);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

// The values of column n of table t, in order, joined with commas.
QString rowsOf(Connection &conn)
{
    // A failed query is recorded as a test failure and then yields an empty string, the same as an
    // empty table.
    const ExecOutcome o = conn.Execute(u"select n from t order by n");
    EXPECT_TRUE(o.ok) << o.description.toStdString();
    QStringList values;
    for (qsizetype r = 0; o.ok && o.results && r < o.results->rowCount(); ++r)
        values << o.results->value(r, 0).toString();
    return values.join(u',');
}

} // namespace

TEST(CvlsRunTransaction, CommitOrRollBackOnSqlite)
{
    OdbcSandbox odbc;
    const QString db = odbc.newSqliteDatabase();
    const QString connect = OdbcSandbox::sqliteConnectionString(db);
    const QString good = writeScript(odbc, "insert into t values (1)\nGO\ninsert into t values (2)\n");
    // The failure sits in the middle: value 1 shows what becomes of work done before it, value 3
    // whether the run went on after it.
    const QString bad =
        writeScript(odbc, "insert into t values (1)\nGO\ninsert into nowhere values (2)\nGO\ninsert into t values (3)\n");
    const QStringList single{QStringLiteral("--single-transaction")};
    const QStringList goOn{QStringLiteral("--on-error"), QStringLiteral("continue")};
    const QStringList json{QStringLiteral("--format"), QStringLiteral("json")};
    // The bad script gives three results: nothing when the abort undoes value 1, "1,3" when
    // continue skips the failure and commits, and "1" when there is no transaction to undo. The
    // exit code is 1 in all three, even where the run commits.
    struct
    {
        const char *what;
        QStringList args;
        int exitCode;
        const char *rows;
        const char *transaction; // the JSON value; null: no such key
    } const cases[] = {
        {"a run that ends commits", single + json + QStringList{good}, 0, "1,2", "committed"},
        {"an abort rolls back", single + json + QStringList{bad}, 1, "", "rolled back"},
        {"failures gone past commit the rest", single + goOn + json + QStringList{bad}, 1, "1,3", "committed"},
        {"without the option each statement stays", json + QStringList{bad}, 1, "1", nullptr},
    };
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.Open(connect, {}, {}, &error)) << error.toStdString();
    ASSERT_TRUE(conn.Execute(u"create table t (n int)").ok);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the table so that the rows found below come from this case's run alone.
        ASSERT_TRUE(conn.Execute(u"delete from t").ok);
        const auto r = cvls::test::RunCvlsRun(QStringList{QStringLiteral("--connect"), connect} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
        // Without the option the key must be absent, not merely empty.
        if (c.transaction)
            EXPECT_EQ(doc.value("transaction").toString(), QLatin1String(c.transaction)) << r.out.toStdString();
        else
            EXPECT_FALSE(doc.contains("transaction")) << r.out.toStdString();
        EXPECT_EQ(rowsOf(conn), QLatin1String(c.rows));
    }

    // The text report ends with what became of the transaction.
    const auto text = cvls::test::RunCvlsRun(QStringList{QStringLiteral("--connect"), connect} + single + QStringList{bad});
    // Trimming drops the final newline; otherwise split() would leave an empty last element. The
    // size check below guards the index of the line before the last.
    const QList<QByteArray> lines = text.out.trimmed().split('\n');
    ASSERT_GE(lines.size(), 2) << text.out.toStdString();
    // The second of the three statements in the bad script is the insert into nowhere.
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("The run was aborted at statement 2 of 3")) << text.out.toStdString();
    EXPECT_EQ(lines.last(), "Rolled back.");
    // Parsing runs nothing: the option is refused there.
    const auto parse =
        cvls::test::RunCvlsRun(QStringList{QStringLiteral("--parse-only"), QStringLiteral("--single-transaction"), good});
    EXPECT_EQ(parse.exitCode, 2);
    EXPECT_TRUE(parse.err.contains("--single-transaction has nothing to commit")) << parse.err.toStdString();
}

// The server comes from the suite, while odbc just supplies the directory for the script. Skipping
// in SetUp() keeps the test body from running without a server.
class CvlsRunTransactionPostgres : public cvls::test::ServerSuite<PostgresServer, ::testing::Test>
{
protected:
    void SetUp() override
    {
        if (!server->isRunning())
            GTEST_SKIP() << "PostgreSQL not available: " << server->skipReason().toStdString();
    }
    OdbcSandbox odbc;
};

// Ctrl+C while the second statement runs: the first one's row is gone too.
TEST_F(CvlsRunTransactionPostgres, ASignalRollsBack)
{
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.Open(server->connectionString(), server->user(), server->password(), &error))
        << error.toStdString();
    ASSERT_TRUE(conn.Execute(u"create table t (n int)").ok);
    // The sleep holds the transaction open after the first insert, which leaves time to look at
    // the table and send the signal.
    const QString path = writeScript(odbc, "insert into t values (1)\nGO\nselect pg_sleep(30)\nGO\n"
                                           "insert into t values (3)\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password travels in the environment; the command line names just the variable.
    env.insert(QStringLiteral("CVLS_TEST_PG_PW"), server->password());
    // Started through QProcess because the test needs the process id while the tool is still
    // running.
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(CVLS_RUN_PATH),
                  {QStringLiteral("--connect"), server->connectionString(), QStringLiteral("--user"), server->user(),
                   QStringLiteral("--password-env"), QStringLiteral("CVLS_TEST_PG_PW"),
                   QStringLiteral("--single-transaction"), QStringLiteral("--format"), QStringLiteral("json"), path});
    ASSERT_TRUE(process.waitForStarted(10000));
    // The signal has to wait for this. Sent earlier, it could arrive before the first insert, and
    // an empty table would then prove nothing about a rollback.
    ASSERT_TRUE(server->waitUntilRuns(QStringLiteral("pg_sleep(30)"))) << "the statement never ran";
    // Before the commit another session sees nothing of the run.
    EXPECT_EQ(rowsOf(conn), u"");
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(30000));
    // 128 + SIGINT is 130, the status by which shells report a process ended by that signal.
    EXPECT_EQ(process.exitCode(), 128 + SIGINT);
    const QByteArray out = process.readAllStandardOutput();
    const QJsonObject doc = QJsonDocument::fromJson(out).object();
    // The interrupted run still has to write a whole JSON document, or both lookups would give
    // empty strings.
    EXPECT_EQ(doc.value("transaction").toString(), QLatin1String("rolled back")) << out.toStdString();
    EXPECT_EQ(doc.value("interrupted").toString(), QLatin1String("SIGINT"));
    EXPECT_EQ(rowsOf(conn), u"");
    // The table was created outside the tool's transaction, so the rollback leaves it in place and
    // it has to be dropped here.
    ASSERT_TRUE(conn.Execute(u"drop table t").ok);
}
