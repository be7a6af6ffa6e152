// Server behaviour against a throw-away PostgreSQL cluster.
#include "CancelLater.h"
#include "connections/ConnectionStrings.h"
#include "execution/BatchRunner.h"
#include "execution/Connection.h"
#include "execution/ErrorAction.h"
#include "execution/ResultSet.h"
#include "execution/RowReceiver.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace cvls;
using cvls::test::OdbcSandbox;
using cvls::test::PostgresServer;

namespace {

// Checks the connection class against a live PostgreSQL server: logins, odd names and passwords,
// text and block reads, details of each statement, cancelling, time limits, streaming and a
// session lost mid-run. A test opens a Connection, with the user and password given apart from the
// server's string, then reads the ExecOutcome of Execute: ok and description, the details, and the
// results, or the rows as a receiver gets them. Options such as incremental results or the block
// budget are set before opening. After a failure on purpose, many tests run another statement to
// show that the connection still works.
class Postgres : public cvls::test::ServerSuite<PostgresServer, ::testing::Test>
{
protected:
    // Skipping here keeps the test body from running, so the tests may use the server without
    // asking again whether it is up. A machine without PostgreSQL then shows skipped tests with
    // the reason instead of failures.
    void SetUp() override
    {
        if (!server->isRunning()) {
            GTEST_SKIP() << "PostgreSQL not available: " << server->skipReason().toStdString();
        }
    }
    // Passes the credentials as separate arguments and leaves the server's string as it is, so
    // tests can compare that string with what the connection reports later. Tests that do not look
    // at the error text leave error null.
    bool open(Connection &c, const QString &user, const QString &password, QString *error = nullptr)
    {
        return c.Open(server->connectionString(), user, password, error);
    }

    // A new fixture object is made for each test, so data sources added here by one test are not
    // carried over by this member to the next.
    OdbcSandbox odbc;
};


// Builds the list RunStatements works on. Each entry starts as ssOK, so an ssRows or ssError seen
// after a run was set by the run itself.
StatementList statementsOf(const QStringList &texts)
{
    StatementList list;
    for (const QString &t : texts) {
        SQLStatement s;
        s.SQLText = TextSlice(t);
        s.Status = ssOK;
        list.append(s);
    }
    return list;
}

} // namespace

TEST_F(Postgres, RightAndWrongPassword)
{
    Connection conn;
    QString error;
    ASSERT_TRUE(open(conn, server->user(), server->password(), &error)) << error.toStdString();
    EXPECT_EQ(conn.State(), 1);
    const QString shown = conn.ConnectionString();
    // While the connection is open the string must still say something, but never the password
    // that was used to log in.
    EXPECT_FALSE(shown.contains(server->password())) << shown.toStdString();
    EXPECT_FALSE(shown.isEmpty());

    Connection wrong;
    EXPECT_FALSE(open(wrong, server->user(), QStringLiteral("not-the-password"), &error));
    // The server's own words must come through, so that the user learns the reason, but without
    // the rejected password in them.
    EXPECT_TRUE(error.contains(QStringLiteral("password authentication failed"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("not-the-password")));
    EXPECT_EQ(wrong.State(), 0);
    // After a failed open the connection reports the string it was given, not an empty one, and
    // the user ID is not added to it.
    EXPECT_EQ(wrong.ConnectionString(), server->connectionString());
}

TEST_F(Postgres, PasswordsWithSeparatorsAndBraces)
{
    // The password holds the characters that have a meaning in a connection string. Joined in
    // without quoting, it would end at the first semicolon, and its tail would read as a further
    // UID attribute naming another role.
    const QString password = QStringLiteral("p;w}d{x=1;UID=postgres");
    ASSERT_TRUE(server->createRole(QStringLiteral("odd_user"), password));
    Connection conn;
    QString error;
    ASSERT_TRUE(open(conn, QStringLiteral("odd_user"), password, &error)) << error.toStdString();
    // The server is asked who logged in: a successful open alone would not show that the UID
    // inside the password was left unread.
    auto rs = conn.Execute(u"select current_user").results;
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0, 0), u"odd_user");
    EXPECT_FALSE(conn.ConnectionString().contains(QStringLiteral("p;w")));
}

TEST_F(Postgres, UserIdsWithSeparatorsNeverChangeTheDatabase)
{
    // The driver keeps the braces of a user ID as part of the name: such a
    // user ID is refused in a string and goes apart to a data source.
    odbc.addDsn(QStringLiteral("pg"), QStringLiteral("PostgreSQL Unicode"),
                {{QStringLiteral("Servername"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("Port"), QString::number(server->port())},
                 {QStringLiteral("Database"), server->database()}});
    // Joined into a string as it stands, the second value would read as user y followed by a
    // Database attribute naming template1. The first one looks already quoted, which must not get
    // it past the check either.
    const QString users[] = {QStringLiteral("{x};Database=template1;"), QStringLiteral("y;Database=template1")};
    for (const QString &user : users) {
        SCOPED_TRACE(user.toStdString());
        // The role exists under exactly this name and with the right password, so the refusal
        // below cannot be a failed login: it has to come from the check of the user ID.
        ASSERT_TRUE(server->createRole(user, server->password()));
        Connection conn;
        QString error;
        EXPECT_FALSE(open(conn, user, server->password(), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("does not read braces"))) << error.toStdString();
        // The same source is reached by its name and by a string that holds only DSN=pg. Both ways
        // must take the user ID that was refused above.
        for (const bool byName : {true, false}) {
            ASSERT_TRUE(byName ? conn.OpenDataSource(QStringLiteral("pg"), user, server->password(), &error)
                               : conn.Open(QStringLiteral("DSN=pg"), user, server->password(), &error))
                << error.toStdString();
            // The first column must be the whole odd name and the second the database of the data
            // source, not template1.
            auto rs = conn.Execute(u"select current_user, current_database()").results;
            ASSERT_TRUE(rs);
            EXPECT_EQ(rs->value(0, 0), user);
            EXPECT_EQ(rs->value(0, 1), server->database());
        }
    }
}

TEST_F(Postgres, DataSourceNameThatNeedsQuotingWithUserAndPassword)
{
    const QString password = QStringLiteral("p;w}d{x=1");
    ASSERT_TRUE(server->createRole(QStringLiteral("dsn_user"), password));
    // A name with a semicolon, braces, an equals sign and a space cannot stand bare after DSN=, so
    // both the lookup of the source and the reported string depend on how it is handled.
    const QString name = QStringLiteral("pg;source {x}=1");
    odbc.addDsn(name, QStringLiteral("PostgreSQL Unicode"),
                {{QStringLiteral("Servername"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("Port"), QString::number(server->port())},
                 {QStringLiteral("Database"), server->database()}});
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.OpenDataSource(name, QStringLiteral("dsn_user"), password, &error)) << error.toStdString();
    auto rs = conn.Execute(u"select current_user").results;
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0, 0), u"dsn_user");
    EXPECT_FALSE(conn.ConnectionString().contains(password));
    conn.Close();
    // The same name with a wrong password has to get as far as the server and fail there. This
    // shows that the source was found and that the password is really checked, so the successful
    // open above means something.
    EXPECT_FALSE(conn.OpenDataSource(name, QStringLiteral("dsn_user"), QStringLiteral("wrong"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("password authentication failed"))) << error.toStdString();
}

TEST_F(Postgres, GivenUserAndPasswordWinOverTypedOnes)
{
    // Typed attributes come first, ours are appended; the driver must still
    // log in with ours, in both orders of spelling.
    Connection conn;
    QString error;
    // Neither the typed user nor the typed password would be accepted, so the open can succeed
    // only if the given pair replaces both.
    const QString typed = server->connectionString() + QStringLiteral(";UID=nobody;PWD=wrong");
    ASSERT_TRUE(conn.Open(typed, server->user(), server->password(), &error)) << error.toStdString();
    auto rs = conn.Execute(u"select current_user").results;
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0, 0), server->user());
    // Closed, the typed string is reported unchanged, ours never.
    conn.Close();
    EXPECT_EQ(conn.ConnectionString(), typed);

    // Without given ones, the typed ones are used.
    const QString typedRight = server->connectionString()
        + QStringLiteral(";UID=%1;PWD={%2}").arg(server->user(), server->password());
    // Empty arguments mean that nothing was given. They must not be sent as an empty user and
    // password, which would stand in the way of the typed pair.
    ASSERT_TRUE(conn.Open(typedRight, {}, {}, &error)) << error.toStdString();
    EXPECT_EQ(conn.State(), 1);
    // The driver echoes a typed password in its completed string; it is not passed on.
    EXPECT_FALSE(conn.ConnectionString().contains(server->password()))
        << conn.ConnectionString().toStdString();
    // The attribute goes as a whole, name and value, however the driver spells its name.
    EXPECT_FALSE(conn.ConnectionString().contains(QStringLiteral("PWD"), Qt::CaseInsensitive));
}

TEST_F(Postgres, UnicodeRoundTripAndBlockFetch)
{
    Connection conn;
    ASSERT_TRUE(open(conn, server->user(), server->password()));
    // The characters take two, three and four bytes in UTF-8, and the musical clef needs two
    // UTF-16 units. A mix-up of bytes, units and characters in a buffer length would cut or garble
    // the text.
    const QString text = QStringLiteral("héllo ☃ 𝄞 日本");
    ASSERT_TRUE(conn.Execute(u"create temp table u(i int, v varchar(40), t text)").ok);
    ASSERT_TRUE(conn.Execute(QStringLiteral("insert into u values (1, '%1', '%1'), (2, null, 'ab')").arg(text)).ok);
    // The varchar column is read without the text column, which has no declared length and gets a
    // query of its own below. How one kind is fetched then cannot hide a mistake in the other.
    auto rs = conn.Execute(u"select i, v from u order by i").results;
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->rowCount(), 2);
    EXPECT_EQ(rs->value(0, 1), text);
    // A null must stay apart from an empty string, which value alone might not show.
    EXPECT_TRUE(rs->isNull(1, 1));
    auto rs2 = conn.Execute(u"select t from u order by i").results;
    ASSERT_TRUE(rs2);
    EXPECT_EQ(rs2->value(0, 0), text);
    // Values longer than a bound buffer come back whole.
    auto big = conn.Execute(u"select repeat('x', 5000)::varchar(6000) as v, 1 as n from generate_series(1, 700)").results;
    ASSERT_TRUE(big);
    ASSERT_EQ(big->rowCount(), 700);
    EXPECT_EQ(big->value(699, 0).size(), 5000);
    // The driver takes row arrays and positioned reads in a block.
    EXPECT_TRUE(conn.usesBlockFetch());
}

TEST_F(Postgres, MessagesLongerThanTheCallsCanHoldComeBackCut)
{
    // ODBC buffer lengths are 16-bit: a long message must come back, cut
    // where it must be (the driver itself cuts at about 4,000 characters).
    Connection conn;
    ASSERT_TRUE(open(conn, server->user(), server->password()));
    // 300 characters come through whole, 20000 are beyond the driver's own cut, and 40000 are
    // beyond what a signed 16-bit length can count.
    for (const int length : {300, 20000, 40000}) {
        SCOPED_TRACE(length);
        // Only %1 is replaced by arg. The other percent sign, in 'start%end', stays for the raise
        // statement, which puts the repeated letters in its place.
        const ExecOutcome bad = conn.Execute(
            QStringLiteral("do $$ begin raise exception 'start%end', repeat('m', %1); end $$").arg(length));
        EXPECT_FALSE(bad.ok);
        // At most 1000 letters are asked for, well below the driver's cut: length 300 expects all
        // 300, lengths 20000 and 40000 expect the first 1000. The exact place of the cut is left
        // open.
        const QString expected = QStringLiteral("start") + QString(std::min(length, 1000), u'm');
        EXPECT_TRUE(bad.description.contains(expected)) << bad.description.size();
        EXPECT_TRUE(conn.Execute(u"select 1").ok);
    }
}

TEST_F(Postgres, DetailsOfEachStatement)
{
    Connection conn;
    ASSERT_TRUE(open(conn, server->user(), server->password()));
    // In rowsAffected, -1 means that the statement has no count to report, while 0 is a real count
    // of no rows. A successful statement has an empty sqlstate.
    struct Case
    {
        const char16_t *sql;
        bool ok;
        qint64 rowsAffected;
        const char16_t *sqlstate;
        QStringList notices;
    };
    // The cases build on each other, so their order matters. The insert stores 1 to 5, the delete
    // with the common table expression removes 2, and 1, 3, 4 and 5 are left. The text of three
    // parts then deletes one row and updates three, which gives 4; the select between them adds
    // nothing.
    const Case cases[] = {
        {u"create temp table t(i int)", true, -1, u"", {}},
        {u"insert into t select generate_series(1, 5)", true, 5, u"", {}},
        {u"update t set i = 0 where i > 100", true, 0, u"", {}},
        {u"with d as (select 2 as k) delete from t where i in (select k from d)", true, 1, u"", {}},
        {u"select * from t", true, -1, u"", {}},
        // Rows changed by the parts of one text add up.
        {u"delete from t where i = 1; select 1; update t set i = i + 1", true, 4, u"", {}},
        {u"drop table t", true, -1, u"", {}},
        {u"do $$ begin raise notice 'first %', 1; end $$", true, -1, u"", {QStringLiteral("NOTICE: first 1")}},
        {u"select 1/0", false, -1, u"22012", {}},
        {u"select * from no_such_table", false, -1, u"42P01", {}},
    };
    for (const Case &c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        SCOPED_TRACE(sql.toStdString());
        const ExecOutcome o = conn.Execute(sql);
        // A wrong outcome ends the test here, because the counts of the later cases depend on the
        // rows this one leaves behind.
        ASSERT_EQ(o.ok, c.ok) << o.description.toStdString();
        EXPECT_EQ(o.details.rowsAffected, c.rowsAffected);
        EXPECT_EQ(o.details.sqlstate, QString::fromUtf16(c.sqlstate));
        EXPECT_EQ(o.details.notices, c.notices);
        if (!c.ok) {
            EXPECT_TRUE(o.description.contains(QStringLiteral("native error %1").arg(o.details.nativeCode)));
        }
    }
    // From the execute to the last row.
    const ExecOutcome slow = conn.Execute(u"select pg_sleep(0.3), i from generate_series(1, 3) i");
    ASSERT_TRUE(slow.ok);
    // The sleep runs for each of the three rows, about 900 ms in all. The bound asks for only one
    // row's share, which leaves room for timer differences.
    EXPECT_GE(slow.details.elapsedMs, 300);
}

TEST_F(Postgres, NoticesOfEveryPartAndOfTheFetch)
{
    Connection conn;
    ASSERT_TRUE(open(conn, server->user(), server->password()));
    // The function raises its notice while a row is computed, so the notice arrives with the
    // reading of the result and not from a statement that has no rows.
    ASSERT_TRUE(conn.Execute(u"create function noisy(n int) returns int language plpgsql as "
                             u"$$ begin raise notice 'row %', n; return n; end $$").ok);
    const ExecOutcome o = conn.Execute(u"do $$ begin raise warning 'careful'; end $$; select noisy(7)");
    ASSERT_TRUE(o.ok) << o.description.toStdString();
    // The notices are joined before searching, so the check does not depend on their number or
    // order, only on both parts having delivered theirs.
    const QString all = o.details.notices.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("careful"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("row 7"))) << all.toStdString();
    ASSERT_TRUE(o.results);
    EXPECT_EQ(o.results->value(0, 0), u"7");
}

TEST_F(Postgres, CancelFromAnotherThreadStopsTheStatement)
{
    Connection conn;
    ASSERT_TRUE(open(conn, server->user(), server->password()));
    ASSERT_TRUE(conn.canCancel());
    EXPECT_TRUE(conn.Cancel()); // idle: does nothing
    ASSERT_TRUE(conn.Execute(u"select 1").ok);

    struct Case
    {
        const char16_t *sql;
        bool incremental;
    };
    // While the server works, and while rows are fetched a block at a time.
    const Case cases[] = {{u"select pg_sleep(30)", false},
                          {u"select i, pg_sleep(case when i = 1000 then 30 else 0 end) from generate_series(1, 2000) i",
                           true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.sql).toStdString());
        // Set before the connection is opened again, so that each round connects with its own
        // setting.
        conn.setIncrementalResults(c.incremental);
        ASSERT_TRUE(open(conn, server->user(), server->password()));
        // The cancel waits for the server to report the sleeping statement as running. A fixed
        // delay could fire before the statement has started on a slow machine, and an idle cancel
        // does nothing.
        cvls::test::CancelLater later(conn, [] { return server->runsStatement(QStringLiteral("pg_sleep("), true); });
        const ExecOutcome o = conn.Execute(QString::fromUtf16(c.sql));
        // The helper must have finished before its times are read and before the next statement
        // starts, or a late cancel could stop that one.
        later.join();
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.details.cancelled) << o.description.toStdString();
        // One second is far below the 30 seconds of sleep, so only the cancel can have ended the
        // statement.
        EXPECT_LT(later.sinceCancel(), 1000);
        EXPECT_TRUE(o.description.contains(QStringLiteral("cancel"))) << o.description.toStdString();

        // A cancel counts for one statement only. The flag must not carry over into the next
        // outcome.
        const ExecOutcome next = conn.Execute(u"select 2");
        ASSERT_TRUE(next.ok) << next.description.toStdString();
        EXPECT_FALSE(next.details.cancelled);
        EXPECT_EQ(conn.State(), 1);
    }
}

TEST_F(Postgres, QueryTimeoutStopsASlowStatementWithTheDriversReason)
{
    Connection conn;
    conn.setQueryTimeout(1);
    ASSERT_TRUE(open(conn, server->user(), server->password()));
    const ExecOutcome slow = conn.Execute(u"select pg_sleep(20)");
    EXPECT_FALSE(slow.ok);
    // A time limit and a cancel both break off a statement, but they are reported apart: exactly
    // one of the two flags is set.
    EXPECT_TRUE(slow.details.timedOut) << slow.description.toStdString();
    EXPECT_FALSE(slow.details.cancelled);
    EXPECT_TRUE(slow.description.contains(QStringLiteral("statement timeout"))) << slow.description.toStdString();
    EXPECT_LT(slow.details.elapsedMs, 10000);
    // A quick statement is not touched, and a failure of another kind is no timeout.
    EXPECT_TRUE(conn.Execute(u"select pg_sleep(0.1)").ok);
    // Run while the limit is still in force, so that a plain error is not taken for a timeout just
    // because a limit exists.
    const ExecOutcome bad = conn.Execute(u"select 1/0");
    EXPECT_FALSE(bad.details.timedOut);
    // 0 lifts the limit from the next statement on.
    conn.setQueryTimeout(0);
    // 1.5 seconds is longer than the former limit of 1, so this statement would fail if the old
    // limit were still in force on the server.
    const ExecOutcome longer = conn.Execute(u"select pg_sleep(1.5)");
    EXPECT_TRUE(longer.ok) << longer.description.toStdString();
    EXPECT_FALSE(longer.details.timedOut);
}

namespace {

// Counts the rows handed over while they are fetched.
class RowCounter final : public RowReceiver
{
public:
    // Called at the start of each result, so a text of two selects counts two results even if one
    // of them has no rows.
    void beginResult(qsizetype, const QList<FieldInfo> &) override { ++results; }
    void utf8Value(qsizetype, const char *, qsizetype) override {}
    void utf16Value(qsizetype, const char16_t *, qsizetype) override {}
    void nullValue(qsizetype) override {}
    void endRow() override { ++rows; }
    qsizetype results = 0;
    qsizetype rows = 0;
};

// Cancels the statement between two fetches, as a cancel does that lands
// while the rows already fetched are written out.
class CancellingReceiver final : public RowReceiver
{
public:
    explicit CancellingReceiver(Connection &conn) : mConn(conn) {}
    void beginResult(qsizetype, const QList<FieldInfo> &) override {}
    void utf8Value(qsizetype, const char *, qsizetype) override {}
    void utf16Value(qsizetype, const char16_t *, qsizetype) override {}
    void nullValue(qsizetype) override {}
    // The test on exactly 100 is true for one row only, so the cancel is sent once, although
    // further rows that were already fetched may still arrive.
    void endRow() override
    {
        if (++rows == 100)
            mConn.Cancel();
    }
    qsizetype rows = 0;

private:
    // Held by reference: the connection has to outlive the receiver, so the test declares it
    // first.
    Connection &mConn;
};

} // namespace

TEST_F(Postgres, AStreamCancelledBetweenFetchesEndsWithTheCancel)
{
    Connection conn;
    conn.setIncrementalResults(true);
    ASSERT_TRUE(open(conn, server->user(), server->password()));
    CancellingReceiver receiver(conn);
    const ExecOutcome o = conn.Execute(u"select i from generate_series(1, 100000) i", receiver);
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.details.cancelled);
    // How many rows follow the cancel depends on the block in hand, so the test asks only that the
    // stream ended early.
    EXPECT_LT(receiver.rows, 100000);
    // HY008 is the ODBC state for a cancelled operation, HY010 the one for calls made in the wrong
    // order. The user should read about the cancel, not about the state it left the statement in.
    EXPECT_EQ(o.details.sqlstate, QStringLiteral("HY008")) << o.description.toStdString();
    EXPECT_FALSE(o.description.contains(QStringLiteral("HY010"))) << o.description.toStdString();
    EXPECT_TRUE(o.description.contains(QStringLiteral("cancelled"))) << o.description.toStdString();
    EXPECT_TRUE(conn.Execute(u"select 1").ok);
}

TEST_F(Postgres, StreamingReadsThroughACursorUnlessTheStringOrSourceSaysOtherwise)
{
    odbc.addDsn(QStringLiteral("Gathering"), QStringLiteral("PostgreSQL Unicode"),
                {{QStringLiteral("Servername"), QStringLiteral("127.0.0.1")},
                 {QStringLiteral("Port"), QString::number(server->port())},
                 {QStringLiteral("Database"), server->database()},
                 {QStringLiteral("UseDeclareFetch"), QStringLiteral("0")}});
    struct Case
    {
        QString connect;
        bool cursor;
    };
    // The option set on the connection is only a default: a typed UseDeclareFetch=0, the short
    // form B6=0 or an entry in the data source each has the last word.
    const Case cases[] = {
        {server->connectionString(), true},
        {server->connectionString() + QStringLiteral(";UseDeclareFetch=0"), false},
        {server->connectionString() + QStringLiteral(";B6=0"), false},
        {QStringLiteral("DSN=Gathering"), false},
    };
    // The rows before the failing one arrive a block at a time through a
    // cursor; a driver that gathers the whole result first fails before any.
    const QString failsLate = QStringLiteral("select i, 1 / (i - 30000) from generate_series(1, 40000) i");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.connect.toStdString());
        Connection conn;
        conn.setIncrementalResults(true);
        QString error;
        ASSERT_TRUE(conn.Open(c.connect, server->user(), server->password(), &error)) << error.toStdString();
        RowCounter counter;
        // The division fails at i = 30000, after 29999 good rows. With a cursor at least 10000 of
        // them must have been handed over before the error; rows of the failing block may be
        // missing.
        const ExecOutcome o = conn.Execute(failsLate, counter);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.details.sqlstate, QStringLiteral("22012"));
        if (c.cursor) {
            EXPECT_GE(counter.rows, 10000);
            EXPECT_LT(counter.rows, 30000);
        } else {
            EXPECT_EQ(counter.rows, 0);
        }
        // Every row, several results and rows changed as without a cursor.
        RowCounter all;
        // 25000 rows of the first select and one of the second make 25001 rows in two results,
        // with or without a cursor.
        const ExecOutcome ok = conn.Execute(u"select i from generate_series(1, 25000) i; select 'two'", all);
        ASSERT_TRUE(ok.ok) << ok.description.toStdString();
        EXPECT_EQ(all.rows, 25001);
        EXPECT_EQ(all.results, 2);
        // A temporary table lives as long as the session. The count in a separate statement shows
        // that the insert was kept and did not vanish with a transaction opened for a cursor.
        ASSERT_TRUE(conn.Execute(u"create temp table w(i int)").ok);
        EXPECT_EQ(conn.Execute(u"insert into w select generate_series(1, 7)").details.rowsAffected, 7);
        const ExecOutcome kept = conn.Execute(u"select count(*) from w");
        ASSERT_TRUE(kept.results);
        EXPECT_EQ(kept.results->value(0, 0), u"7");
    }
}

TEST_F(Postgres, SeveralResultsOfOneStatement)
{
    Connection conn;
    ASSERT_TRUE(open(conn, server->user(), server->password()));
    ExecOutcome o = conn.Execute(u"select 1 as a; select 2 as b, 3 as c");
    ASSERT_TRUE(o.ok) << o.description.toStdString();
    ASSERT_TRUE(o.results);
    EXPECT_EQ(o.results->field(0).Name, QStringLiteral("a"));
    // The first result is in results and only the later ones are in moreResults, so two selects
    // leave one entry here.
    ASSERT_EQ(o.details.moreResults.size(), 1);
    EXPECT_EQ(o.details.moreResults[0]->fieldCount(), 2);
    EXPECT_EQ(o.details.moreResults[0]->value(0, 1), u"3");
}

TEST_F(Postgres, ResultsOfOneStatementWithFewerRowsPerBlockThanTheOneBefore)
{
    // Under a small budget a narrow result is fetched 512 rows at a time, a
    // wide one a few rows at a time and a wider one row by row: each fetch
    // must leave nothing of its buffers behind in the statement.
    Connection conn;
    conn.setBlockFetchBudget(64 * 1024);
    ASSERT_TRUE(open(conn, server->user(), server->password()));
    ASSERT_TRUE(conn.usesBlockFetch());
    // Every cell holds its row and column number, so a value from the wrong place is noticed: in 8
    // columns and 300 rows the last cell is 300-7, in 120 columns and 40 rows it is 40-119.
    auto wideSelect = [](int columns, int rows) {
        QStringList list;
        for (int c = 0; c < columns; ++c)
            list << QStringLiteral("(i || '-%1')::varchar(2000) as c%1").arg(c);
        return QStringLiteral("select %1 from generate_series(1, %2) i").arg(list.join(u','), QString::number(rows));
    };
    const QString narrow = QStringLiteral("select i from generate_series(1, 2000) i");
    // The narrow select comes again at the end, so the block size has to shrink twice and then
    // grow back within one statement.
    const QStringList parts = {narrow, wideSelect(8, 300), wideSelect(120, 40), narrow};
    const ExecOutcome o = conn.Execute(parts.join(u';'));
    ASSERT_TRUE(o.ok) << o.description.toStdString();
    QList<std::shared_ptr<ResultSet>> sets = {o.results};
    sets += o.details.moreResults;
    ASSERT_EQ(sets.size(), 4);
    const qsizetype rows[] = {2000, 300, 40, 2000};
    for (qsizetype s = 0; s < sets.size(); ++s) {
        SCOPED_TRACE(s);
        const ResultSet &rs = *sets[s];
        ASSERT_EQ(rs.rowCount(), rows[s]);
        // The first and last cells are compared, since rows left over from a larger earlier block
        // would show at the end of a result.
        const qsizetype last = rs.rowCount() - 1;
        const QString lastRow = QString::number(rows[s]);
        EXPECT_EQ(rs.value(0, 0), rs.fieldCount() == 1 ? u"1" : u"1-0");
        EXPECT_EQ(rs.value(last, rs.fieldCount() - 1),
                  rs.fieldCount() == 1 ? lastRow : lastRow + QStringLiteral("-%1").arg(rs.fieldCount() - 1));
    }
    // The statement after it starts clean too.
    auto after = conn.Execute(narrow).results;
    ASSERT_TRUE(after);
    EXPECT_EQ(after->rowCount(), 2000);
}

TEST_F(Postgres, ServerSessionKilledMidRun)
{
    Connection conn;
    ASSERT_TRUE(open(conn, server->user(), server->password()));
    auto pid = conn.Execute(u"select pg_backend_pid()").results;
    ASSERT_TRUE(pid);
    // The process number is read while the session is alive. Afterwards this connection could no
    // longer be asked for it.
    const QString backend = pid->value(0, 0).toString();

    StatementList list = statementsOf({QStringLiteral("select 1"),
                                       QStringLiteral("select pg_sleep(0)"),
                                       QStringLiteral("select 2"), QStringLiteral("select 3")});
    int32_t last = eaContinue;
    QList<qsizetype> prompted;
    RunCallbacks callbacks;
    // Called before each statement with its index from zero, so index 2 falls between the second
    // and the third. The session is ended through the server helper, not through the connection
    // under test.
    callbacks.progress = [&](qsizetype i, qsizetype, const QString &) {
        if (i == 2) { // kill the session just before the third statement
            ASSERT_TRUE(server->runSql(QStringLiteral("select pg_terminate_backend(%1)").arg(backend)));
        }
    };
    // Answers every error with continue, so that the run also tries the fourth statement on the
    // dead connection. The recorded indexes show that each failure was asked about once.
    callbacks.prompt = [&](int32_t current, qsizetype index) {
        prompted << index;
        return int32_t(eaContinue);
    };
    QElapsedTimer timer;
    timer.start();
    const RunReport report = RunStatements(list, conn, last, callbacks);
    // A generous bound that only catches a run hanging on the lost session.
    EXPECT_LT(timer.elapsed(), 60000);
    // Failed statements count as executed too: four were tried, and the two after the kill are the
    // errors.
    EXPECT_EQ(report.executed, 4);
    EXPECT_EQ(report.errors, 2);
    EXPECT_EQ(prompted, (QList<qsizetype>{2, 3}));
    EXPECT_EQ(list[1].Status, ssRows);
    EXPECT_EQ(list[2].Status, ssError);
    EXPECT_FALSE(list[2].Message.isEmpty());
    EXPECT_EQ(list[3].Status, ssError);
    EXPECT_FALSE(list[3].Message.isEmpty());
    // The driver knows the connection is gone.
    EXPECT_EQ(conn.State(), 0);
    // Closing must also work when the session is already gone.
    conn.Close();
}
