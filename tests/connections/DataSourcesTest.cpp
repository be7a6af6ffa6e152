/*
 * Covers what the connection dialog learns from the ODBC setup: the data source names, the kind of
 * driver behind each, and which installed driver can open Access files. Some tests call pure
 * functions with made-up descriptions or driver lists. The others first register data sources and
 * drivers in an OdbcSandbox, then read them back through the listing functions, so what is
 * registered before a call decides the expected result.
 */
#include "connections/ConnectionStrings.h"
#include "connections/DataSources.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

using namespace cvls;
using cvls::test::OdbcSandbox;

TEST(DriverKind, FirstMatchInOrderCaseSensitive)
{
    // Oracle Access bridge holds two known words and counts as Access, so Access is tested before
    // Oracle. The spellings ORACLE and sql server match nothing and give dkOther.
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
    // The number is padded to three digits, giving Lite000 to Lite119.
    for (int i = 0; i < 120; ++i)
        odbc.addDsn(QStringLiteral("Lite%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("SQLite3"),
                    {{QStringLiteral("Database"), odbc.newSqliteDatabase()}});
    // Longer than the first buffer (the driver manager itself keeps at most
    // about a thousand characters).
    const QString longName = QStringLiteral("N") + QString(600, u'x');
    odbc.addDsn(longName, QStringLiteral("SQLite3"));
    // Added behind the long name to show that the listing goes on after it.
    odbc.addDsn(QStringLiteral("After"), QStringLiteral("SQLite3"));

    const QList<DataSourceInfo> list = GetDataSourceNames();
    // One Fruit, 120 Lite names, the long name and After make 123.
    ASSERT_EQ(list.size(), 123);
    EXPECT_EQ(list[0].name, QStringLiteral("Fruit"));
    EXPECT_EQ(list[0].DriverKind, dkAccess);
    EXPECT_EQ(list[1].name, QStringLiteral("Lite000"));
    EXPECT_EQ(list[1].DriverKind, dkOther);
    EXPECT_EQ(list[1].description, QStringLiteral("SQLite3"));
    // Index 0 is Fruit and 1 to 120 are the Lite names, so the long name is at 121. After comes
    // last although it would sort first: the list keeps the order in which the sources were added.
    EXPECT_EQ(list[121].name, longName);
    EXPECT_EQ(list[122].name, QStringLiteral("After"));
}

TEST(DataSources, NamesWithAnyCharacters)
{
    // odbc.ini holds UTF-8: the names come back as written, ready to connect with.
    OdbcSandbox odbc;
    // The emoji lies outside the basic plane and takes two UTF-16 units, so the name also tests
    // surrogate pairs.
    const QString name = QStringLiteral("Données ☕ 😀");
    odbc.addDsn(name, QStringLiteral("SQLite3"), {{QStringLiteral("Database"), odbc.newSqliteDatabase()}});
    const QList<DataSourceInfo> list = GetDataSourceNames();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, name);
    EXPECT_EQ(list[0].description, QStringLiteral("SQLite3"));
}

TEST(AccessDriver, ChosenByNameThenLibraryThenLooserName)
{
    using Drivers = QList<InstalledDriver>;
    const QString lib = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/");
    const InstalledDriver sqlite{QStringLiteral("SQLite3"), lib + QStringLiteral("libsqlite3odbc.so")};
    // Both libmdbodbc.so and libmdbodbcW.so count as the Access library, whatever name the driver
    // is registered under.
    const InstalledDriver debian{QStringLiteral("MDBTools"), lib + QStringLiteral("libmdbodbc.so")};
    const InstalledDriver windowsName{kAccessDriverName, lib + QStringLiteral("libmdbodbcW.so")};
    // The library is given without a folder, so the match has to work on the bare file name too.
    const InstalledDriver renamed{QStringLiteral("Jet files"), QStringLiteral("libmdbodbcW.so")};
    const InstalledDriver looser{QStringLiteral("microsoft access (other)"), lib + QStringLiteral("libother.so")};
    const struct
    {
        // The order within a list does not outweigh the kind of match. The exact Windows name wins
        // over MDBTools standing before it, and the driver known by its library wins over the
        // looser name standing before it.
        Drivers drivers;
        QString expected;
    } cases[] = {
        {{sqlite, debian}, QStringLiteral("MDBTools")},
        {{debian, windowsName}, kAccessDriverName},
        {{sqlite, renamed}, QStringLiteral("Jet files")},
        {{looser, renamed}, QStringLiteral("Jet files")},
        {{sqlite, looser}, QStringLiteral("microsoft access (other)")},
        {{sqlite}, QString()},
        {{}, QString()},
    };
    for (const auto &c : cases) {
        // The driver names are joined into the failure message, which tells the unlabelled rows
        // apart.
        QStringList names;
        for (const InstalledDriver &d : c.drivers)
            names << d.name;
        EXPECT_EQ(ChooseAccessDriver(c.drivers), c.expected) << names.join(u',').toStdString();
    }
}

TEST(AccessDriver, FoundAmongTheInstalledDriversOrNamesThePackage)
{
    OdbcSandbox odbc;
    QString error;
    // A fresh sandbox already holds the Access driver under its Windows name; the steps below
    // replace it and then remove its successor.
    EXPECT_EQ(FindAccessDriver(&error), kAccessDriverName);

    // Registered the way Debian's package does it.
    odbc.removeDriver(kAccessDriverName);
    odbc.addDriver(QStringLiteral("MDBTools"), QStringLiteral("libmdbodbc.so"));
    bool listed = false;
    // The slash before the file name demands a library with a folder in front, although addDriver
    // was given only the bare name.
    for (const InstalledDriver &d : GetInstalledDrivers())
        listed = listed || (d.name == QStringLiteral("MDBTools") && d.library.endsWith(QStringLiteral("/libmdbodbc.so")));
    EXPECT_TRUE(listed);
    EXPECT_EQ(FindAccessDriver(&error), QStringLiteral("MDBTools"));

    odbc.removeDriver(QStringLiteral("MDBTools"));
    // With no candidate left, the result is empty and the error text names the package to install.
    EXPECT_EQ(FindAccessDriver(&error), QString());
    EXPECT_TRUE(error.contains(QStringLiteral("odbc-mdbtools"))) << error.toStdString();
}

TEST(AccessDriver, ConnectionStringBracesTheDriverAndQuotesThePath)
{
    // The driver name is braced even when it is plain, the path only when it needs it. In x}y the
    // brace is doubled, giving {x}}y}.
    EXPECT_EQ(AccessConnectionString(u"/d/a.mdb", u"MDBTools"), QStringLiteral("DBQ=/d/a.mdb;Driver={MDBTools}"));
    EXPECT_EQ(AccessConnectionString(u"/d/a;b.mdb", u"x}y"), QStringLiteral("DBQ={/d/a;b.mdb};Driver={x}}y}"));
}

// The dialog's quick list names what the driver manager's walk names, in its
// order, also past a few kilobytes of names.
TEST(DataSources, NameListAgreesWithTheDriverManager)
{
    OdbcSandbox odbc;
    EXPECT_TRUE(GetDataSourceNameList().isEmpty());
    odbc.addDsn(QStringLiteral("Zeta"), QStringLiteral("SQLite3"));
    odbc.addDsn(QStringLiteral("Données ☕ 😀"), QStringLiteral("SQLite3"));
    for (int i = 0; i < 150; ++i)
        odbc.addDsn(QStringLiteral("Alpha%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("SQLite3"));
    // The full walk provides the expected list, so the two functions are compared name by name and
    // in order.
    QStringList walked;
    for (const DataSourceInfo &info : GetDataSourceNames())
        walked.append(info.name);
    const QStringList quick = GetDataSourceNameList();
    EXPECT_EQ(quick, walked);
    // Zeta, the accented name and 150 Alpha names make 152. The count catches the case where both
    // lists stop early at the same place, which the comparison alone would miss.
    EXPECT_EQ(quick.size(), 152);
}
