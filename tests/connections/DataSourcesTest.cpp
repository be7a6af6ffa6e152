#include "connections/ConnectionStrings.h"
#include "connections/DataSources.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

using namespace cvls;
using cvls::test::OdbcSandbox;

TEST(DriverKind, FirstMatchInOrderCaseSensitive)
{
    const std::pair<const char16_t *, int32_t> cases[] = {
        {u"Microsoft Access Driver (*.mdb)", dkAccess},
        {u"SQL Server", dkSQLServer},
        {u"Oracle in OraHome", dkOracle},
        {u"Adaptive Server (Sybase)", dkSybase},
        {u"Oracle Access bridge", dkAccess},
        {u"ORACLE", dkOther},
        {u"sql server", dkOther},
        {u"", dkOther},
    };
    for (const auto &[text, kind] : cases)
        EXPECT_EQ(DriverKindFromDescription(QStringView(text)), kind) << QString::fromUtf16(text).toStdString();
}

TEST(DataSources, EmptySandboxListsNothing)
{
    OdbcSandbox odbc;
    EXPECT_TRUE(GetDataSourceNames().isEmpty());
}

TEST(DataSources, ListsEveryDsnWithItsKindBeyondAHundred)
{
    OdbcSandbox odbc;
    odbc.addDsn(QStringLiteral("Fruit"), kAccessDriverName, {{QStringLiteral("DBQ"), QStringLiteral("/x.mdb")}});
    for (int i = 0; i < 120; ++i)
        odbc.addDsn(QStringLiteral("Lite%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("SQLite3"),
                    {{QStringLiteral("Database"), odbc.newSqliteDatabase()}});
    // Longer than the first buffer (the driver manager itself keeps at most
    // about a thousand characters).
    const QString longName = QStringLiteral("N") + QString(600, u'x');
    odbc.addDsn(longName, QStringLiteral("SQLite3"));
    odbc.addDsn(QStringLiteral("After"), QStringLiteral("SQLite3"));

    const QList<DataSourceInfo> list = GetDataSourceNames();
    ASSERT_EQ(list.size(), 123);
    EXPECT_EQ(list[0].name, QStringLiteral("Fruit"));
    EXPECT_EQ(list[0].DriverKind, dkAccess);
    EXPECT_EQ(list[1].name, QStringLiteral("Lite000"));
    EXPECT_EQ(list[1].DriverKind, dkOther);
    EXPECT_EQ(list[1].description, QStringLiteral("SQLite3"));
    EXPECT_EQ(list[121].name, longName);
    EXPECT_EQ(list[122].name, QStringLiteral("After"));
}

TEST(DataSources, NamesWithAnyCharacters)
{
    // odbc.ini holds UTF-8: the names come back as written, ready to connect with.
    OdbcSandbox odbc;
    const QString name = QStringLiteral("Données ☕ 😀");
    odbc.addDsn(name, QStringLiteral("SQLite3"), {{QStringLiteral("Database"), odbc.newSqliteDatabase()}});
    const QList<DataSourceInfo> list = GetDataSourceNames();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, name);
    EXPECT_EQ(list[0].description, QStringLiteral("SQLite3"));
}
