// A run in one transaction on each database: which rows another session
// sees afterwards, for every way a run can end, and what DDL does.
#include "connections/ConnectionStrings.h"
#include "connections/DataSources.h"
#include "execution/BatchRunner.h"
#include "execution/ErrorAction.h"
#include "execution/ResultSet.h"
#include "support/DriverBackends.h"

#include <gtest/gtest.h>


using namespace cvls;
using cvls::test::Backend;
using cvls::test::BackendName;

namespace {

StatementList statementsOf(const QStringList &texts)
{
    StatementList list;
    for (const QString &text : texts) {
        SQLStatement s;
        s.SQLText = TextSlice(text);
        list.append(s);
    }
    return list;
}

class OneTransactionRun : public cvls::test::DriverBackendTest
{
protected:
    void SetUp() override
    {
        DriverBackendTest::SetUp();
        if (!opened())
            return;
        // A file of our own, for the other session to open too.
        if (GetParam() == Backend::Sqlite) {
            mOtherString = cvls::test::OdbcSandbox::sqliteConnectionString(odbc.newSqliteDatabase());
            ASSERT_TRUE(conn.Open(mOtherString, {}, {}));
        } else {
            mOtherString = conn.ConnectionString();
        }
        ASSERT_TRUE(conn.supportsTransactions());
        run(u"drop table if exists txn_rows");
        // InnoDB on MariaDB: its default MyISAM would have no transactions.
        run(onMariaDb() ? u"create table txn_rows (n int) engine=InnoDB" : u"create table txn_rows (n int)");
        run(u"drop table if exists txn_made");
    }
    void run(QStringView sql)
    {
        const ExecOutcome o = conn.Execute(sql);
        ASSERT_TRUE(o.ok) << sql.toString().toStdString() << ": " << o.description.toStdString();
    }

    // The rows of txn_rows as another session sees them, in order; "none"
    // when the table is not there.
    QString seenByOthers(const QString &table = QStringLiteral("txn_rows"))
    {
        Connection other;
        QString user;
        QString password;
        if (onPostgres()) {
            user = postgresServer->user();
            password = postgresServer->password();
        } else if (onMariaDb()) {
            user = mariaDbServer->user();
            password = mariaDbServer->password();
        }
        QString error;
        EXPECT_TRUE(other.Open(mOtherString, user, password, &error)) << error.toStdString();
        const ExecOutcome o = other.Execute(QStringLiteral("select n from %1 order by n").arg(table));
        if (!o.ok)
            return QStringLiteral("none");
        QStringList values;
        for (qsizetype r = 0; o.results && r < o.results->rowCount(); ++r)
            values << o.results->value(r, 0).toString();
        return values.join(u',');
    }

    RunReport runInTransaction(StatementList &list, int32_t answer, qsizetype cancelAfter = -1,
                               bool oneTransaction = true)
    {
        int32_t last = eaAbort;
        RunCallbacks callbacks;
        // cancelAfter 0: cancelled while the prompt is up.
        bool prompted = false;
        callbacks.prompt = [&](int32_t, qsizetype) {
            prompted = true;
            return answer;
        };
        qsizetype asked = 0;
        callbacks.stopRequested = [&] {
            return cancelAfter == 0 ? prompted : cancelAfter > 0 && ++asked >= cancelAfter;
        };
        return RunStatements(list, conn, last, callbacks, oneTransaction);
    }
    QString mOtherString;
};

const QStringList kScript = {
    QStringLiteral("insert into txn_rows values (1)"),
    QStringLiteral("insert into txn_rows values (2)"),
    QStringLiteral("insert into no_such_table values (3)"),
    QStringLiteral("insert into txn_rows values (4)"),
};

} // namespace

TEST_P(OneTransactionRun, EachEndOfARun)
{
    if (!opened())
        return;
    using T = RunReport::Transaction;
    struct Case
    {
        const char *what;
        QStringList script;
        int32_t answer;
        qsizetype cancelAfter;
        bool oneTransaction;
        QString rows;
        T transaction;
        const char *lastLine;
    };
    QStringList good = kScript;
    good[2] = QStringLiteral("insert into txn_rows values (3)");
    const Case cases[] = {
        {"a run that ends commits", good, eaAbort, -1, true, "1,2,3,4", T::Committed, "Committed."},
        {"abort commits what succeeded", kScript, eaAbort, -1, true, "1,2", T::Committed, "Committed."},
        {"abort & rollback leaves nothing", kScript, eaRollback, -1, true, "", T::RolledBack, "Rolled back."},
        {"ignore & continue commits the rest", kScript, eaContinue, -1, true, "1,2,4", T::Committed,
         "Committed."},
        // Asked before the second statement: the first ran, then the cancel.
        {"a cancelled run rolls back", good, eaAbort, 1, true, "", T::RolledBack, "Rolled back."},
        {"cancelled while the prompt is up", kScript, eaAbort, 0, true, "", T::RolledBack, "Rolled back."},
        {"without the option rollback only aborts", kScript, eaRollback, -1, false, "1,2", T::None, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(u"delete from txn_rows");
        StatementList list = statementsOf(c.script);
        const RunReport report = runInTransaction(list, c.answer, c.cancelAfter, c.oneTransaction);
        EXPECT_EQ(report.transaction, c.transaction) << report.transactionError.toStdString();
        EXPECT_EQ(report.transactionText(), QString::fromLatin1(c.lastLine));
        EXPECT_EQ(seenByOthers(), c.rows);
        // Autocommit is back on: a statement after the run is everyone's at once.
        run(u"insert into txn_rows values (9)");
        EXPECT_TRUE(seenByOthers().endsWith(u'9'));
    }
}

// The answer Abort & Rollback stays preset for the next run when the run
// is in a transaction; without one it is turned into Abort.
TEST_P(OneTransactionRun, RollbackPresetsTheNextPrompt)
{
    if (!opened())
        return;
    for (const bool oneTransaction : {true, false}) {
        SCOPED_TRACE(oneTransaction);
        StatementList list = statementsOf(kScript);
        int32_t last = eaRollback;
        int32_t shown = -1;
        RunCallbacks callbacks;
        callbacks.prompt = [&](int32_t current, qsizetype) { return shown = current; };
        RunStatements(list, conn, last, callbacks, oneTransaction);
        EXPECT_EQ(shown, oneTransaction ? eaRollback : eaAbort);
    }
}

// DDL follows each database's rule: SQLite and PostgreSQL roll a CREATE
// TABLE back with the rest, MariaDB commits before and after it.
TEST_P(OneTransactionRun, DdlFollowsTheDatabase)
{
    if (!opened())
        return;
    StatementList list = statementsOf({
        QStringLiteral("insert into txn_rows values (1)"),
        onMariaDb() ? QStringLiteral("create table txn_made (n int) engine=InnoDB")
                    : QStringLiteral("create table txn_made (n int)"),
        QStringLiteral("insert into txn_made values (2)"),
        QStringLiteral("insert into no_such_table values (3)"),
    });
    const RunReport report = runInTransaction(list, eaRollback);
    EXPECT_EQ(report.transaction, RunReport::Transaction::RolledBack);
    if (onMariaDb()) {
        // The implicit commit of CREATE TABLE kept the row before it.
        EXPECT_EQ(seenByOthers(), u"1");
        EXPECT_EQ(seenByOthers(QStringLiteral("txn_made")), u"");
    } else {
        EXPECT_EQ(seenByOthers(), u"");
        EXPECT_EQ(seenByOthers(QStringLiteral("txn_made")), u"none");
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, OneTransactionRun,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::MariaDb), BackendName);

// MDBTools has no transactions: the run goes on as without the option.
TEST(OneTransactionRunMdb, ADriverWithoutTransactionsRunsAsBefore)
{
    cvls::test::OdbcSandbox odbc;
    Connection mdb;
    const QString file = cvls::test::OdbcSandbox::fruitMdb();
    if (file.isEmpty())
        GTEST_SKIP() << "fruit.mdb could not be fetched";
    QString error;
    ASSERT_TRUE(mdb.Open(AccessConnectionString(file, kAccessDriverName), {}, {}, &error)) << error.toStdString();
    EXPECT_FALSE(mdb.supportsTransactions());
    EXPECT_FALSE(mdb.BeginTransaction(&error));
}
