// The catalog as each test driver reports it, read the way the schema panel
// and completion read it.
#include "connections/ConnectionStrings.h"
#include "execution/CatalogReader.h"
#include "execution/SchemaCatalog.h"
#include "support/DriverBackends.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>

using namespace cvls;
using namespace cvls::test;

namespace {

// Returns the first match, or null, as a pointer into the caller's list, so it is good only while
// that list lives unchanged. Case is ignored because a server may fold unquoted names: PostgreSQL
// stores catXitems as catxitems.
const SchemaObject *find(const QList<SchemaObject> &objects, const QString &name)
{
    for (const SchemaObject &o : objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

template<typename Pred>
bool waitFor(Pred done)
{
    // Runs this thread's event loop until done() holds or 30 seconds have passed, so that what the
    // reader delivers through events can arrive. After a timeout done() is asked once more, and
    // its false makes the caller's ASSERT_TRUE fail instead of hanging the run.
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Gives each case the same three objects on the backend it is run for: a table with a key of two
// columns, a table with a similar name, and a view on the first table.
class SchemaCatalog : public DriverBackendTest
{
protected:
    void SetUp() override
    {
        DriverBackendTest::SetUp();
        // A plain return here does not keep the test body from running, which is why each test
        // asks opened() again.
        if (!opened())
            return;
        // A table whose name holds '_' next to one the pattern would also
        // match, and a view; dropped first (the servers outlive a case).
        for (const char *sql : {"DROP VIEW IF EXISTS cat_view", "DROP TABLE IF EXISTS cat_items",
                                "DROP TABLE IF EXISTS catXitems"})
            conn.Execute(QString::fromLatin1(sql));
        // The view comes last because it selects from cat_items, and for the same reason it is
        // dropped first above. Failed drops are passed over, but a failed create ends the setup.
        for (const char *sql :
             {"CREATE TABLE cat_items (id INTEGER NOT NULL, part INTEGER NOT NULL, label VARCHAR(20), "
              "PRIMARY KEY (id, part))",
              "CREATE TABLE catXitems (other INTEGER)", "CREATE VIEW cat_view AS SELECT id, label FROM cat_items"}) {
            const ExecOutcome o = conn.Execute(QString::fromLatin1(sql));
            ASSERT_TRUE(o.ok) << sql << ": " << o.description.toStdString();
        }
    }

    // A reader's login to the database conn is open on.
    void loginLikeConn(CatalogLogin &login)
    {
        login.source = conn.ConnectionString();
        if (GetParam() == Backend::Sqlite) {
            // The driver's completed string names no driver: open the file again.
            const ExecOutcome files = conn.Execute(u"PRAGMA database_list");
            // A failed ASSERT leaves only this function, so callers wrap the call in
            // ASSERT_NO_FATAL_FAILURE to stop as well.
            ASSERT_TRUE(files.ok && files.results);
            // SQLite's database_list has the columns seq, name and file, so column 2 of the first
            // row is the path of the main database's file.
            login.source = OdbcSandbox::sqliteConnectionString(files.results->value(0, 2).toString());
        } else if (onPostgres()) {
            login.userId = postgresServer->user();
            login.password = postgresServer->password();
        } else if (onMariaDb()) {
            login.userId = mariaDbServer->user();
            login.password = mariaDbServer->password();
        }
    }
};

} // namespace

TEST_P(SchemaCatalog, ListsTablesViewsAndTheColumnsOfOneTableWithItsKey)
{
    if (!opened())
        return;
    const ObjectListing listing = ReadSchemaObjects(conn);
    ASSERT_TRUE(listing.ok) << listing.error.toStdString();
    const SchemaObject *items = find(listing.objects, QStringLiteral("cat_items"));
    const SchemaObject *view = find(listing.objects, QStringLiteral("cat_view"));
    // All three are checked before any pointer is followed, as find returns null for a name that
    // is not listed.
    ASSERT_TRUE(items && view && find(listing.objects, QStringLiteral("catXitems")));
    EXPECT_EQ(items->kind, SchemaObject::Table);
    EXPECT_EQ(view->kind, SchemaObject::View);
    if (onPostgres()) {
        EXPECT_EQ(items->schema, QStringLiteral("public"));
    }

    const ColumnListing columns = ReadSchemaColumns(conn, *items);
    ASSERT_TRUE(columns.ok) << columns.error.toStdString();
    ASSERT_EQ(columns.tables.size(), 1);
    // Columns are filed under the object's key(), the same value the reader's columns() and
    // hasKeys() are asked with.
    EXPECT_EQ(columns.tables[0].first, items->key());
    const QList<SchemaColumn> &c = columns.tables[0].second;
    // Only this table's columns, although its name as a pattern matches two.
    ASSERT_EQ(c.size(), 3);
    EXPECT_EQ(c[0].name, QStringLiteral("id"));
    // Positions in the primary key count from 1, and 0 means the column is no part of it: id is 1,
    // part is 2 and label is 0.
    EXPECT_EQ(c[0].keySequence, 1);
    EXPECT_EQ(c[1].keySequence, 2);
    EXPECT_EQ(c[2].keySequence, 0);
    EXPECT_EQ(c[0].nullable, 0);
    EXPECT_EQ(c[2].nullable, 1);
    EXPECT_TRUE(c[2].typeName.contains(QStringLiteral("char"), Qt::CaseInsensitive)) << c[2].typeName.toStdString();
    // The length declared in VARCHAR(20).
    EXPECT_EQ(c[2].size, 20);
    EXPECT_TRUE(c[0].describe().contains(QStringLiteral("not null, key 1"))) << c[0].describe().toStdString();

    const ColumnListing all = ReadAllColumns(conn);
    ASSERT_TRUE(all.ok) << all.error.toStdString();
    bool sawView = false;
    // The database may hold other tables too, so the view is looked for by its key instead of by
    // position. It selects id and label, hence two columns.
    for (const auto &[key, list] : all.tables)
        sawView = sawView || (key == view->key() && list.size() == 2);
    EXPECT_TRUE(sawView);
}

TEST_P(SchemaCatalog, TheReaderOpensItsOwnConnectionAndForgetsOnClose)
{
    if (!opened())
        return;
    CatalogReader reader;
    CatalogLogin login;
    ASSERT_NO_FATAL_FAILURE(loginLikeConn(login));
    reader.open(login);
    // The wait ends on any state but Loading, so a failed login is reported at once with its error
    // instead of after the full timeout.
    ASSERT_TRUE(waitFor([&] { return reader.state() != CatalogReader::State::Loading; }));
    ASSERT_EQ(reader.state(), CatalogReader::State::Ready) << reader.error().toStdString();
    EXPECT_FALSE(reader.identifierQuote().isEmpty());
    // Every column arrives without asking, for completion.
    ASSERT_TRUE(waitFor([&] { return reader.names().contains(QStringLiteral("label")); }));
    EXPECT_TRUE(reader.names().contains(QStringLiteral("cat_view")));

    const SchemaObject *items = find(reader.objects(), QStringLiteral("cat_items"));
    ASSERT_TRUE(items);
    // The event loop runs again below, and the reader may change its list meanwhile; the copy does
    // not depend on it.
    const SchemaObject copy = *items;
    reader.loadColumns(copy);
    // The columns alone may already be there from the read of every column, so the wait is for the
    // keys, which the next check needs.
    ASSERT_TRUE(waitFor([&] { return reader.hasKeys(copy.key()); }));
    EXPECT_EQ(reader.columns(copy.key())->at(1).keySequence, 2);

    // No events are run between this call and the checks, so close() has to empty the reader
    // before it returns.
    reader.close();
    EXPECT_EQ(reader.state(), CatalogReader::State::Closed);
    EXPECT_TRUE(reader.objects().isEmpty());
    EXPECT_TRUE(reader.names().isEmpty());
}

TEST_P(SchemaCatalog, TheReaderReadsEveryColumnInPartsThatMissNone)
{
    if (!opened())
        return;
    CatalogReader reader;
    // One table a read forces the three objects made in SetUp into separate reads, which is what
    // the count of parts below relies on.
    reader.setTablesPerRead(1);
    int parts = 0;
    // Connected before open() so that no part goes uncounted. A signal with an empty key adds 1;
    // one that names a table adds 0.
    QObject::connect(&reader, &CatalogReader::columnsChanged, [&](const QString &key) { parts += key.isEmpty(); });
    CatalogLogin login;
    ASSERT_NO_FATAL_FAILURE(loginLikeConn(login));
    reader.open(login);
    // Each table's columns, also of the one whose name the pattern of the
    // other's would match, and of the view.
    const auto known = [&](const QString &table) {
        // Looked up anew on each call, since the list is filled only while events run; until the
        // table is listed the answer is false.
        const SchemaObject *o = find(reader.objects(), table);
        return o && reader.columns(o->key()) != nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return known(QStringLiteral("cat_items")) && known(QStringLiteral("catXitems")) && known(QStringLiteral("cat_view")); }));
    // At least one part for each of the two tables and the view; other tables in the database can
    // only add to it.
    EXPECT_GE(parts, 3);
    for (const char *name : {"id", "part", "label", "other"})
        EXPECT_TRUE(reader.names().contains(QString::fromLatin1(name))) << name;
}

INSTANTIATE_TEST_SUITE_P(Drivers, SchemaCatalog,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::MariaDb), BackendName);

TEST(CatalogReaderLogin, AWrongPasswordFailsWithTheDriversReason)
{
    PostgresServer server;
    if (!server.isRunning())
        GTEST_SKIP() << server.skipReason().toStdString();
    OdbcSandbox odbc;
    CatalogReader reader;
    // The user is the server's own and only the password is wrong, so the failure has to come from
    // the password check.
    reader.open({false, server.connectionString(), server.user(), QStringLiteral("wrong"), 5});
    ASSERT_TRUE(waitFor([&] { return reader.state() != CatalogReader::State::Loading; }));
    EXPECT_EQ(reader.state(), CatalogReader::State::Failed);
    EXPECT_TRUE(reader.error().contains(QStringLiteral("password"), Qt::CaseInsensitive))
        << reader.error().toStdString();
    // The reason may say that the password failed, but must not quote the one that was given.
    EXPECT_FALSE(reader.error().contains(QStringLiteral("wrong")));
}

// The driver manager refuses MDBTools' SQLTables (IM001) in both widths:
// the listing fails with that reason, and nothing else goes wrong.
TEST(SchemaCatalogMdb, AnAccessFileListsNothingAndSaysWhy)
{
    const QString path = OdbcSandbox::fruitMdb();
    if (path.isEmpty())
        GTEST_SKIP() << "fruit.mdb could not be fetched";
    OdbcSandbox odbc;
    Connection conn;
    QString error;
    ASSERT_TRUE(conn.Open(AccessConnectionString(path, kAccessDriverName), {}, {}, &error)) << error.toStdString();
    const ObjectListing listing = ReadSchemaObjects(conn);
    EXPECT_FALSE(listing.ok);
    EXPECT_TRUE(listing.error.contains(QStringLiteral("IM001"))) << listing.error.toStdString();
    // A table's columns come from the columns of an empty result.
    const ColumnListing columns = ReadSchemaColumns(conn, {{}, {}, QStringLiteral("Fruit"), SchemaObject::Table});
    ASSERT_TRUE(columns.ok) << columns.error.toStdString();
    // value(0) gives an empty pair when there is no table, so this check fails cleanly where an
    // index would be out of range.
    EXPECT_FALSE(columns.tables.value(0).second.isEmpty());
    // The refused listing must leave the connection open for other work.
    EXPECT_EQ(conn.State(), Connection::adStateOpen);
}

// A search pattern's match: '_' one character, '%' any run, after escape a
// character as it is.
static bool like(QStringView pattern, QStringView name, QChar escape)
{
    if (pattern.isEmpty())
        return name.isEmpty();
    // Tries each length the run can have, from nothing to the whole rest. Matching "a%" with "abc"
    // leaves "%" against "bc": lengths 0 and 1 leave characters over, and length 2 leaves both
    // sides empty, a match.
    if (pattern[0] == u'%')
        for (qsizetype i = 0; i <= name.size(); ++i)
            if (like(pattern.mid(1), name.mid(i), escape))
                return true;
    if (pattern[0] == u'%')
        return false;
    if (name.isEmpty())
        return false;
    // Tested before '_' gets its special meaning: "a\_b" matches "a_b" but not "axb". An escape at
    // the very end has nothing to protect and is compared as an ordinary character below.
    if (pattern[0] == escape && pattern.size() > 1)
        return pattern[1] == name[0] && like(pattern.mid(2), name.mid(1), escape);
    return (pattern[0] == u'_' || pattern[0] == name[0]) && like(pattern.mid(1), name.mid(1), escape);
}

TEST(ColumnReadPatterns, CoverEveryNameInPartsOfAboutTheLimit)
{
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many.append(QStringLiteral("t%1").arg(i));
    // The awkward names: two that hold a wildcard, "axb", which an unescaped "a_b" would also
    // match, "t1" a second time, and "T1", which differs from it only in case. "t1" also begins
    // "t10" and "t100", so a pattern for the longer names can easily take it in twice.
    many += {QStringLiteral("a_b"), QStringLiteral("a%c"), QStringLiteral("axb"), QStringLiteral("t1"), QStringLiteral("T1"), QStringLiteral("x")};
    struct Case
    {
        QStringList names;
        // The most different names one pattern may match when there is an escape.
        qsizetype limit;
        QString escape;
    } cases[] = {
        {many, 50, QStringLiteral("\\")},
        {many, 1, QStringLiteral("\\")},
        {many, 7, QString()}, // no escape: wider matches, none missing
        {{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("abd")}, 1, QStringLiteral("\\")},
    };
    for (const Case &c : cases) {
        const QStringList patterns = ColumnReadPatterns(c.names, c.limit, c.escape);
        // The null character does not occur in these names, so without an escape like() treats no
        // character as one.
        const QChar escape = c.escape.isEmpty() ? QChar() : c.escape[0];
        for (const QString &name : c.names) {
            // Counts the patterns that match this name. At 0 its columns would never be read;
            // above 1 they would be read more than once.
            int matched = 0;
            for (const QString &p : patterns)
                matched += like(p, name, escape);
            EXPECT_GE(matched, 1) << name.toStdString() << " limit " << c.limit;
            // With an escape each name is read once.
            if (!c.escape.isEmpty()) {
                EXPECT_EQ(matched, 1) << name.toStdString() << " limit " << c.limit;
            }
        }
        if (!c.escape.isEmpty())
            for (const QString &p : patterns) {
                // Each name once ("t1" is given twice).
                const QSet<QString> names(c.names.begin(), c.names.end());
                // Counts the other way round, how many names one pattern takes in. This is left
                // out without an escape, where '_' has to stand for any character and a pattern
                // can go over the limit.
                const auto n = std::count_if(names.begin(), names.end(),
                                             [&](const QString &name) { return like(p, name, escape); });
                EXPECT_LE(n, c.limit) << p.toStdString();
            }
    }
    // Names that fit in one part: one call for every table, as before.
    EXPECT_EQ(ColumnReadPatterns({QStringLiteral("a"), QStringLiteral("b")}, 2, QStringLiteral("\\")), QStringList{QString()});
}

TEST(SchemaNames, QuotesOnlyWhatNeedsItAndLimitsRowsInTheDatabasesOwnSyntax)
{
    struct Case { const char16_t *name, *quote, *expected; };
    for (const Case &c : {Case{u"orders", u"\"", u"orders"}, Case{u"_x1", u"\"", u"_x1"},
                          Case{u"order items", u"\"", u"\"order items\""}, Case{u"1st", u"`", u"`1st`"},
                          Case{u"a\"b", u"\"", u"\"a\"\"b\""}, Case{u"a b", u"", u"a b"},
                          Case{u"a b", u"[", u"[a b]"}}) {
        // A name stays bare if it starts with a letter or underscore and goes on with letters,
        // digits or underscores, so "1st" is quoted. A quote inside the name is doubled, "[" is
        // closed by "]", and an empty quote leaves the name as it is, even with a space in it.
        EXPECT_EQ(QuoteIdentifierIfNeeded(QStringView(c.name), QStringView(c.quote)), QStringView(c.expected));
    }
    SchemaObject o{{}, QStringLiteral("my schema"), QStringLiteral("t"), SchemaObject::Table};
    // Each part is quoted by itself: the schema has a space and needs it, the table does not. The
    // empty first field adds neither a part nor a dot.
    EXPECT_EQ(QualifiedName(o, u"\""), QStringLiteral("\"my schema\".t"));
    struct Top { const char16_t *dbms, *expected; };
    for (const Top &t : {Top{u"SQLite", u"SELECT * FROM t LIMIT 100"}, Top{u"PostgreSQL", u"SELECT * FROM t LIMIT 100"},
                         Top{u"MariaDB", u"SELECT * FROM t LIMIT 100"}, Top{u"MDBTOOLS", u"SELECT TOP 100 * FROM t"},
                         Top{u"Microsoft SQL Server", u"SELECT TOP 100 * FROM t"},
                         Top{u"Oracle", u"SELECT * FROM t FETCH FIRST 100 ROWS ONLY"},
                         Top{u"Unheard Of", u"SELECT * FROM t"}}) {
        // A database name that is not recognised gets the plain statement with no row limit, since
        // a guessed syntax could be refused.
        EXPECT_EQ(SelectTopRowsStatement(QStringView(t.dbms), QStringLiteral("t"), 100), QStringView(t.expected));
    }
}

