// Binary columns through every test driver: fetched as bytes and shown as
// upper-case hexadecimal without prefix, the same for every driver, kept in
// a result set and streamed alike, also when the bytes start with NUL or
// are longer than a bound buffer.
#include "execution/Connection.h"
#include "execution/ResultSet.h"
#include "execution/RowFetcher.h"
#include "execution/RowReceiver.h"
#include "support/DriverBackends.h"

#include <gtest/gtest.h>

#include <optional>

using namespace cvls;
using cvls::test::Backend;

namespace {


struct BinaryCase
{
    const char *name;
    std::optional<QByteArray> bytes; // nullopt: SQL NULL
};

// The bytes are 0, 7, 14 and so on modulo 256. Because 7 and 256 share no factor, the first 256
// bytes hold every byte value once, NUL first, and then the pattern repeats. The default of 5000
// bytes is 10000 hexadecimal digits once shown.
QByteArray longBytes(int count = 5000)
{
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b.append(char(i * 7 % 256));
    return b;
}

// The list is built once, and a case's position in it becomes its key k in the table, so row i of
// a query ordered by k belongs to case i. An empty QByteArray still fills the optional: "empty" is
// a value of zero bytes and must stay distinct from "null".
const QList<BinaryCase> &binaryCases()
{
    static const QList<BinaryCase> cases = {
        {"nul-first", QByteArray::fromHex("00ff10")},
        {"nul-only", QByteArray(1, '\0')},
        {"text-like", QByteArray("abc")},
        {"empty", QByteArray()},
        {"long", longBytes()},
        {"null", std::nullopt},
    };
    return cases;
}

// Gathers values from both text callbacks into one list of QString, so a test can compare them
// whichever encoding the connection delivers. Row ends leave no mark, which is enough for queries
// of one column.
class Collector : public RowReceiver
{
public:
    QList<std::optional<QString>> values;
    void beginResult(qsizetype, const QList<FieldInfo> &) override {}
    void utf8Value(qsizetype, const char *text, qsizetype bytes) override
    {
        values.append(QString::fromUtf8(text, bytes));
    }
    void utf16Value(qsizetype, const char16_t *text, qsizetype units) override
    {
        // The cast relies on QChar having the size and layout of char16_t. The length counts
        // UTF-16 units, not bytes.
        values.append(QString(reinterpret_cast<const QChar *>(text), units));
    }
    void nullValue(qsizetype) override { values.append(std::nullopt); }
    void endRow() override {}
};

class BinaryValues : public cvls::test::DriverBackendTest
{
protected:
    void SetUp() override
    {
        DriverBackendTest::SetUp();
        // The MariaDB width must hold the longest case, 5000 bytes. The test with 600000 bytes
        // picks a type of its own, since this one would be too short for it.
        columnType = onPostgres() ? QStringLiteral("bytea")
                     : onMariaDb() ? QStringLiteral("varbinary(8000)")
                                   : QStringLiteral("blob");
    }
    // Writes the bytes as hexadecimal, so NUL, quotes and backslashes never stand raw in the
    // statement. 00 ff 10 becomes '\x00ff10'::bytea for PostgreSQL and x'00ff10' for the others; a
    // missing value becomes the bare word NULL, without quotes.
    QString literal(const std::optional<QByteArray> &bytes) const
    {
        if (!bytes)
            return QStringLiteral("NULL");
        const QString hex = QString::fromLatin1(bytes->toHex());
        return GetParam() == Backend::Postgres ? QStringLiteral("'\\x%1'::bytea").arg(hex)
                                               : QStringLiteral("x'%1'").arg(hex);
    }

    QString columnType;
};

// Builds the expected text with Qt's own conversion rather than AppendHex, so the two are checked
// against each other. Empty bytes give an empty string, SQL NULL gives nullopt.
std::optional<QString> shown(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toHex().toUpper());
}

} // namespace

TEST(Hex, UpperCaseTwoDigitsPerByteNoPrefix)
{
    // The starting "x" shows that AppendHex adds to the string instead of replacing it. The length
    // is passed because the first byte is NUL, and 0a must keep its leading zero.
    std::string out = "x";
    AppendHex(out, "\x00\xff\x10\x0a", 4);
    EXPECT_EQ(out, "x00FF100A");
    AppendHex(out, "", 0);
    EXPECT_EQ(out, "x00FF100A");
}

TEST_P(BinaryValues, StoredAndLiteralBytesShowAsHex)
{
    const ExecOutcome created =
        conn.Execute(QStringLiteral("create table bin(k integer primary key, b %1)").arg(columnType));
    ASSERT_TRUE(created.ok) << created.description.toStdString();
    const QList<BinaryCase> &cases = binaryCases();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const ExecOutcome o =
            conn.Execute(QStringLiteral("insert into bin values (%1, %2)").arg(i).arg(literal(cases[i].bytes)));
        ASSERT_TRUE(o.ok) << cases[i].name << ": " << o.description.toStdString();
    }

    const ExecOutcome kept = conn.Execute(u"select b from bin order by k");
    ASSERT_TRUE(kept.ok) << kept.description.toStdString();
    ASSERT_TRUE(kept.results);
    ASSERT_EQ(kept.results->rowCount(), cases.size());
    Collector streamed;
    // The same query runs a second time, now into the receiver, so both ways of reading face the
    // same stored rows.
    ASSERT_TRUE(conn.Execute(u"select b from bin order by k", streamed).ok);
    ASSERT_EQ(streamed.values.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::optional<QString> expected = shown(cases[i].bytes);
        // An absent expectation means the cell must be NULL. The "empty" case expects a cell that
        // is not NULL and has empty text.
        EXPECT_EQ(kept.results->isNull(i, 0), !expected);
        if (expected) {
            EXPECT_EQ(kept.results->value(i, 0).toString(), *expected);
        }
        EXPECT_EQ(streamed.values[i], expected);
    }

    const ExecOutcome lit = conn.Execute(QStringLiteral("select %1").arg(literal(QByteArray::fromHex("00ff10"))));
    ASSERT_TRUE(lit.ok) << lit.description.toStdString();
    ASSERT_TRUE(lit.results);
    // SQLite describes an expression by its declared type, which a literal
    // lacks; the stored column above is what it can show as binary.
    if (GetParam() != Backend::Sqlite) {
        EXPECT_EQ(lit.results->value(0, 0), u"00FF10");
    }
}

// Read piece by piece into the result set, whole to a receiver that takes
// values whole.
TEST_P(BinaryValues, AValueLongerThanAPieceComesBackWhole)
{
    const QString type = onPostgres() ? QStringLiteral("bytea") : onMariaDb() ? QStringLiteral("longblob")
                                                                           : QStringLiteral("blob");
    ASSERT_TRUE(conn.Execute(QStringLiteral("create table big(b %1)").arg(type)).ok);
    // This makes a literal of 1,200,000 digits, and the same number of characters has to come
    // back.
    const QByteArray bytes = longBytes(600000);
    const ExecOutcome inserted = conn.Execute(QStringLiteral("insert into big values (%1)").arg(literal(bytes)));
    ASSERT_TRUE(inserted.ok) << inserted.description.toStdString();
    const ExecOutcome kept = conn.Execute(u"select b from big");
    ASSERT_TRUE(kept.ok) << kept.description.toStdString();
    ASSERT_TRUE(kept.results);
    ASSERT_EQ(kept.results->rowCount(), 1);
    // Comparing inside EXPECT_TRUE reports a mismatch as a plain false, without printing both long
    // texts.
    EXPECT_TRUE(kept.results->value(0, 0) == *shown(bytes));
    Collector streamed;
    ASSERT_TRUE(conn.Execute(u"select b from big", streamed).ok);
    ASSERT_EQ(streamed.values.size(), 1);
    EXPECT_EQ(streamed.values[0], shown(bytes));
}

// Each TEST_P above runs once per driver listed. A driver added here gets the last branch of the
// column types and of literal(), blob and x'..', unless it is given a case there.
INSTANTIATE_TEST_SUITE_P(Drivers, BinaryValues,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::MariaDb),
                         cvls::test::BackendName);
