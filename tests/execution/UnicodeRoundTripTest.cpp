// Text of every kind through statement text, stored values, column names and
// diagnostics, on the SQLite driver (8-bit entry points only), on the
// PostgreSQL Unicode driver and on MariaDB's driver (spoken to through its
// 8-bit entry points with UTF-8): what goes in comes back unchanged, kept in
// a result set and streamed to a receiver alike.
#include "execution/Connection.h"
#include "execution/ResultSet.h"
#include "execution/RowReceiver.h"
#include "support/DriverBackends.h"

#include <gtest/gtest.h>

#include <optional>

using namespace cvls;
using cvls::test::Backend;

namespace {

struct TextCase
{
    const char *name;
    std::optional<QString> text; // nullopt: SQL NULL
};

QString longMixed()
{
    // Past the bound buffer and past the first SQLGetData piece, with
    // multi-byte characters across every piece boundary.
    QString s;
    for (int i = 0; i < 1500; ++i)
        s += QStringLiteral("😀é");
    return s + QStringLiteral("日本 end");
}

QString repeated(const QString &unit, int times)
{
    QString s;
    s.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

const QList<TextCase> &textCases()
{
    static const QList<TextCase> cases = {
        {"ascii", QStringLiteral("plain ASCII, with 'quotes'")},
        {"accents", QStringLiteral("héllo wörld Ça Ñ")},
        {"cjk", QStringLiteral("日本語のテキスト 中文 한국어")},
        {"emoji", QStringLiteral("😀🎉👍🏽 𝄞")},
        {"mixed", QStringLiteral("a😀é日𝄞\"x\",y\nz")},
        {"long", longMixed()},
        // Read piece by piece into its place: pieces end inside characters.
        {"longer-than-a-piece", repeated(QStringLiteral("😀é"), 120000) + QStringLiteral("日本 end")},
        {"latin1-longer-than-a-piece", repeated(QStringLiteral("é"), 300000) + QStringLiteral("x")},
        {"empty", QString()},
        {"null", std::nullopt},
    };
    return cases;
}

QString literal(const std::optional<QString> &text)
{
    if (!text)
        return QStringLiteral("NULL");
    QString s = *text;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// Keeps what a streamed statement hands over.
class Collector : public RowReceiver
{
public:
    QList<QList<FieldInfo>> sets;
    QList<QList<std::optional<QString>>> rows;

    void beginResult(qsizetype, const QList<FieldInfo> &fields) override { sets.append(fields); }
    void utf8Value(qsizetype, const char *text, qsizetype bytes) override
    {
        mRow.append(QString::fromUtf8(text, bytes));
    }
    void utf16Value(qsizetype, const char16_t *text, qsizetype units) override
    {
        mRow.append(QString(reinterpret_cast<const QChar *>(text), units));
    }
    void nullValue(qsizetype) override { mRow.append(std::nullopt); }
    void endRow() override { rows.append(std::exchange(mRow, {})); }

private:
    QList<std::optional<QString>> mRow;
};

class UnicodeRoundTrip : public cvls::test::DriverBackendTest
{
protected:
    void SetUp() override
    {
        DriverBackendTest::SetUp();
        if (opened()) {
            // Only PostgreSQL's driver is spoken to through its wide entry points.
            EXPECT_EQ(conn.usesEightBitText(), !onPostgres());
        }
    }
    QString quotedName(const QString &name) const
    {
        return onMariaDb() ? u'`' + name + u'`' : u'"' + name + u'"';
    }
};

} // namespace

TEST_P(UnicodeRoundTrip, StoredValuesAndLiteralsComeBackUnchanged)
{
    const QString create = onPostgres() ? QStringLiteral("create temp table rt(id int, t text)")
        : onMariaDb() ? QStringLiteral("create temporary table rt(id int, t longtext) character set utf8mb4")
                      : QStringLiteral("create table rt(id integer, t text)");
    ASSERT_TRUE(conn.Execute(create).ok);
    const QList<TextCase> &cases = textCases();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const ExecOutcome o = conn.Execute(QStringLiteral("insert into rt values (%1, %2)").arg(i).arg(literal(cases[i].text)));
        ASSERT_TRUE(o.ok) << cases[i].name << ": " << o.description.toStdString();
    }

    const QString query = QStringLiteral("select id, t from rt order by id");
    ExecOutcome kept = conn.Execute(query);
    ASSERT_TRUE(kept.ok) << kept.description.toStdString();
    ASSERT_TRUE(kept.results);
    Collector streamed;
    ExecOutcome handed = conn.Execute(query, streamed);
    ASSERT_TRUE(handed.ok) << handed.description.toStdString();
    ASSERT_TRUE(handed.results);
    EXPECT_TRUE(handed.results->isStreamed());
    EXPECT_EQ(handed.results->rowCount(), 0);
    EXPECT_EQ(handed.results->streamedRows(), cases.size());
    ASSERT_EQ(kept.results->rowCount(), cases.size());
    ASSERT_EQ(streamed.rows.size(), cases.size());

    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::optional<QString> &want = cases[i].text;
        EXPECT_EQ(kept.results->isNull(i, 1), !want.has_value());
        EXPECT_EQ(streamed.rows[i][1].has_value(), want.has_value());
        if (want) {
            EXPECT_EQ(kept.results->value(i, 1).toString(), *want);
            EXPECT_EQ(streamed.rows[i][1].value_or(QString()), *want);
        }

        // Straight from the statement text, not stored.
        ExecOutcome direct = conn.Execute(QStringLiteral("select %1 as v").arg(literal(want)));
        ASSERT_TRUE(direct.ok) << direct.description.toStdString();
        ASSERT_TRUE(direct.results);
        ASSERT_EQ(direct.results->rowCount(), 1);
        EXPECT_EQ(direct.results->isNull(0, 0), !want.has_value());
        if (want) {
            EXPECT_EQ(direct.results->value(0, 0).toString(), *want);
        }
    }
}

TEST_P(UnicodeRoundTrip, ColumnNamesAndDiagnosticsKeepTheirCharacters)
{
    // MariaDB allows only characters of the Basic Multilingual Plane in names.
    const QString name = onMariaDb() ? QStringLiteral("名前 ☃ é") : QStringLiteral("名前 😀 é");
    ExecOutcome o = conn.Execute(QStringLiteral("select 1 as %1, 2 as plain").arg(quotedName(name)));
    ASSERT_TRUE(o.ok) << o.description.toStdString();
    ASSERT_TRUE(o.results);
    EXPECT_EQ(o.results->field(0).Name, name);
    EXPECT_EQ(o.results->field(1).Name, QStringLiteral("plain"));

    const QString table = onMariaDb() ? QStringLiteral("nowhere_☃_é") : QStringLiteral("nowhere_😀_é");
    ExecOutcome bad = conn.Execute(QStringLiteral("select * from %1").arg(quotedName(table)));
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.description.contains(table)) << bad.description.toStdString();
    // The connection goes on.
    EXPECT_TRUE(conn.Execute(u"select 1").ok);
}

INSTANTIATE_TEST_SUITE_P(Drivers, UnicodeRoundTrip,
                         ::testing::Values(Backend::Sqlite, Backend::SqliteDsn, Backend::Postgres, Backend::MariaDb),
                         cvls::test::BackendName);
