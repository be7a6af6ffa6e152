/*
 * Checks how BuildConnection turns a connection type and the three possible inputs into a
 * go-ahead, a connection string and a text to remember. The first test walks a table of inputs,
 * creating real files in a temporary folder for the file rows. The other two cover a caller that
 * names the file kind itself, and a system with no Access driver, where an AppError is expected.
 * Each test sets up its own OdbcSandbox before the call, since the result for an .mdb file depends
 * on the registered drivers.
 */
#include "common/AppError.h"
#include "connections/ConnectionRequest.h"

#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace cvls;

namespace {

struct RequestCase
{
    const char *what;
    int32_t type;
    QString dsn, file, text; // file: a name inside the temp folder, created unless it says "missing"
    // When this is false, the two expected texts below are not compared.
    bool proceed;
    QString connectionString; // "@" stands for the file's full path
    QString remembered;
};

} // namespace

TEST(BuildConnection, EachTypeWithItsInputChecksAndRememberedText)
{
    test::OdbcSandbox sandbox; // the Access driver under its Windows name
    QTemporaryDir dir;
    const char16_t *accessTail = u";Driver={Microsoft Access Driver (*.mdb)}";
    // The typed PWD row shows the two texts parting: the connection string keeps both passwords,
    // while the remembered text is cut to Driver=X;UID=u. The value {a;b}}c} is one password,
    // because its semicolon is inside braces and }} stands for a single brace. A file with another
    // extension still proceeds, with an empty connection string and its path remembered.
    const RequestCase cases[] = {
        {"DSN", ctDSN, "Sales", {}, "ignored", true, "DSN=Sales", "Sales"},
        {"DSN untrimmed", ctDSN, " Sales ", {}, {}, true, "DSN={ Sales }", " Sales "},
        {"DSN with ; { } =", ctDSN, "a;b{c}=d", {}, {}, true, "DSN={a;b{c}}=d}", "a;b{c}=d"},
        {"blank DSN", ctDSN, "   ", {}, {}, false, {}, {}},
        {"no DSN", ctDSN, {}, {}, {}, false, {}, {}},
        {"mdb file", ctFile, {}, "fruit.mdb", {}, true, "DBQ=@" + QString::fromUtf16(accessTail), "@"},
        {"DATA.MDB upper case", ctFile, {}, "DATA.MDB", {}, true, "DBQ=@" + QString::fromUtf16(accessTail), "@"},
        {"path with ; { } =", ctFile, {}, "x;y{z}=w.mdb", {}, true, "DBQ={@}" + QString::fromUtf16(accessTail), "@"},
        {"another extension", ctFile, {}, "data.accdb", {}, true, {}, "@"},
        {"no extension", ctFile, {}, "mdb", {}, true, {}, "@"},
        {"missing file", ctFile, {}, "missing.mdb", {}, false, {}, {}},
        {"folder", ctFile, {}, "", {}, false, {}, {}},
        {"typed string", ctConnectString, "Sales", {}, "Driver=SQLite3;Database=/x.db", true,
         "Driver=SQLite3;Database=/x.db", "Driver=SQLite3;Database=/x.db"},
        {"typed PWD", ctConnectString, {}, {}, "Driver=X; pwd ={a;b}}c};UID=u;Password=p", true,
         "Driver=X; pwd ={a;b}}c};UID=u;Password=p", "Driver=X;UID=u"},
        {"only blanks typed", ctConnectString, {}, {}, " \n\t", false, {}, {}},
        {"unknown type reads the string", 7, {}, {}, "DSN=Other", true, "DSN=Other", "DSN=Other"},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.what);
        QString path;
        if (c.type == ctFile) {
            path = QDir(dir.path()).filePath(c.file);
            // An empty name stands for the temporary folder itself, a path that exists but is not
            // a file.
            if (c.file.isEmpty())
                path = dir.path();
            else if (!c.file.startsWith(u"missing")) {
                // An empty file will do, since the rows need only its existence. It closes at the
                // end of this block, before BuildConnection runs.
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
        }
        // Inside braces a path's "}" is doubled.
        const auto expand = [&path](QString s) {
            // This has to be read before the replacement, which removes the marker. For
            // x;y{z}=w.mdb the connection string gets the path with z}}, while the remembered "@"
            // gets the path unchanged.
            const bool quoted = s.startsWith(u"DBQ={@}");
            s.replace(QStringLiteral("@"), quoted ? QString(path).replace(QStringLiteral("}"), QStringLiteral("}}")) : path);
            return s;
        };
        const ConnectionRequest r = BuildConnection(c.type, c.dsn, path.isEmpty() ? c.file : path, c.text);
        EXPECT_EQ(r.proceed, c.proceed);
        if (!c.proceed)
            continue;
        // A type that is neither DSN nor file comes back as ctConnectString, as the row with type
        // 7 shows.
        EXPECT_EQ(r.type, c.type == ctDSN || c.type == ctFile ? c.type : ctConnectString);
        EXPECT_EQ(r.connectionString.toStdString(), expand(c.connectionString).toStdString());
        EXPECT_EQ(r.rememberedText.toStdString(), expand(c.remembered).toStdString());
    }
}

TEST(BuildConnection, AnAccessFileWhateverItsExtensionWhenTheCallerSaysSo)
{
    test::OdbcSandbox sandbox;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("data.accdb"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // In the table above, data.accdb gives an empty connection string; with FileKind::Access the
    // same name gives the full Access string.
    const ConnectionRequest r = BuildConnection(ctFile, {}, path, {}, FileKind::Access);
    EXPECT_TRUE(r.proceed);
    EXPECT_EQ(r.connectionString, AccessConnectionString(path, kAccessDriverName));
    // With the added x the path names no file, so stating the kind does not bypass the existence
    // check.
    EXPECT_FALSE(BuildConnection(ctFile, {}, path + u'x', {}, FileKind::Access).proceed);
}

// Without an installed Access driver, a .mdb file gets a message that says
// what to install instead of an open that fails with "file not found".
TEST(BuildConnection, AnMdbFileWithoutAnAccessDriverSaysWhichPackage)
{
    test::OdbcSandbox sandbox;
    sandbox.removeDriver(QStringLiteral("Microsoft Access Driver (*.mdb)"));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("data.mdb"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    try {
        BuildConnection(ctFile, {}, path, {});
        // Reached only if BuildConnection returns normally; without this line the test would then
        // pass having checked nothing.
        ADD_FAILURE() << "no error without an Access driver";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("odbc-mdbtools"))) << e.description().toStdString();
    }
}
