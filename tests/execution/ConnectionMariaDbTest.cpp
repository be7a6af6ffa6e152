// Server behaviour against a throw-away MariaDB server through its ODBC
// driver.
#include "execution/Connection.h"
#include "execution/ResultSet.h"
#include "support/DriverBackends.h"

#include <gtest/gtest.h>

using namespace cvls;
using cvls::test::MariaDbServer;
using cvls::test::OdbcSandbox;

namespace {

class MariaDb : public cvls::test::ConnectedServerSuite<MariaDbServer>
{
protected:
    // A failure is recorded with EXPECT, which lets the test go on, since ASSERT cannot be used in
    // a function that returns a value. Callers therefore have to check the pointer before they
    // read from it.
    std::shared_ptr<ResultSet> query(const QString &sql)
    {
        ExecOutcome o = conn.Execute(sql);
        EXPECT_TRUE(o.ok) << sql.toStdString() << ": " << o.description.toStdString();
        return o.results;
    }

};

} // namespace

TEST_F(MariaDb, EverydayTypesAndNull)
{
    // A temporary table belongs to this session alone and vanishes with it, so nothing needs to be
    // dropped afterwards.
    ASSERT_TRUE(conn.Execute(u"create temporary table t(i int, b bigint, n decimal(10,2), f double, s varchar(20), "
                             u"d date, ts datetime, bo boolean)")
                    .ok);
    ASSERT_TRUE(conn.Execute(u"insert into t values (42, -9000000000, 12.50, 1.5, 'text', '2020-01-02', "
                             u"'2020-01-02 03:04:05', true), (null, null, null, null, null, null, null, null)")
                    .ok);
    // "i is null" is 0 for the filled row and 1 for the other, which puts the filled row first and
    // the row of NULLs second.
    auto rs = query(QStringLiteral("select * from t order by i is null"));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->fieldCount(), 8);
    ASSERT_EQ(rs->rowCount(), 2);
    EXPECT_EQ(rs->field(4).Name, QStringLiteral("s"));
    // Every value is compared as text. The decimal keeps its two places, the bigint lies outside
    // the 32-bit range, and boolean is a small integer in MariaDB, so true reads as 1.
    const char16_t *expected[] = {u"42", u"-9000000000", u"12.50", u"1.5", u"text", u"2020-01-02",
                                  u"2020-01-02 03:04:05", u"1"};
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(rs->value(0, c), QStringView(expected[c]));
        EXPECT_TRUE(rs->isNull(1, c));
        EXPECT_FALSE(rs->isNull(0, c));
    }
}

TEST_F(MariaDb, UnicodeTextAndLongValues)
{
    // The sample mixes characters of one to four bytes in UTF-8. The clef and the emoji also need
    // surrogate pairs in UTF-16.
    const QString text = QStringLiteral("héllo ☃ 𝄞 日本 😀");
    // utf8mb4 is needed for the four-byte characters, which MariaDB's three-byte utf8 cannot hold.
    ASSERT_TRUE(conn.Execute(u"create temporary table u(k int, v varchar(100), t longtext) character set utf8mb4").ok);
    QString longText;
    // Each round adds 3 UTF-16 units or 6 UTF-8 bytes, so the value ends at 9000 units or 18000
    // bytes. Where such a value is read in pieces, a piece may end in the middle of a character.
    for (int i = 0; i < 3000; ++i)
        longText += QStringLiteral("é😀");
    ASSERT_TRUE(conn.Execute(QStringLiteral("insert into u values (1, '%1', '%2'), (2, 'b', 'short')").arg(text, longText))
                    .ok);
    auto rs = query(QStringLiteral("select v, t, '%1' as lit from u order by k").arg(text));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->rowCount(), 2);
    EXPECT_EQ(rs->value(0, 0), text);
    EXPECT_EQ(rs->value(0, 1), longText);
    EXPECT_EQ(rs->value(0, 2), text);
    // The short value follows the long one in the same column, so anything left over from the row
    // before would show here.
    EXPECT_EQ(rs->value(1, 1), u"short");
}

TEST_F(MariaDb, ErrorCarriesItsSqlStateAndTheConnectionGoesOn)
{
    const ExecOutcome bad = conn.Execute(u"select * from no_such_table");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.description.contains(QStringLiteral("SQLSTATE 42S02"))) << bad.description.toStdString();
    EXPECT_TRUE(bad.description.contains(QStringLiteral("no_such_table"))) << bad.description.toStdString();
    // A failed statement must leave the connection usable, so a plain query has to succeed right
    // after it.
    auto rs = query(QStringLiteral("select 1"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0, 0), u"1");
}

TEST_F(MariaDb, EveryStatementAfterALostConnectionCarriesItsSqlState)
{
    // The session's own id is fetched first, because KILL needs it to end exactly this connection
    // at the server.
    auto id = query(QStringLiteral("select connection_id()"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(server->runSql(QStringLiteral("KILL %1").arg(id->value(0, 0).toString())));
    // The first finds the connection gone; the later ones cannot even get a
    // statement handle, and that failure names its SQLSTATE as well.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ExecOutcome o = conn.Execute(u"select 1");
        EXPECT_FALSE(o.ok);
        // Class 08 covers connection errors in SQLSTATE and HY000 is the general error; either is
        // accepted for a lost connection.
        EXPECT_TRUE(o.details.sqlstate.startsWith(QLatin1String("08")) || o.details.sqlstate == QLatin1String("HY000"))
            << o.details.sqlstate.toStdString() << ": " << o.description.toStdString();
        EXPECT_TRUE(o.description.contains(o.details.sqlstate)) << o.description.toStdString();
    }
}

TEST_F(MariaDb, TimeoutStopsASleepThoughTheDriverIgnoresTheAttribute)
{
    conn.setQueryTimeout(1);
    EXPECT_TRUE(conn.canLimitStatements());
    // Killed, sleep() ends without an error: the limit still fails it.
    const ExecOutcome o = conn.Execute(u"select sleep(10)");
    EXPECT_FALSE(o.ok);
    // The outcome has to tell a time limit from a cancel: timedOut is set, cancelled is not, and
    // the text names the limit.
    EXPECT_TRUE(o.details.timedOut) << o.description.toStdString();
    EXPECT_FALSE(o.details.cancelled);
    EXPECT_TRUE(o.description.contains(QStringLiteral("time limit of 1 second"))) << o.description.toStdString();
    // The limit is put back to 0 before the connection is tried again, so the last query shows
    // that it survived the stopped statement.
    conn.setQueryTimeout(0);
    auto rs = query(QStringLiteral("select 1"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0, 0), u"1");
}

TEST_F(MariaDb, PasswordWithSeparatorsAndBraces)
{
    // The semicolons, braces and equals sign all have a meaning in an ODBC connection string.
    // Pasted in as it stands, the value would end at the first semicolon and its tail would read
    // as a further UID entry.
    const QString password = QStringLiteral("p;w}d{x=1;UID=root");
    ASSERT_TRUE(server->createUser(QStringLiteral("odd_user"), password));
    Connection other;
    QString error;
    ASSERT_TRUE(other.Open(server->connectionString(), QStringLiteral("odd_user"), password, &error))
        << error.toStdString();
    auto rs = other.Execute(u"select current_user()").results;
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->value(0, 0).startsWith(u"odd_user@")) << rs->value(0, 0).toString().toStdString();
    // The string the connection reports must not contain the password, not even its beginning.
    EXPECT_FALSE(other.ConnectionString().contains(QStringLiteral("p;w")));
    other.Close();
    // The part before the closing brace is refused with SQLSTATE 28000, a failed login, which
    // shows that the first Open passed more than a shortened password.
    EXPECT_FALSE(other.Open(server->connectionString(), QStringLiteral("odd_user"), QStringLiteral("p;w"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("28000"))) << error.toStdString();
}

TEST_F(MariaDb, UserIdsWithSeparatorsNeverChangeTheDatabase)
{
    // The driver reads braces: such a user ID goes in whole and names a user.
    const QString users[] = {QStringLiteral("{x};Database=mysql;"), QStringLiteral("y;Database=mysql")};
    for (const QString &user : users) {
        SCOPED_TRACE(user.toStdString());
        ASSERT_TRUE(server->createUser(user, server->password()));
        Connection other;
        QString error;
        ASSERT_TRUE(other.Open(server->connectionString(), user, server->password(), &error)) << error.toStdString();
        auto rs = other.Execute(u"select current_user(), database()").results;
        ASSERT_TRUE(rs);
        // current_user() answers in the form user@host. Including the @ in the comparison makes
        // sure that the name ends where the given one does.
        EXPECT_TRUE(rs->value(0, 0).startsWith(user + u'@')) << rs->value(0, 0).toString().toStdString();
        // Had the user ID been split at its semicolon, the session would have started in the mysql
        // database instead.
        EXPECT_EQ(rs->value(0, 1), server->database());
    }
}

TEST_F(MariaDb, EightBitTextUnlessTheStringNamesAnotherCharacterSet)
{
    struct Case
    {
        const char *extra;
        bool eightBit;
    };
    // Each extra is added to the end of the connection string. No character set and utf8mb4 both
    // keep eight-bit text on, while latin1 has to turn it off.
    const Case cases[] = {{"", true}, {";CHARSET=utf8mb4", true}, {";charset=latin1", false}};
    const QString text = QStringLiteral("héllo ☃ 日本");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra);
        Connection other;
        QString error;
        ASSERT_TRUE(other.Open(server->connectionString() + QLatin1String(c.extra), server->user(), server->password(),
                               &error))
            << error.toStdString();
        EXPECT_EQ(other.usesEightBitText(), c.eightBit);
        // Text the character set can hold comes back whole either way.
        const QString sample = c.eightBit ? text : QStringLiteral("héllo");
        // The latin1 case uses only the first word, as that set has é but neither the snowman nor
        // the Japanese characters. The alias puts é into the column name too, so names are checked
        // along with values.
        const ExecOutcome o = other.Execute(QStringLiteral("select '%1' as `é`").arg(sample));
        ASSERT_TRUE(o.ok) << o.description.toStdString();
        ASSERT_TRUE(o.results);
        EXPECT_EQ(o.results->value(0, 0), sample);
        EXPECT_EQ(o.results->field(0).Name, QStringLiteral("é"));
    }
}
