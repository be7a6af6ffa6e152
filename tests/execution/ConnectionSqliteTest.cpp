// The connection against the real SQLite ODBC driver in the sandbox.
#include "CancelLater.h"
#include "connections/ConnectionStrings.h"
#include "execution/Connection.h"
#include "execution/ResultSet.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <clocale>
#include <functional>
#include <string>
#include <thread>
#include <atomic>
#include <chrono>
#include <vector>
#include <QFileInfo>

using namespace cvls;
using cvls::test::OdbcSandbox;

namespace {

// Checks the connection class against the real SQLite ODBC driver: opening by string and by data
// source, values of every kind, errors, cancelling, time limits, incremental reading and text in
// many alphabets. Each test gets its own sandbox, a path for a new database and a closed
// connection. Most open it through openTyped, then use exec where only success matters and query
// where the rows are read. Tests that compare settings change them while the connection is closed
// and open it again. Several also look at the files on disk, because a misread connection string
// shows itself there as a database in the wrong place.
class SqliteConnection : public ::testing::Test
{
protected:
    OdbcSandbox odbc;
    // Members are built in the order written, so the sandbox has to stand before the path that it
    // supplies. The connection stands last and is therefore destroyed first, while the sandbox
    // still exists.
    QString dbPath = odbc.newSqliteDatabase();
    Connection conn;

    // A failed ASSERT leaves only this helper, not the test that called it. The test goes on with
    // a closed connection, and its next statement then fails too.
    void openTyped()
    {
        QString error;
        ASSERT_TRUE(conn.Open(OdbcSandbox::sqliteConnectionString(dbPath), {}, {}, &error)) << error.toStdString();
    }
    // For statements whose result does not matter. The text of the statement goes into the failure
    // message, since many calls look alike in a log.
    void exec(const QString &sql)
    {
        const ExecOutcome o = conn.Execute(sql);
        ASSERT_TRUE(o.ok) << sql.toStdString() << ": " << o.description.toStdString();
    }
    // ASSERT needs a function that returns nothing, so a failure is only recorded here and the
    // pointer may come back empty. Callers therefore check it before they read from it.
    std::shared_ptr<ResultSet> query(const QString &sql)
    {
        ExecOutcome o = conn.Execute(sql);
        EXPECT_TRUE(o.ok) << o.description.toStdString();
        return o.results;
    }
};

} // namespace

TEST_F(SqliteConnection, OpensThroughDsnAndReportsTheDriversString)
{
    odbc.addDsn(QStringLiteral("Sample"), QStringLiteral("SQLite3"), {{QStringLiteral("Database"), dbPath}});
    EXPECT_EQ(conn.State(), 0);
    // Before the first open there is no string to report, neither typed nor completed.
    EXPECT_EQ(conn.ConnectionString(), QString());
    QString error;
    ASSERT_TRUE(conn.Open(QStringLiteral("DSN=Sample"), {}, {}, &error)) << error.toStdString();
    EXPECT_EQ(conn.State(), 1);
    // Completed by the driver: the database path comes back.
    EXPECT_TRUE(conn.ConnectionString().contains(dbPath)) << conn.ConnectionString().toStdString();
    conn.Close();
    EXPECT_EQ(conn.State(), 0);
    // Once closed, the connection goes back to the string it was given. The completed one with the
    // database path belongs to the open connection only.
    EXPECT_EQ(conn.ConnectionString(), QStringLiteral("DSN=Sample"));
    conn.Close(); // harmless when closed
}

TEST_F(SqliteConnection, FailedOpenKeepsTheStringAndDescribesEveryRecord)
{
    QString error;
    EXPECT_FALSE(conn.Open(QStringLiteral("DSN=NoSuchSource"), {}, {}, &error));
    EXPECT_EQ(conn.State(), 0);
    // The failed string stays available, for example to be shown or tried again.
    EXPECT_EQ(conn.ConnectionString(), QStringLiteral("DSN=NoSuchSource"));
    EXPECT_TRUE(error.contains(QStringLiteral("IM002"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Data source name not found"))) << error.toStdString();

    // An empty string is a failure with a description, not a crash or a silent success.
    EXPECT_FALSE(conn.Open(QString(), {}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // After the failed opens there is no connection. Execute must answer with an ordinary failed
    // outcome that has a text.
    const ExecOutcome o = conn.Execute(u"select 1");
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.description.isEmpty());
}

TEST_F(SqliteConnection, UserAndPasswordNeverShowInTheConnectionString)
{
    // (A password with ';' or braces is refused in a string for this driver:
    // see UserIdOrPasswordNeverOpensAnotherDatabase.)
    QString error;
    ASSERT_TRUE(conn.Open(OdbcSandbox::sqliteConnectionString(dbPath), QStringLiteral("someone"),
                          QStringLiteral("s3cr et"), &error))
        << error.toStdString();
    EXPECT_FALSE(conn.ConnectionString().contains(QStringLiteral("s3cr")));
    EXPECT_FALSE(conn.ConnectionString().contains(QStringLiteral("someone")));
    conn.Close();
    // Closed, the connection returns exactly the typed string, so the user and password given
    // apart were never written into it.
    EXPECT_EQ(conn.ConnectionString(), OdbcSandbox::sqliteConnectionString(dbPath));
}

TEST_F(SqliteConnection, ValuesOfEveryKind)
{
    openTyped();
    exec(QStringLiteral("create table t(i integer, s text, r real, v varchar(5), b blob, d date)"));
    exec(QStringLiteral("insert into t values(42, 'héllo ☃ ж', 1.5, 'longer than five', x'00ff10', '2020-01-02')"));
    exec(QStringLiteral("insert into t values(null, null, null, null, null, null)"));
    // Far longer than the other values, so that it tests reading a value of any length. Both its
    // size and its content are compared below, which would show a piece lost or read twice.
    const QString longText(100000, u'x');
    exec(QStringLiteral("insert into t(i, s) values(3, '%1')").arg(longText));

    // The expression i is null gives 0 for numbers and 1 for null, so the null row sorts last. The
    // rows come as 42, 3, null, and the row numbers below rely on that.
    auto rs = query(QStringLiteral("select * from t order by i is null, i desc"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->fieldCount(), 6);
    EXPECT_EQ(rs->field(0).Name, QStringLiteral("i"));
    EXPECT_EQ(rs->field(3).DefinedSize, 5);
    ASSERT_EQ(rs->rowCount(), 3);
    EXPECT_EQ(rs->value(0, 0), u"42");
    EXPECT_EQ(rs->value(0, 1), QStringLiteral("héllo ☃ ж"));
    EXPECT_EQ(rs->value(0, 2), u"1.5");
    EXPECT_EQ(rs->value(0, 3), u"longer than five"); // declared size is not a limit
    // A blob comes back as hexadecimal text in capitals. Its first byte is zero, which would end
    // the value at once if it were handled as a C string.
    EXPECT_EQ(rs->value(0, 4), u"00FF10");
    EXPECT_EQ(rs->value(0, 5), u"2020-01-02");
    EXPECT_EQ(rs->value(1, 1).size(), longText.size());
    EXPECT_EQ(rs->value(1, 1), longText);
    for (int c = 0; c < 6; ++c) {
        EXPECT_TRUE(rs->isNull(2, c)) << c;
        EXPECT_FALSE(rs->isNull(0, c)) << c;
    }
    // The third insert named only i and s, so its row has a number but nulls in the other columns:
    // nulls are kept per cell, not per row.
    EXPECT_FALSE(rs->isNull(1, 0));
    EXPECT_TRUE(rs->isNull(1, 2));
}

TEST_F(SqliteConnection, ZeroRowsKeepTheColumnsAndStatementsWithoutColumnsGiveNone)
{
    openTyped();
    const ExecOutcome created = conn.Execute(u"create table e(a integer, b text)");
    ASSERT_TRUE(created.ok);
    // A statement without columns gives no result object at all. That is how it differs from the
    // select below, which has columns but no rows.
    EXPECT_FALSE(created.results);
    auto rs = query(QStringLiteral("select a, b from e"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->State(), 1);
    EXPECT_EQ(rs->fieldCount(), 2);
    EXPECT_EQ(rs->rowCount(), 0);
    // ODBC may answer an update that touches no row with a "no data" code instead of plain
    // success. That must not be reported as a failure.
    const ExecOutcome updated = conn.Execute(u"update e set a = 1 where a = 2"); // no row touched
    EXPECT_TRUE(updated.ok) << updated.description.toStdString();
    EXPECT_FALSE(updated.results);
}

TEST_F(SqliteConnection, FailureCarriesTheDriversWordsAndTheConnectionGoesOn)
{
    openTyped();
    // The keyword is misspelt on purpose. The driver's wording and the SQLSTATE must both reach
    // the user, and the connection must stay open for the select that follows.
    const ExecOutcome bad = conn.Execute(u"selec 1");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.description.contains(QStringLiteral("syntax error"))) << bad.description.toStdString();
    EXPECT_TRUE(bad.description.contains(QStringLiteral("SQLSTATE"))) << bad.description.toStdString();
    EXPECT_EQ(conn.State(), 1);
    auto rs = query(QStringLiteral("select 7"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0, 0), u"7");
}

TEST_F(SqliteConnection, RowsAffectedOnlyForStatementsThatChangeRows)
{
    openTyped();
    // In rowsAffected, -1 stands for a statement that does not change rows, and 0 for one that
    // could have but found none.
    struct Case
    {
        const char16_t *sql;
        qint64 rowsAffected;
    };
    // The driver reports 0 for DDL and keeps nothing from the statement before.
    const Case cases[] = {
        {u"create table t(i int)", -1},
        {u"insert into t values (1), (2), (3)", 3},
        {u"create table t2(i int)", -1},
        {u"select * from t", -1},
        {u"  -- comment first\n/* and another */ update t set i = i + 1", 3},
        {u"update t set i = 0 where i > 100", 0},
        {u"delete from t where i in (select 2)", 1},
        {u"drop table t2", -1},
        {u"create index ti on t(i)", -1},
    };
    // The cases share one table and run in order. The insert stores 1, 2 and 3, the first update
    // turns them into 2, 3 and 4, and the delete then finds the single row with 2. The comments
    // before that update must be passed over to see what kind of statement it is.
    for (const Case &c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        SCOPED_TRACE(sql.toStdString());
        const ExecOutcome o = conn.Execute(sql);
        ASSERT_TRUE(o.ok) << o.description.toStdString();
        EXPECT_EQ(o.details.rowsAffected, c.rowsAffected);
        EXPECT_GE(o.details.elapsedMs, 0);
        EXPECT_TRUE(o.details.sqlstate.isEmpty());
        EXPECT_TRUE(o.details.notices.isEmpty());
    }
}

TEST_F(SqliteConnection, FailureDetailsNameTheFirstRecord)
{
    openTyped();
    const ExecOutcome bad = conn.Execute(u"select * from no_such_table");
    ASSERT_FALSE(bad.ok);
    // HY000 is the general ODBC error state. SQLite's finer reason is in the native code, which
    // must be the same in the details and in the description.
    EXPECT_EQ(bad.details.sqlstate, QStringLiteral("HY000"));
    EXPECT_TRUE(bad.description.contains(QStringLiteral("native error %1").arg(bad.details.nativeCode)))
        << bad.description.toStdString();
    EXPECT_EQ(bad.details.rowsAffected, -1);
    EXPECT_GE(bad.details.elapsedMs, 0);
    // An ordinary failure sets neither flag, so a caller can tell it from a statement that was
    // stopped.
    EXPECT_FALSE(bad.details.cancelled);
    EXPECT_FALSE(bad.details.timedOut);
}

TEST_F(SqliteConnection, CancelStopsALongStatementAndTheConnectionGoesOn)
{
    EXPECT_FALSE(conn.canCancel());
    EXPECT_FALSE(conn.Cancel()); // closed: nothing to stop
    // The driver interrupts the database (sqlite3_interrupt), both when it
    // computes the result in its execute call and when it steps row by row.
    for (const bool incremental : {false, true}) {
        SCOPED_TRACE(incremental);
        // Set before the open of each round, so that it is in force when the driver is connected.
        conn.setIncrementalResults(incremental);
        openTyped();
        ASSERT_TRUE(conn.canCancel());
        EXPECT_TRUE(conn.Cancel()); // idle: does nothing
        EXPECT_TRUE(query(QStringLiteral("select 1")));

        // Counting to four billion takes far longer than the test may last, and the only row comes
        // at the very end. Without a working cancel nothing would end the statement soon.
        const QString endless = QStringLiteral(
            "with recursive c(x) as (select 1 union all select x + 1 from c where x < 4000000000) select count(*) from c");
        // The cancel is tied to the work done by this thread rather than to the clock, so a busy
        // machine does not send it before the statement is under way.
        cvls::test::CancelLater later(conn, cvls::test::CancelLater::onceThisThreadComputed(100));
        const ExecOutcome o = conn.Execute(endless);
        // The helper uses the same connection and keeps the times read below, so it has to be
        // finished first.
        later.join();
        EXPECT_TRUE(later.firstAnswer());
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.details.cancelled) << o.description.toStdString();
        EXPECT_FALSE(o.details.timedOut);
        EXPECT_FALSE(o.description.isEmpty());
        EXPECT_LT(later.sinceCancel(), 1000);

        // The cancel is spent: the next statement runs.
        const ExecOutcome next = conn.Execute(u"select 2");
        ASSERT_TRUE(next.ok) << next.description.toStdString();
        EXPECT_FALSE(next.details.cancelled);
        // Closed here so that the next round opens with the other setting.
        conn.Close();
    }
}

// A cancel early in a statement reaches the driver only once the statement
// has run a moment. Short inserts end before then and all run: the SQLite
// driver's cancel closes the statement, and one that meets an insert as it
// begins or ends frees memory the insert frees too. A long statement is
// stopped all the same, by a cancel pressed as it begins. The moments are the
// test's input.
TEST_F(SqliteConnection, AnEarlyCancelWaitsForTheStatementToRunAMoment)
{
    openTyped();
    // Inserts that never wait on the disk: a loaded machine's slow sync
    // would make one long enough to be cancelled.
    ASSERT_TRUE(conn.Execute(u"pragma synchronous = off").ok);
    ASSERT_TRUE(conn.Execute(u"create table log(i)").ok);
    constexpr int kInserts = 300;
    // Holds the number of the insert about to run. It starts at -1, the same value as seen in the
    // canceller, so no cancel is sent before the first insert.
    std::atomic<int> started{-1};
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        int seen = -1;
        while (!done) {
            const int now = started.load();
            // An unchanged number means that this insert has already had its cancel, so the thread
            // only waits for the next one.
            if (now == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = now;
            // 0 to 1.5 ms into the statement, once per statement.
            std::this_thread::sleep_for(std::chrono::microseconds((now * 7919) % 1500));
            // The number times 7919, modulo 1500, spreads the moments: inserts 0 to 4 wait 0, 419,
            // 838, 1257 and 176 microseconds. Sleeps can run over, so a cancel may also land
            // between two inserts or in a later one.
            conn.Cancel();
        }
    });
    for (int i = 0; i < kInserts; ++i) {
        // Stored just before the call, so that the canceller measures its delay from about the
        // start of the statement.
        started = i;
        const ExecOutcome o = conn.Execute(QStringLiteral("insert into log values (%1)").arg(i));
        EXPECT_TRUE(o.ok) << "insert " << i << ": " << o.description.toStdString();
        // Leaves the loop instead of the test. Returning from here would destroy a thread that was
        // not joined, and that ends the whole program.
        if (HasFailure())
            break;
    }
    done = true;
    canceller.join();
    const auto rows = query(QStringLiteral("select count(*) from log"));
    ASSERT_TRUE(rows);
    // The count is taken from the table itself: an insert reported as done but undone by a cancel
    // would be missing here.
    EXPECT_EQ(rows->value(0, 0).toString(), QString::number(kInserts));

    // Pressed again and again from the moment it starts, until a press finds
    // it and waits for it to settle; the time limit only keeps a lost cancel
    // from running forever.
    conn.setQueryTimeout(20);
    std::atomic<bool> running{true};
    std::thread presser([&] {
        while (running) {
            // A press that finds nothing to stop returns at once, and one that finds the statement
            // waits. 25 ms or more is therefore taken as the press that arrived, and the thread
            // stops pressing.
            QElapsedTimer press;
            press.start();
            conn.Cancel();
            if (press.elapsed() >= 25)
                break;
            std::this_thread::yield();
        }
    });
    const ExecOutcome endless = conn.Execute(QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 4000000000) select count(*) from c"));
    // Ends the pressing thread even if the statement stopped for another reason. Without it the
    // join could wait forever.
    running = false;
    presser.join();
    EXPECT_FALSE(endless.ok);
    EXPECT_TRUE(endless.details.cancelled) << endless.description.toStdString();
    // Shows that a press ended the statement and not the limit of 20 seconds, which would have set
    // this flag instead.
    EXPECT_FALSE(endless.details.timedOut);
}

TEST_F(SqliteConnection, TimeoutStopsALongStatementThoughTheDriverIgnoresTheAttribute)
{
    for (const bool incremental : {false, true}) {
        SCOPED_TRACE(incremental);
        conn.setIncrementalResults(incremental);
        // Set again in each round, because the end of the round lifts the limit.
        conn.setQueryTimeout(1);
        openTyped();
        EXPECT_TRUE(conn.canLimitStatements());
        const ExecOutcome o = conn.Execute(QStringLiteral(
            "with recursive c(x) as (select 1 union all select x + 1 from c where x < 4000000000) select count(*) from c"));
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.details.timedOut) << o.description.toStdString();
        // The statement was broken off, but nobody cancelled it, so the two must not be mixed up
        // in the report.
        EXPECT_FALSE(o.details.cancelled);
        // The text names the limit in words of its own, so the user learns that a setting stopped
        // the statement and not a fault in it.
        EXPECT_TRUE(o.description.startsWith(QStringLiteral("The statement ran longer than its time limit of 1 second")))
            << o.description.toStdString();
        // A statement within the limit runs, and the limit can be lifted.
        EXPECT_TRUE(conn.Execute(u"select 1").ok);
        conn.setQueryTimeout(0);
        EXPECT_TRUE(conn.Execute(u"select 2").ok);
        conn.Close();
    }
}

TEST_F(SqliteConnection, ManyRowsCrossChunkBoundaries)
{
    openTyped();
    exec(QStringLiteral("create table n(i integer, s text)"));
    // Counts from 1 to 5000 inside the database, which saves thousands of single inserts, and
    // gives every seventh row a null text.
    exec(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 5000) "
                        "insert into n select x, case when x % 7 = 0 then null else 'v' || x end from c"));
    auto rs = query(QStringLiteral("select i, s from n order by i"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->rowCount(), 5000);
    // The rows on both sides of 1024 and 2048 are looked at, besides the first and the last,
    // because a mistake at a chunk boundary would shift or repeat values there.
    for (qsizetype r : {0, 1022, 1023, 1024, 2047, 2048, 4999}) {
        // The numbers start at 1 and the rows at 0, so row 1023 must hold 1024 and row 4999 must
        // hold 5000.
        const qsizetype x = r + 1;
        EXPECT_EQ(rs->value(r, 0), QString::number(x));
        EXPECT_EQ(rs->isNull(r, 1), x % 7 == 0);
        if (x % 7) {
            EXPECT_EQ(rs->value(r, 1), QStringLiteral("v%1").arg(x));
        }
    }
}

TEST_F(SqliteConnection, PathWithSeparatorsCannotAddAttributes)
{
    // Quoted, the path stays one value; the SQLite driver does not read
    // braces, so it fails to open instead of opening "<dir>/odd" with an
    // extra attribute taken from the rest of the name.
    const QString hostile = odbc.workDir() + QStringLiteral("/odd;NoCreat=1;x}.sqlite");
    QString error;
    EXPECT_FALSE(conn.Open(OdbcSandbox::sqliteConnectionString(hostile), {}, {}, &error));
    // The driver creates a database file that does not exist yet. A path cut at its first
    // semicolon would therefore leave a file named odd in the directory.
    EXPECT_FALSE(QFileInfo::exists(odbc.workDir() + QStringLiteral("/odd")));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SqliteConnection, PathsAndSourceNamesWithAnyCharacters)
{
    // The driver has 8-bit entry points only: the connection string must
    // reach it as UTF-8, whole, whether typed or read from a DSN entry.
    const QString dir = odbc.workDir() + QStringLiteral("/dönüş 日本 😀");
    // The driver can create the database file but not the directory around it, so the directory is
    // made first.
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/café ☕ 😀.sqlite");
    odbc.addDsn(QStringLiteral("Données ☕ 😀"), QStringLiteral("SQLite3"), {{QStringLiteral("Database"), path}});
    // Both ways lead to the same file. Each adds one row to the same table, which is why the count
    // at the end must be 2.
    const QString ways[] = {OdbcSandbox::sqliteConnectionString(path), QStringLiteral("DSN=Données ☕ 😀")};
    for (const QString &way : ways) {
        SCOPED_TRACE(way.toStdString());
        QString error;
        ASSERT_TRUE(conn.Open(way, {}, {}, &error)) << error.toStdString();
        EXPECT_TRUE(conn.usesEightBitText());
        EXPECT_TRUE(conn.ConnectionString().contains(path)) << conn.ConnectionString().toStdString();
        exec(QStringLiteral("create table if not exists t(a text)"));
        exec(QStringLiteral("insert into t values ('x')"));
        conn.Close();
    }
    // If either way had reached the driver in another encoding, it would have created a second
    // file with a garbled name. The listing must show one file, with the right name.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("café ☕ 😀.sqlite")});
    ASSERT_TRUE(conn.Open(OdbcSandbox::sqliteConnectionString(path), {}, {}));
    auto rs = query(QStringLiteral("select count(*) from t"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0, 0), u"2");
}

TEST_F(SqliteConnection, DataSourceNamesReachTheirOwnDatabaseOrFail)
{
    // The driver does not read braces around a name in a connection string:
    // such names must still open their own database, never another one.
    const QStringList names = {QStringLiteral("semi;colon"), QStringLiteral("br{ace}"), QStringLiteral("eq=ual"),
                               QStringLiteral("plain"), QStringLiteral("Données ☕")};
    // Each source gets its own database holding its own name, written over a typed path and not
    // through the source. Reading the name back later tells which database was really opened.
    for (const QString &name : names) {
        const QString db = odbc.newSqliteDatabase();
        odbc.addDsn(name, QStringLiteral("SQLite3"), {{QStringLiteral("Database"), db}});
        ASSERT_TRUE(conn.Open(OdbcSandbox::sqliteConnectionString(db), {}, {}));
        exec(QStringLiteral("create table marker(name text)"));
        exec(QStringLiteral("insert into marker values ('%1')").arg(name));
        conn.Close();
    }
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        ASSERT_TRUE(conn.OpenDataSource(name, {}, {}, &error)) << error.toStdString();
        // Although the name goes to the driver apart from a string, the connection reports it as a
        // quoted DSN attribute, both while open and after closing.
        EXPECT_EQ(conn.ConnectionString().startsWith(QStringLiteral("DSN=") + QuoteAttributeValue(name)), true)
            << conn.ConnectionString().toStdString();
        auto rs = query(QStringLiteral("select name from marker"));
        ASSERT_TRUE(rs);
        ASSERT_EQ(rs->rowCount(), 1);
        EXPECT_EQ(rs->value(0, 0), name);
        conn.Close();
        EXPECT_EQ(conn.ConnectionString(), QStringLiteral("DSN=") + QuoteAttributeValue(name));
    }
    // The unknown names must get as far as the lookup, which answers IM002. The empty and blank
    // ones are refused with a message of their own instead.
    struct
    {
        QString name;
        const char *reason;
    } const failing[] = {
        {QStringLiteral("no;such"), "IM002"},
        {QStringLiteral("nosuch"), "IM002"},
        {QStringLiteral(""), "No data source name"},
        {QStringLiteral("   "), "No data source name"},
    };
    for (const auto &f : failing) {
        SCOPED_TRACE(f.name.toStdString());
        QString error;
        EXPECT_FALSE(conn.OpenDataSource(f.name, {}, {}, &error));
        EXPECT_TRUE(error.contains(QLatin1String(f.reason))) << error.toStdString();
        EXPECT_EQ(conn.State(), 0);
    }
}

TEST_F(SqliteConnection, NamesLongerThanTheCallsCanHoldComeBackCut)
{
    // ODBC buffer lengths are 16-bit: names and messages past 32,767 units
    // must come back cut, not overflow the length.
    openTyped();
    // 300 and 20000 units fit into a signed 16-bit length, 40000 do not.
    for (const qsizetype length : {qsizetype(300), qsizetype(20000), qsizetype(40000)}) {
        SCOPED_TRACE(length);
        const QString name(length, u'n');
        auto rs = query(QStringLiteral("select 7 as \"%1\"").arg(name));
        ASSERT_TRUE(rs);
        const QString got = rs->field(0).Name;
        // The two shorter names must come back whole and the longest with its first 32766 units,
        // one less than the largest 16-bit length.
        EXPECT_EQ(got, name.left(std::min<qsizetype>(length, 32766))) << got.size();
        EXPECT_EQ(rs->value(0, 0), u"7");

        // The driver cuts its own messages short; what it gives comes through.
        const ExecOutcome bad = conn.Execute(QStringLiteral("select * from \"%1\"").arg(name));
        EXPECT_FALSE(bad.ok);
        // Only the start of the name is looked for, since the place where the driver cuts its
        // message is not fixed here.
        EXPECT_TRUE(bad.description.contains(QStringLiteral("no such table: nnnnnnnnnn"))) << bad.description.size();
    }
}

TEST_F(SqliteConnection, IncrementalResultsUnlessTheStringOrSourceSaysOtherwise)
{
    odbc.addDsn(QStringLiteral("Stepless"), QStringLiteral("SQLite3"),
                {{QStringLiteral("Database"), dbPath}, {QStringLiteral("StepAPI"), QStringLiteral("0")}});
    // The connection asks for stepping in all three cases. An explicit StepAPI=0, typed or in the
    // data source, must win over that, and the reported string shows which value was used.
    struct
    {
        QString connect;
        const char *reported;
    } const cases[] = {
        {OdbcSandbox::sqliteConnectionString(dbPath), "StepAPI=1"},
        {OdbcSandbox::sqliteConnectionString(dbPath) + QStringLiteral(";StepAPI=0"), "StepAPI=0"},
        {QStringLiteral("DSN=Stepless"), "StepAPI=0"},
    };
    conn.setIncrementalResults(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.connect.toStdString());
        QString error;
        ASSERT_TRUE(conn.Open(c.connect, {}, {}, &error)) << error.toStdString();
        EXPECT_TRUE(conn.ConnectionString().contains(QLatin1String(c.reported))) << conn.ConnectionString().toStdString();
        // All cases open the same database file, so the table may already be there with the rows
        // of the case before. It is emptied to make three rows the right answer each time.
        exec(QStringLiteral("create table if not exists n(i integer)"));
        exec(QStringLiteral("delete from n"));
        exec(QStringLiteral("insert into n values (1), (2), (3)"));
        auto rs = query(QStringLiteral("select i from n order by i"));
        ASSERT_TRUE(rs);
        ASSERT_EQ(rs->rowCount(), 3);
        EXPECT_EQ(rs->value(2, 0), u"3");
    }
}

// Stepping row by row for the window, the driver leaves computed columns
// untyped; they get the types it gives them when it holds the whole result,
// and declared ones keep theirs. Only the SQLite driver is asked to step.
TEST_F(SqliteConnection, SteppingKeepsTheTypesOfComputedColumns)
{
    openTyped();
    exec(QStringLiteral("create table t(a integer, b text, c real, d)"));
    exec(QStringLiteral("insert into t values (1, 'x', 2.5, 3), (2, 'y', 3.5, 'z')"));
    conn.Close();
    // The queries cover declared columns, computed ones with rows, and computed ones without: t
    // holds only 1 and 2 in a, so a > 5 finds nothing and there is no value to take a type from.
    const QString queries[] = {
        QStringLiteral("select * from t order by a"),
        QStringLiteral("select a + 1, count(*), 2.5 * c, 'q' || b, max(c), null, d from t group by a order by a"),
        QStringLiteral("select 1, 2.5, 'x' from t where a > 5"),
    };
    // Holds the types of each query from the first round, in which the driver keeps the whole
    // result. The second round steps and is compared with them by query number.
    QList<QList<std::pair<int, int64_t>>> holding;
    for (const bool stepping : {false, true}) {
        SCOPED_TRACE(stepping);
        conn.setIncrementalSqlite(stepping);
        openTyped();
        EXPECT_EQ(conn.ConnectionString().contains(QLatin1String("StepAPI=1")), stepping)
            << conn.ConnectionString().toStdString();
        for (qsizetype q = 0; q < std::size(queries); ++q) {
            SCOPED_TRACE(queries[q].toStdString());
            auto rs = query(queries[q]);
            ASSERT_TRUE(rs);
            QList<std::pair<int, int64_t>> types;
            for (const FieldInfo &f : rs->fields()) {
                types.append({f.SqlType, f.DefinedSize});
                // The types must be settled by the time the result is handed over, so no field may
                // still be marked as waiting for a row.
                EXPECT_FALSE(f.TypeFromFirstRow);
            }
            if (!stepping)
                holding.append(types);
            else
                EXPECT_EQ(types, holding[q]);
        }
        conn.Close();
    }
    // A declared integer and a computed one, as the grid sees them.
    ASSERT_EQ(holding.size(), 3);
    // These are the ODBC type codes: 4 is an integer, 8 a double and 12 a varchar. The first
    // column of both queries is an integer, 2.5 * c a double and the joined text a varchar.
    EXPECT_EQ(holding[0][0].first, 4);
    EXPECT_EQ(holding[1][0].first, 4);
    EXPECT_EQ(holding[1][2].first, 8);
    EXPECT_EQ(holding[1][3].first, 12);
    conn.setIncrementalSqlite(false);
}

TEST_F(SqliteConnection, TextDoesNotDependOnTheProcessLocale)
{
    // The driver manager takes its conversions' codeset from LC_CTYPE; a
    // UTF-8 locale used to double-encode 8-bit diagnostics.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    for (const char *locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        // A system need not have the C.UTF-8 locale. Without it, this round is left out and does
        // not fail.
        if (!std::setlocale(LC_CTYPE, locale))
            continue;
        const QString text = QStringLiteral("é😀日");
        openTyped();
        auto rs = query(QStringLiteral("select '%1'").arg(text));
        ASSERT_TRUE(rs);
        EXPECT_EQ(rs->value(0, 0), text);
        // The missing table's name comes back inside the error message, which takes another route
        // than column values and has to keep the characters as well.
        const ExecOutcome bad = conn.Execute(QStringLiteral("select * from \"%1\"").arg(text));
        EXPECT_TRUE(bad.description.contains(text)) << bad.description.toStdString();
        conn.Close();
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(SqliteConnection, UserIdOrPasswordNeverOpensAnotherDatabase)
{
    // The driver ends a value at the first ';' whatever the braces say: a
    // credential holding one must never reach it inside a connection string.
    odbc.addDsn(QStringLiteral("lite"), QStringLiteral("SQLite3"), {{QStringLiteral("Database"), dbPath}});
    // The database the values try to name. It must never appear on disk.
    const QString other = odbc.workDir() + QStringLiteral("/other.db");
    // The first value looks quoted, the second has a bare semicolon, and the third starts with
    // closing braces that would end a quoted value early if they were not handled.
    const QString hostile[] = {QStringLiteral("{x};Database=") + other + u';', QStringLiteral("x;Database=") + other,
                               QStringLiteral("}};Database=") + other + QStringLiteral(";x={")};
    struct Way
    {
        const char *name;
        std::function<bool(Connection &, const QString &, const QString &, QString *)> open;
        bool opens; // by SQLConnect, the values apart; else refused
    };
    const Way ways[] = {
        {"DataSource", [](Connection &c, const QString &u, const QString &p, QString *e) {
             return c.OpenDataSource(QStringLiteral("lite"), u, p, e); }, true},
        {"DsnString", [](Connection &c, const QString &u, const QString &p, QString *e) {
             return c.Open(QStringLiteral("DSN=lite;"), u, p, e); }, true},
        {"DriverString", [](Connection &c, const QString &u, const QString &p, QString *e) {
             return c.Open(QStringLiteral("Driver=SQLite3"), u, p, e); }, false},
        {"DatabaseString", [this](Connection &c, const QString &u, const QString &p, QString *e) {
             return c.Open(OdbcSandbox::sqliteConnectionString(dbPath), u, p, e); }, false},
    };
    int opened = 0;
    for (const Way &way : ways) {
        for (const QString &value : hostile) {
            for (const bool asUser : {true, false}) {
                SCOPED_TRACE(std::string(way.name) + (asUser ? " user " : " password ") + value.toStdString());
                QString error;
                // The value is tried once as the user and once as the password, with the other one
                // empty, so each place is tested alone.
                const bool ok = way.open(conn, asUser ? value : QString(), asUser ? QString() : value, &error);
                EXPECT_EQ(ok, way.opens) << error.toStdString();
                if (ok) {
                    exec(QStringLiteral("create table if not exists t(a int)"));
                    exec(QStringLiteral("insert into t values (1)"));
                    ++opened;
                } else {
                    EXPECT_TRUE(error.contains(QStringLiteral("does not read braces"))) << error.toStdString();
                    // The refused value may be a password, so the message must explain the refusal
                    // without repeating it.
                    EXPECT_FALSE(error.contains(value)) << error.toStdString();
                }
                conn.Close();
                // Until the first successful open there is no file at all, and afterwards only the
                // expected database. Any other name in the listing would mean that part of a value
                // was read as a path.
                EXPECT_EQ(QDir(odbc.workDir()).entryList(QDir::Files | QDir::Hidden),
                          opened ? QStringList{QFileInfo(dbPath).fileName()} : QStringList{});
            }
        }
    }
    openTyped();
    auto rs = query(QStringLiteral("select count(*) from t"));
    ASSERT_TRUE(rs);
    // Two of the four ways open, each with three values in two places, which makes 12 inserts.
    // Finding them all in one table shows that every one of these opens reached the right
    // database.
    EXPECT_EQ(rs->value(0, 0).toString(), QString::number(opened));
}
