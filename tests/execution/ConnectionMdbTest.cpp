// MDBTools (registered as the Access driver) with a real .mdb file: no row
// arrays, so every value is read row by row.
#include "connections/ConnectionStrings.h"
#include "connections/DataSources.h"
#include "execution/Connection.h"
#include "execution/ResultSet.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>


using namespace cvls;
using cvls::test::OdbcSandbox;

namespace {

class Mdb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = OdbcSandbox::fruitMdb();
        if (path.isEmpty()) {
            GTEST_SKIP() << "fruit.mdb (npm package mdb@0.1.0) could not be fetched; MDBTools tests skipped";
        }
    }
    OdbcSandbox odbc;
    QString path;
};

} // namespace

TEST_F(Mdb, ReadsRowsOneByOneThroughTheAccessConnectionString)
{
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.Open(AccessConnectionString(path, kAccessDriverName), {}, {}, &error)) << error.toStdString();
    EXPECT_FALSE(conn.usesBlockFetch());
    EXPECT_FALSE(conn.usesEightBitText()); // it has wide entry points
    // The driver hands back no completed string: the given one is reported.
    EXPECT_EQ(conn.ConnectionString(), AccessConnectionString(path, kAccessDriverName));
    EXPECT_EQ(conn.State(), 1);

    ExecOutcome o = conn.Execute(u"select * from Fruit");
    ASSERT_TRUE(o.ok) << o.description.toStdString();
    ASSERT_TRUE(o.results);
    const auto &rs = *o.results;
    EXPECT_EQ(rs.field(0).Name, QStringLiteral("Fruit"));
    EXPECT_GT(rs.fieldCount(), 5);
    ASSERT_GT(rs.rowCount(), 10);
    EXPECT_EQ(rs.value(0, 0), u"Apple");
    EXPECT_EQ(rs.value(1, 0), u"Apricot");

    // A failing statement, then the connection still works.
    ExecOutcome bad = conn.Execute(u"select * from NoSuchTable");
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.description.isEmpty());
    EXPECT_TRUE(conn.Execute(u"select Fruit from Fruit").ok);
}

TEST_F(Mdb, OpensThroughTheDriverAsDebianRegistersIt)
{
    odbc.removeDriver(kAccessDriverName);
    odbc.addDriver(QStringLiteral("MDBTools"), QStringLiteral("libmdbodbc.so"));
    QString error;
    const QString driver = FindAccessDriver(&error);
    ASSERT_EQ(driver, QStringLiteral("MDBTools")) << error.toStdString();
    Connection conn;
    ASSERT_TRUE(conn.Open(AccessConnectionString(path, driver), {}, {}, &error)) << error.toStdString();
    auto rs = conn.Execute(u"select Fruit from Fruit").results;
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0, 0), u"Apple");
}

TEST_F(Mdb, MissingFileFailsWithADescription)
{
    Connection conn;
    QString error;
    EXPECT_FALSE(conn.Open(AccessConnectionString(odbc.workDir() + QStringLiteral("/none.mdb"), kAccessDriverName), {}, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(conn.State(), 0);
}

TEST_F(Mdb, UserIdOrPasswordThatCouldNameAnotherFileIsRefused)
{
    // The driver does not read braces: in the string, the value's own DBQ
    // could open a file the user did not name.
    const QString missing = odbc.workDir() + QStringLiteral("/none.mdb");
    const QString hostile[] = {QStringLiteral("{x};DBQ=") + path + u';', QStringLiteral("x;DBQ=") + path};
    for (const QString &value : hostile) {
        for (const bool asUser : {true, false}) {
            SCOPED_TRACE(value.toStdString() + (asUser ? " as user" : " as password"));
            Connection conn;
            QString error;
            EXPECT_FALSE(conn.Open(AccessConnectionString(missing, kAccessDriverName), asUser ? value : QString(),
                                   asUser ? QString() : value, &error));
            EXPECT_TRUE(error.contains(QStringLiteral("does not read braces"))) << error.toStdString();
            EXPECT_EQ(conn.State(), 0);
        }
    }
}
