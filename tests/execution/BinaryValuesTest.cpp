// Binary columns through every test driver: fetched as bytes and shown as
// upper-case hexadecimal without prefix, the same for every driver, kept in
// a result set and streamed alike, also when the bytes start with NUL or
// are longer than a bound buffer.
#include "execution/Connection.h"
#include "execution/ResultSet.h"
#include "execution/RowFetcher.h"
#include "execution/RowReceiver.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <optional>

using namespace cvls;
using cvls::test::MariaDbServer;
using cvls::test::OdbcSandbox;
using cvls::test::PostgresServer;

namespace {

enum class Backend { Sqlite, Postgres, MariaDb };

struct BinaryCase
{
    const char *name;
    std::optional<QByteArray> bytes; // nullopt: SQL NULL
};

QByteArray longBytes()
{
    QByteArray b;
    for (int i = 0; i < 5000; ++i)
        b.append(char(i * 7 % 256));
    return b;
}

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
        values.append(QString(reinterpret_cast<const QChar *>(text), units));
    }
    void nullValue(qsizetype) override { values.append(std::nullopt); }
    void endRow() override {}
};

class BinaryValues : public ::testing::TestWithParam<Backend>
{
protected:
    static void TearDownTestSuite()
    {
        delete postgres;
        postgres = nullptr;
        delete mariaDb;
        mariaDb = nullptr;
    }
    void SetUp() override
    {
        QString error;
        switch (GetParam()) {
        case Backend::Sqlite:
            ASSERT_TRUE(conn.Open(OdbcSandbox::sqliteConnectionString(odbc.newSqliteDatabase()), {}, {}, &error))
                << error.toStdString();
            columnType = QStringLiteral("blob");
            break;
        case Backend::Postgres:
            if (!postgres)
                postgres = new PostgresServer;
            if (!postgres->isRunning())
                GTEST_SKIP() << "PostgreSQL not available: " << postgres->skipReason().toStdString();
            ASSERT_TRUE(conn.Open(postgres->connectionString(), postgres->user(), postgres->password(), &error))
                << error.toStdString();
            columnType = QStringLiteral("bytea");
            break;
        case Backend::MariaDb:
            if (!mariaDb)
                mariaDb = new MariaDbServer;
            if (!mariaDb->isRunning())
                GTEST_SKIP() << "MariaDB not available: " << mariaDb->skipReason().toStdString();
            ASSERT_TRUE(conn.Open(mariaDb->connectionString(), mariaDb->user(), mariaDb->password(), &error))
                << error.toStdString();
            columnType = QStringLiteral("varbinary(8000)");
            break;
        }
    }
    QString literal(const std::optional<QByteArray> &bytes) const
    {
        if (!bytes)
            return QStringLiteral("NULL");
        const QString hex = QString::fromLatin1(bytes->toHex());
        return GetParam() == Backend::Postgres ? QStringLiteral("'\\x%1'::bytea").arg(hex)
                                               : QStringLiteral("x'%1'").arg(hex);
    }

    static PostgresServer *postgres;
    static MariaDbServer *mariaDb;
    OdbcSandbox odbc;
    Connection conn;
    QString columnType;
};

PostgresServer *BinaryValues::postgres = nullptr;
MariaDbServer *BinaryValues::mariaDb = nullptr;

std::optional<QString> shown(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toHex().toUpper());
}

} // namespace

TEST(Hex, UpperCaseTwoDigitsPerByteNoPrefix)
{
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
    ASSERT_TRUE(conn.Execute(u"select b from bin order by k", streamed).ok);
    ASSERT_EQ(streamed.values.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::optional<QString> expected = shown(cases[i].bytes);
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

INSTANTIATE_TEST_SUITE_P(Drivers, BinaryValues,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::MariaDb),
                         [](const ::testing::TestParamInfo<Backend> &info) {
                             switch (info.param) {
                             case Backend::Sqlite:
                                 return "Sqlite";
                             case Backend::Postgres:
                                 return "Postgres";
                             case Backend::MariaDb:
                                 return "MariaDb";
                             }
                             return "Unknown";
                         });
