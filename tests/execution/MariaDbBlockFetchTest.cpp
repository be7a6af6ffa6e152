// Block fetch through MariaDB's driver. Its SQLGetData after SQLSetPos reads
// the block's first row whatever row was positioned at, so a value longer
// than its buffer is read again by fetching its row alone.
#include "execution/Connection.h"
#include "execution/RowFetcher.h"
#include "execution/RowReceiver.h"
#include "support/DriverBackends.h"

#include <gtest/gtest.h>

using namespace cvls;
using cvls::test::MariaDbServer;
using cvls::test::OdbcSandbox;

namespace {

class Collector final : public RowReceiver
{
public:
    void beginResult(qsizetype, const QList<FieldInfo> &) override {}
    void utf8Value(qsizetype, const char *text, qsizetype bytes) override
    {
        row << QString::fromUtf8(text, bytes);
    }
    void utf16Value(qsizetype, const char16_t *text, qsizetype units) override
    {
        row << QString(reinterpret_cast<const QChar *>(text), units);
    }
    void nullValue(qsizetype) override { row << QStringLiteral("<null>"); }
    void endRow() override
    {
        rows << row.join(u'|');
        row.clear();
    }

    QStringList rows;
    QStringList row;
};

class MariaDbBlocks : public cvls::test::ConnectedServerSuite<MariaDbServer>
{
protected:

    // A statement of a connection of our own, through the 8-bit entry points
    // as the program speaks to this driver.
    odbc::Handle execute(const char *sql)
    {
        env = odbc::Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, true);
        env.check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  "SQLSetEnvAttr");
        dbc = odbc::Handle(SQL_HANDLE_DBC, env.get(), true);
        QByteArray connect = (server->connectionString() + QStringLiteral(";UID={%1};PWD={%2}")
                                                               .arg(server->user(), server->password()))
                                 .toUtf8();
        dbc.check(SQLDriverConnect(dbc.get(), nullptr, reinterpret_cast<SQLCHAR *>(connect.data()), SQL_NTS, nullptr,
                                   0, nullptr, SQL_DRIVER_NOPROMPT),
                  "SQLDriverConnect");
        odbc::Handle stmt(SQL_HANDLE_STMT, dbc.get(), true);
        stmt.check(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql)), SQL_NTS),
                   "SQLExecDirect");
        return stmt;
    }

    odbc::Handle env;
    odbc::Handle dbc;
};

// Seven rows whose text is longer than the size the fields declare, in
// blocks of three: every row's value is cut, also those after a block's
// first row, and the last block is short.
QStringList fetchCutRows(odbc::Handle &stmt, bool positionedReread)
{
    const QList<FieldInfo> fields = {{QStringLiteral("k"), 11, SQL_INTEGER}, {QStringLiteral("v"), 3, SQL_VARCHAR}};
    FetchAbilities abilities;
    abilities.narrow = true;
    abilities.blockFetch = true;
    abilities.boundReread = true;
    abilities.positionedReread = positionedReread;
    // An integer takes 41 bytes and its indicator, the text 12 + 1 and its
    // indicator: three rows.
    abilities.blockBytes = 3 * (41 + 13 + 2 * sizeof(SQLLEN));
    Collector rows;
    const qsizetype count = FetchRows(stmt, fields, abilities, rows);
    EXPECT_EQ(count, rows.rows.size());
    return rows.rows;
}

const char *kCutQuery = "select seq, concat('the value of row ', seq) from seq_1_to_7 order by seq";

QStringList expectedCutRows()
{
    QStringList rows;
    for (int i = 1; i <= 7; ++i)
        rows << QStringLiteral("%1|the value of row %1").arg(i);
    return rows;
}

} // namespace

TEST_F(MariaDbBlocks, TheConnectionFetchesInBlocksWithoutPositionedReads)
{
    EXPECT_TRUE(conn.usesBlockFetch());
    EXPECT_FALSE(conn.usesPositionedReread());
    // Several blocks of columns whose values fit, with a long text column
    // beside them in a second statement (one row per fetch).
    const ExecOutcome o = conn.Execute(
        u"select seq, concat('name ', seq), seq * 0.25, if(seq % 3 = 0, null, repeat('x', seq % 7)) "
        u"from seq_1_to_2500 order by seq");
    ASSERT_TRUE(o.ok) << o.description.toStdString();
    ASSERT_EQ(o.results->rowCount(), 2500);
    for (qsizetype r : {qsizetype(0), qsizetype(511), qsizetype(512), qsizetype(1337), qsizetype(2499)}) {
        SCOPED_TRACE(r);
        const qint64 seq = r + 1;
        EXPECT_EQ(o.results->value(r, 0), QString::number(seq));
        EXPECT_EQ(o.results->value(r, 1), QStringLiteral("name %1").arg(seq));
        EXPECT_EQ(o.results->value(r, 2).toString().toDouble(), double(seq) * 0.25);
        if (seq % 3 == 0)
            EXPECT_TRUE(o.results->isNull(r, 3));
        else
            EXPECT_EQ(o.results->value(r, 3), QString(int(seq % 7), u'x'));
    }
    QString longText(70000, u'é');
    const ExecOutcome l = conn.Execute(
        QStringLiteral("select seq, concat(seq, repeat('é', 70000)) from seq_1_to_3 order by seq"));
    ASSERT_TRUE(l.ok) << l.description.toStdString();
    ASSERT_EQ(l.results->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(l.results->value(r, 1), QString::number(r + 1) + longText);
}

TEST_F(MariaDbBlocks, CutValuesAfterABlocksFirstRowComeFromTheirOwnRow)
{
    odbc::Handle stmt = execute(kCutQuery);
    EXPECT_EQ(fetchCutRows(stmt, false), expectedCutRows());
}

// The driver's fault that keeps positioned reads off for it: should a later
// version mend it, this fails, and positioned reads may be allowed again.
TEST_F(MariaDbBlocks, TheDriverReadsTheBlocksFirstRowAfterSetPos)
{
    odbc::Handle stmt = execute(kCutQuery);
    const QStringList got = fetchCutRows(stmt, true);
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got[0], expectedCutRows()[0]);
    EXPECT_NE(got, expectedCutRows());
}
