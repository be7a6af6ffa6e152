// The run history file: recording, search, pruning, and what happens when
// the file is corrupt, locked or shared by two programs.
#include "history/RunHistory.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <thread>

using cvls::HistoryEntry;
using cvls::HistoryQuery;
using cvls::RunHistory;
using Outcome = cvls::HistoryEntry::Outcome;

namespace {

// The default time is evaluated at each call, so entries made one after another carry their own
// current time. Tests that need old rows pass the time themselves. The fixed values 7 and 3 are
// what the recording test reads back.
HistoryEntry entry(const QString &statement, const QString &connection = QStringLiteral("DSN=a"),
                   Outcome outcome = Outcome::Succeeded, qint64 when = QDateTime::currentMSecsSinceEpoch())
{
    HistoryEntry e;
    e.when = when;
    e.connection = connection;
    e.scriptFile = QStringLiteral("/scripts/s.sql");
    e.statement = statement;
    e.outcome = outcome;
    e.message = outcome == Outcome::Failed ? QStringLiteral("no such table") : QString();
    e.elapsedMs = 7;
    e.rowsAffected = 3;
    return e;
}

// Keeps the order of the rows, so comparing the result with a list checks both which rows were
// found and how they are sorted.
QStringList statements(const std::vector<HistoryEntry> &rows)
{
    QStringList texts;
    for (const HistoryEntry &e : rows)
        texts.append(e.statement);
    return texts;
}

// Each test gets a new temporary directory, removed when the fixture goes. Members are initialised
// in the order declared, so dir has to stay above path, which is built from it. The "sub"
// directory does not exist yet: a test that opens the history without creating it also shows that
// open() does so.
class History : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/sub/history.sqlite3");
};

} // namespace

// Four entries with differing connections and outcomes are recorded once, then queried alone and
// with filters combined. Being newest first, all[0] is the fourth entry recorded and all[2] the
// second, the failed one and so the one with a message.
TEST_F(History, RecordsEverythingAndFindsItNewestFirst)
{
    RunHistory history(path);
    ASSERT_TRUE(history.open(90));
    history.record(entry(QStringLiteral("select * from Orders")));
    history.record(entry(QStringLiteral("update orders set x = 1"), QStringLiteral("DSN=b"), Outcome::Failed));
    history.record(entry(QStringLiteral("select 100% from t_x"), QStringLiteral("DSN=b"), Outcome::Cancelled));
    history.record(entry(QStringLiteral("select 'é' from dual")));
    // The entries have to be in the file before the search reads it; flush() waits for that.
    history.flush();

    const std::vector<HistoryEntry> all = history.search({});
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].statement, u"select 100% from t_x");
    EXPECT_EQ(all[1].connection, u"DSN=b");
    EXPECT_EQ(all[1].scriptFile, u"/scripts/s.sql");
    EXPECT_EQ(all[1].outcome, Outcome::Cancelled);
    EXPECT_EQ(all[2].message, u"no such table");
    EXPECT_EQ(all[2].elapsedMs, 7);
    EXPECT_EQ(all[2].rowsAffected, 3);
    EXPECT_GT(all[0].id, all[1].id);

    struct Case
    {
        const char *name;
        HistoryQuery query;
        QStringList expected;
    };
    // Each query is filled by position: text, connection, outcome, limit. The expected lists are
    // newest first. "s_t" is the telling wildcard case: were the underscore to stand for any
    // character, it would match "set" in the update statement, and the expected list is empty.
    const Case cases[] = {
        {"letter case ignored", {QStringLiteral("ORDERS")},
            {QStringLiteral("update orders set x = 1"), QStringLiteral("select * from Orders")}},
        {"wildcards are letters", {QStringLiteral("0%")}, {QStringLiteral("select 100% from t_x")}},
        {"underscore is a letter", {QStringLiteral("t_x")}, {QStringLiteral("select 100% from t_x")}},
        {"underscore matches no other letter", {QStringLiteral("s_t")}, {}},
        {"beyond ASCII", {QStringLiteral("'é'")}, {QStringLiteral("select 'é' from dual")}},
        {"connection", {QString(), QStringLiteral("DSN=b")},
            {QStringLiteral("select 100% from t_x"), QStringLiteral("update orders set x = 1")}},
        {"outcome", {QString(), QString(), Outcome::Failed}, {QStringLiteral("update orders set x = 1")}},
        {"all together", {QStringLiteral("select"), QStringLiteral("DSN=a"), Outcome::Succeeded},
            {QStringLiteral("select 'é' from dual"), QStringLiteral("select * from Orders")}},
        {"limit", {QString(), QString(), std::nullopt, 1}, {QStringLiteral("select 'é' from dual")}},
    };
    // The error is checked next to the rows because a failed search gives no rows, which would
    // otherwise pass for the case that expects none.
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(statements(history.search(c.query, &error)), c.expected) << c.name;
        EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
    }
    // Each connection was recorded twice but is listed once.
    EXPECT_EQ(history.connections(), (QStringList{QStringLiteral("DSN=a"), QStringLiteral("DSN=b")}));
    EXPECT_TRUE(history.takeFailure().isEmpty());
}

// Three lifetimes of RunHistory on one file: the first writes rows of different ages, the second
// reopens with 0 days and loses nothing, the third keeps 7 days and loses the rows 10 and 365 days
// old. The first has no flush, so the count of 3 in the second also shows that ending a RunHistory
// writes what it still holds.
TEST_F(History, OpeningDropsWhatIsOlderThanTheDaysKept)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A day in milliseconds, the unit of the entries' time. As a qint64 it makes 365 * day a
    // 64-bit product; in 32 bits that would overflow.
    const qint64 day = 86400000;
    {
        RunHistory history(path);
        ASSERT_TRUE(history.open(0));
        history.record(entry(QStringLiteral("a year ago"), QStringLiteral("DSN=a"), Outcome::Succeeded, now - 365 * day));
        history.record(entry(QStringLiteral("ten days ago"), QStringLiteral("DSN=a"), Outcome::Succeeded, now - 10 * day));
        history.record(entry(QStringLiteral("today")));
    }
    {
        // Kept without a limit: nothing goes.
        RunHistory history(path);
        ASSERT_TRUE(history.open(0));
        EXPECT_EQ(history.search({}).size(), 3u);
    }
    RunHistory history(path);
    ASSERT_TRUE(history.open(7));
    EXPECT_EQ(statements(history.search({})), QStringList{QStringLiteral("today")});
}

TEST_F(History, ACorruptFileIsReportedOnceAndLeftAsItIs)
{
    QDir().mkpath(dir.path() + QStringLiteral("/sub"));
    // 35 characters repeated 200 times give 7000 bytes, well past the 100-byte header of an SQLite
    // file, so the file is rejected for its content and not for being too short.
    const QByteArray garbage = QByteArray("this is not a database file at all ").repeated(200);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    RunHistory history(path);
    EXPECT_FALSE(history.open(90));
    EXPECT_FALSE(history.isRecording());
    // takeFailure() hands the message over and clears it, so the second call finds nothing. A
    // caller can therefore poll it and show each failure once.
    const QString failure = history.takeFailure();
    EXPECT_TRUE(failure.contains(path)) << failure.toStdString();
    EXPECT_TRUE(history.takeFailure().isEmpty());
    // With recording off, record() and flush() do nothing that the user would hear of again.
    history.record(entry(QStringLiteral("select 1")));
    history.flush();
    EXPECT_TRUE(history.takeFailure().isEmpty());
    // A search reports its trouble through its own error argument, apart from takeFailure(). An
    // empty result alone would look like a history without matches.
    QString error;
    EXPECT_TRUE(history.search({}, &error).empty());
    EXPECT_FALSE(error.isEmpty());

    // The comparison is byte for byte: neither the failed open nor the record and search after it
    // replaced or changed the file.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

TEST_F(History, AFileLockedTooLongStopsRecordingOnce)
{
    RunHistory history(path, 50);
    ASSERT_TRUE(history.open(90));
    // This row is committed before the lock is taken, so the last check can tell rows written
    // earlier from those refused later.
    history.record(entry(QStringLiteral("before the lock")));
    history.flush();

    // Another program holds the write lock and does not let go.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would take none until its first
    // write, and the history could then still write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    history.record(entry(QStringLiteral("while locked")));
    history.flush();
    EXPECT_FALSE(history.isRecording());
    EXPECT_TRUE(history.takeFailure().contains(QStringLiteral("locked"), Qt::CaseInsensitive));
    // The first failure switched recording off for good in this object, so this entry is dropped
    // without a second message, and it does not turn up once the lock is gone either.
    history.record(entry(QStringLiteral("after the failure")));
    history.flush();
    EXPECT_TRUE(history.takeFailure().isEmpty());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Searching still works after recording has stopped. Neither the entry refused by the lock nor
    // the one after it was kept for later.
    EXPECT_EQ(statements(history.search({})), QStringList{QStringLiteral("before the lock")});
}

TEST_F(History, TwoProgramsWritingAtOnceLoseNothing)
{
    constexpr int perWriter = 3000;
    // Each thread builds its own RunHistory, as two programs would, and shares just the path,
    // which both merely read. A failing ASSERT returns from this lambda alone; the joins below
    // still run.
    auto writer = [this](const QString &connection) {
        RunHistory history(path);
        ASSERT_TRUE(history.open(90));
        for (int i = 0; i < perWriter; ++i)
            history.record(entry(QStringLiteral("statement %1").arg(i), connection));
        history.flush();
        EXPECT_TRUE(history.takeFailure().isEmpty());
    };
    // The file exists before the two start, as it does after a first run.
    {
        RunHistory first(path);
        ASSERT_TRUE(first.open(90));
    }
    std::thread one(writer, QStringLiteral("DSN=one"));
    std::thread two(writer, QStringLiteral("DSN=two"));
    one.join();
    two.join();

    RunHistory history(path);
    ASSERT_TRUE(history.open(90));
    // The limit of 30000 is far above the 3000 rows expected, so rows stored twice would raise the
    // count and not be cut off unseen.
    EXPECT_EQ(history.search({QString(), QStringLiteral("DSN=one"), std::nullopt, 10 * perWriter}).size(),
              size_t(perWriter));
    EXPECT_EQ(history.search({QString(), QStringLiteral("DSN=two"), std::nullopt, 10 * perWriter}).size(),
              size_t(perWriter));

    // A plain SQLite connection looks at the file from outside. integrity_check gives a single row
    // "ok" when it finds no damage.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    // The journal mode "wal" is stored in the file, so even this new connection, which never asked
    // for it, reports it. In that mode readers go on while one writer is busy.
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "wal");
    sqlite3_finalize(check);
    sqlite3_close(db);
}

namespace {

// Reads one number through a connection of its own, so it sees what is committed in the file and
// nothing a RunHistory still holds. It gives -1 when the SQL fails or yields no row; a NULL value
// reads as 0.
qint64 scalar(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt *s = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int64(s, 0);
    // The statement has to be finalized before the close, since sqlite3_close refuses a connection
    // with open statements. Finalizing a null statement, after a failed prepare, does nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

int userVersion(const QString &path)
{
    return int(scalar(path, "PRAGMA user_version"));
}

// Runs SQL on the file as another program would; the first failure's message.
QString execOn(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // SQLite allocates this text and the caller has to free it, so it is copied into the QString
    // first. It stays null on success, and freeing null does nothing. Success returns a null
    // QString, which the callers compare with QString().
    char *message = nullptr;
    QString error;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK)
        error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

// Keeps a writer open and idle until it has indexed every row and given
// every row its connection's id.
void indexWhileIdle(const QString &path)
{
    // The days kept are 0, so this writer prunes nothing and changes no search result. A failing
    // ASSERT leaves just this helper, and the calling test goes on.
    RunHistory history(path);
    ASSERT_TRUE(history.open(0));
    ASSERT_TRUE(history.waitUntilIdleWorkDone(60000));
}

} // namespace

// A file from before the text index: searched by reading every row, the index
// added by the next program that writes, and the same rows found through it.
TEST_F(History, TheTextIndexFindsTheSameRowsAsReadingEveryRow)
{
    // The texts are picked to trip up an index: doubled quotes, wildcards, backslashes, letters
    // beyond ASCII, words such as AND and NEAR that a full-text query would read as operators, and
    // texts shorter than three characters.
    const QStringList texts = {
        QStringLiteral("select * from Orders where name = 'O''Brien'"),
        QStringLiteral("select \"Quoted Name\" from t"),
        QStringLiteral("select 100% from t_x"),
        QStringLiteral("select 10 from tax"),
        QStringLiteral("update a set b = 'C:\\temp\\x'"),
        QStringLiteral("select 'Élan' from dual"),
        QStringLiteral("select 'élan' from dual"),
        QStringLiteral("SELECT 'ÉLAN' FROM DUAL"),
        QStringLiteral("select '日本語のテキスト' from t"),
        QStringLiteral("select '😀 grin' from t"),
        QStringLiteral("select a AND b OR NOT c NEAR(d) from e"),
        QStringLiteral("select x* from y^ where z:1 = (2)"),
        QStringLiteral("ab"),
        QStringLiteral("abab"),
        QStringLiteral("select col_a, col_b, col_c from a_long_table_name where a_long_column_name = 'a long value'"),
    };
    {
        RunHistory history(path);
        ASSERT_TRUE(history.open(0));
        // Three rounds store each text three times, so most checks below expect 3. The outcome (i
        // + round) % 3 differs in each round: text 1 gets 1, 2 and 0. The middle round uses the
        // other connection, so the filters split the copies.
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < texts.size(); ++i)
                history.record(entry(texts[i], round == 1 ? QStringLiteral("DSN=b") : QStringLiteral("DSN=a"),
                                     Outcome((i + round) % 3)));
        // Newer rows that no text finds, so many that a search reads them
        // and turns to the index for the rows above.
        for (int i = 0; i < 5000; ++i)
            history.record(entry(QStringLiteral("--#%1").arg(i)));
    }
    ASSERT_EQ(userVersion(path), 2);
    // A run that ends leaves its rows to be indexed later; until then a
    // search reads them.
    EXPECT_LT(scalar(path, "SELECT id FROM statements_text_upto"), scalar(path, "SELECT max(id) FROM statements"));
    // No open() is called here: a RunHistory that only searches needs none, and so does not start
    // the writer that would index the rows.
    const std::vector<HistoryEntry> unindexed = RunHistory(path).search({QStringLiteral("O''BRIEN")});
    EXPECT_EQ(unindexed.size(), 3);
    indexWhileIdle(path);
    // Every row is in the index.
    ASSERT_EQ(scalar(path, "SELECT id FROM statements_text_upto"), scalar(path, "SELECT max(id) FROM statements"));

    // Includes near misses. "ababab" must find nothing although its three-letter pieces, "aba" and
    // "bab", both occur in "abab"; a match on pieces is not enough. The long text with a blank at
    // its end must miss too, since the stored statement stops at the quote.
    const QString queryTexts[] = {
        QStringLiteral("a"),
        QStringLiteral("Ab"),
        QStringLiteral("o'"),
        QStringLiteral("O'BRIEN"),
        QStringLiteral("'o''brien'"),
        QStringLiteral("\"quoted"),
        QStringLiteral("\" from"),
        QStringLiteral("\"\""),
        QStringLiteral("0%"),
        QStringLiteral("100%"),
        QStringLiteral("10%"),
        QStringLiteral("t_x"),
        QStringLiteral("t%x"),
        QStringLiteral("_x"),
        QStringLiteral("c:\\temp"),
        QStringLiteral("\\x'"),
        QStringLiteral("élan"),
        QStringLiteral("ÉLAN"),
        QStringLiteral("'élAN'"),
        QStringLiteral("É"),
        QStringLiteral("本語"),
        QStringLiteral("日本語のテ"),
        QStringLiteral("😀"),
        QStringLiteral("😀 g"),
        QStringLiteral("AND b OR"),
        QStringLiteral("NOT"),
        QStringLiteral("NEAR(d)"),
        QStringLiteral("x* from y^"),
        QStringLiteral("z:1"),
        QStringLiteral("(2)"),
        QStringLiteral("bab"),
        QStringLiteral("abab"),
        QStringLiteral("ababab"),
        QStringLiteral("where a_long_column_name = 'a long value'"),
        QStringLiteral("where a_long_column_name = 'a long valu'"),
        QStringLiteral("where a_long_column_name = 'a long valuE'"),
        QStringLiteral("where a_long_column_name = 'a lonG value' "),
        QStringLiteral("   "),
        QStringLiteral("no such text"),
    };
    struct Filter
    {
        QString connection;
        std::optional<Outcome> outcome;
        int limit;
    };
    // At most 45 rows hold a query text, so the limit of 1000 cuts nothing. The limit of 2 does,
    // and shows whether both ways of searching keep the same newest rows.
    const Filter filters[] = {{QString(), std::nullopt, 1000},
                              {QStringLiteral("DSN=b"), std::nullopt, 1000},
                              {QString(), Outcome::Failed, 1000},
                              {QStringLiteral("DSN=a"), Outcome::Succeeded, 1000},
                              {QString(), std::nullopt, 2}};

    // Returns the ids found, in order, for each text with each of the five filters. The filters
    // run innermost, so the second text with the first filter is entry 5. The object is made anew
    // on each call and so meets the file as it is then, with or without the index.
    auto searchAll = [&] {
        const RunHistory history(path);
        std::vector<std::vector<qint64>> found;
        for (const QString &text : queryTexts)
            for (const Filter &f : filters) {
                QString error;
                std::vector<qint64> ids;
                for (const HistoryEntry &e : history.search({text, f.connection, f.outcome, f.limit}, &error))
                    ids.push_back(e.id);
                EXPECT_TRUE(error.isEmpty()) << text.toStdString() << ": " << error.toStdString();
                found.push_back(ids);
            }
        return found;
    };
    const std::vector<std::vector<qint64>> indexed = searchAll();

    // As an older file: no index, every row read.
    ASSERT_EQ(execOn(path, "DROP TABLE statements_text; DROP TRIGGER IF EXISTS statements_text_insert;"
                           " DROP TRIGGER IF EXISTS statements_text_delete;"
                           " DROP TRIGGER IF EXISTS statements_text_update; PRAGMA user_version = 0;"),
              QString());
    // The same searches with the index gone give the reference: whatever reading the rows finds,
    // the index had to find as well.
    const std::vector<std::vector<qint64>> read = searchAll();
    ASSERT_EQ(indexed.size(), read.size());
    // n runs on across both loops and so follows the order in which searchAll stored its results.
    size_t n = 0;
    for (const QString &text : queryTexts)
        for (size_t f = 0; f < std::size(filters); ++f, ++n)
            EXPECT_EQ(indexed[n], read[n]) << '"' << text.toStdString() << "\" with filter " << f;

    // Spot checks that the cases find what they are meant to.
    auto found = [&](const QString &text) { return statements(RunHistory(path).search({text})); };
    EXPECT_EQ(found(QStringLiteral("O''BRIEN")).size(), 3);
    EXPECT_EQ(found(QStringLiteral("100%")).size(), 3);
    EXPECT_EQ(found(QStringLiteral("élan")).size(), 3); // not 'Élan' nor 'ÉLAN': only A to Z ignore case
    EXPECT_EQ(found(QStringLiteral("😀 g")).size(), 3);
    EXPECT_EQ(found(QStringLiteral("\"quoted")).size(), 3);
    EXPECT_EQ(found(QStringLiteral("ababab")).size(), 0);
    EXPECT_EQ(found(QStringLiteral("where a_long_column_name = 'a long valuE'")).size(), 3);

    // The next program to write adds the index back, empty, and fills it
    // when idle.
    {
        RunHistory history(path);
        ASSERT_TRUE(history.open(0));
        history.flush();
    }
    EXPECT_EQ(userVersion(path), 2);
    // At this point the index exists but does not cover the rows. A search that trusted it alone
    // would miss them, so the results must still equal those of reading.
    EXPECT_EQ(searchAll(), read);
    indexWhileIdle(path);
    EXPECT_EQ(scalar(path, "SELECT id FROM statements_text_upto"), scalar(path, "SELECT max(id) FROM statements"));
    EXPECT_EQ(searchAll(), read);
}

// The index stays in step with rows added, pruned, and written by an older
// program of ours, which knows nothing of it.
TEST_F(History, TheTextIndexStaysInStepWithEveryWrite)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The column list names no connection id, as an older program knows none. The time is the
    // current one in milliseconds, so the row outlives the pruning to 7 days below. The doubled
    // quotes are SQL's way to write one quote inside a string.
    const char *const olderProgramWrites =
        "INSERT INTO statements(at, connection, script, statement, outcome, message, elapsed_ms, rows_affected)"
        " VALUES(strftime('%s', 'now') * 1000, 'DSN=old', '', 'select ''written by an older one''', 0, '', 1, -1)";
    auto found = [&](const QString &text) { return statements(RunHistory(path).search({text})); };
    // The rows are indexed first, then the full-text table runs its own consistency check. That
    // command is written as an insert into a column named like the table; it adds no row, and it
    // fails if the index is broken.
    auto indexIsRight = [&] {
        indexWhileIdle(path);
        EXPECT_EQ(execOn(path, "INSERT INTO statements_text(statements_text) VALUES('integrity-check')"), QString());
    };
    {
        RunHistory history(path);
        ASSERT_TRUE(history.open(0));
        // The LL matters: 30 days are 2592000000 milliseconds, more than a 32-bit int can hold.
        history.record(entry(QStringLiteral("select 'old one'"), QStringLiteral("DSN=a"), Outcome::Succeeded,
                             now - 30 * 86400000LL));
        history.record(entry(QStringLiteral("select 'new one'")));
    }
    ASSERT_EQ(execOn(path, olderProgramWrites), QString());
    // Not in the index yet, found all the same.
    EXPECT_EQ(found(QStringLiteral("OLDER ONE")), QStringList{QStringLiteral("select 'written by an older one'")});
    // Records one statement with a week kept, which prunes the oldest.
    auto recordNewest = [&] {
        RunHistory history(path);
        ASSERT_TRUE(history.open(7));
        history.record(entry(QStringLiteral("select 'newest one'")));
    };
    recordNewest();
    indexIsRight();
    const QStringList expected = {QStringLiteral("select 'newest one'"),
                                  QStringLiteral("select 'written by an older one'"),
                                  QStringLiteral("select 'new one'")};
    EXPECT_EQ(found(QStringLiteral(" one'")), expected);
    // The pruned row must be gone from the index as well. The quote before "old" keeps the text
    // from matching "an older one".
    EXPECT_TRUE(found(QStringLiteral("'old one")).empty());

    // The older program empties the file and starts again: its new rows take
    // the ids of indexed ones that are gone.
    ASSERT_EQ(execOn(path, "DELETE FROM statements"), QString());
    // In the emptied table the ids start again at 1, the id that the pruned 'old one' had at
    // first. An index that kept entries by id alone would now describe the wrong text.
    ASSERT_EQ(execOn(path, olderProgramWrites), QString());
    EXPECT_EQ(found(QStringLiteral("older one")), QStringList{QStringLiteral("select 'written by an older one'")});
    recordNewest();
    indexIsRight();
    EXPECT_EQ(found(QStringLiteral(" one'")), (QStringList{QStringLiteral("select 'newest one'"),
                                                           QStringLiteral("select 'written by an older one'")}));
}

// A file of an older program: its rows get their connection's id when a
// writer is idle, every search finds the same rows before and after, and an
// older program still opens, writes and filters it (by the text it keeps).
TEST_F(History, ConnectionsAreStoredOnceAndAnOlderProgramStillReadsThem)
{
    // Each row carries its connection as text and there is no id column. Because of IF NOT EXISTS,
    // running this again on a newer file leaves an index of the same name alone, which the end of
    // the test relies on.
    const char *const olderSchema =
        "CREATE TABLE IF NOT EXISTS statements(id INTEGER PRIMARY KEY, at INTEGER NOT NULL,"
        " connection TEXT NOT NULL, script TEXT NOT NULL, statement TEXT NOT NULL, outcome INTEGER NOT NULL,"
        " message TEXT NOT NULL, elapsed_ms INTEGER NOT NULL, rows_affected INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS statements_at ON statements(at);"
        "CREATE INDEX IF NOT EXISTS statements_connection ON statements(connection);";
    QDir().mkpath(dir.path() + QStringLiteral("/sub"));
    ASSERT_EQ(execOn(path, olderSchema), QString());
    // More rows than one idle step gives ids to.
    ASSERT_EQ(execOn(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000)"
                           " INSERT INTO statements(at, connection, script, statement, outcome, message,"
                           " elapsed_ms, rows_affected) SELECT strftime('%s', 'now') * 1000 + i,"
                           " CASE i % 3 WHEN 0 THEN 'DSN=b' ELSE 'DSN=a' END, '', 'select ' || i, i % 3, '', 1, -1"
                           " FROM n"),
              QString());
    struct Case
    {
        QString text;
        QString connection;
        std::optional<Outcome> outcome;
        int limit;
    };
    // Of the 9000 rows each third one, 3000, has DSN=b. "select 12" with DSN=b finds the multiples
    // of 3 whose digits start with 12: 12, 120 to 129 and 1200 to 1299, 39 rows in all. DSN=new
    // matches nothing until the test records it.
    const Case cases[] = {{QString(), QStringLiteral("DSN=b"), std::nullopt, 5000},
                          {QString(), QStringLiteral("DSN=a"), Outcome::Failed, 100},
                          {QStringLiteral("select 12"), QStringLiteral("DSN=b"), std::nullopt, 1000},
                          {QString(), QStringLiteral("DSN=none"), std::nullopt, 1000},
                          {QString(), QStringLiteral("DSN=new"), std::nullopt, 1000}};
    auto searchAll = [&] {
        const RunHistory history(path);
        std::vector<std::vector<qint64>> found;
        for (const Case &c : cases) {
            QString error;
            std::vector<qint64> ids;
            for (const HistoryEntry &e : history.search({c.text, c.connection, c.outcome, c.limit}, &error))
                ids.push_back(e.id);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            found.push_back(ids);
        }
        return found;
    };
    // Not const, since the entry for DSN=new is replaced once that row exists.
    std::vector<std::vector<qint64>> before = searchAll();
    ASSERT_EQ(before[0].size(), 3000);
    ASSERT_EQ(before[3].size(), 0);
    {
        RunHistory history(path);
        ASSERT_TRUE(history.open(0));
        history.record(entry(QStringLiteral("select 'new'"), QStringLiteral("DSN=new")));
        history.flush();
        // Rows with an id and rows without one, filtered alike.
        EXPECT_EQ(userVersion(path), 2);
        // Checked straight after the flush, while the writer is still open: the rows are too many
        // for one idle step, so some lack an id and the searches below meet both kinds.
        EXPECT_GT(scalar(path, "SELECT count(*) FROM statements WHERE connection_id IS NULL"), 0);
        const std::vector<std::vector<qint64>> mixed = searchAll();
        // The ids 1 to 9000 are taken, so the new row is 9001. Once that is checked, the result is
        // copied into before, and the comparison covers the four searches that must not change.
        EXPECT_EQ(mixed[4], std::vector<qint64>{9001});
        before[4] = mixed[4];
        EXPECT_EQ(mixed, before);
        EXPECT_EQ(history.connections(),
                  (QStringList{QStringLiteral("DSN=a"), QStringLiteral("DSN=b"), QStringLiteral("DSN=new")}));
    }
    indexWhileIdle(path);
    // One row for each distinct connection, however many statements share it: DSN=a, DSN=b and
    // DSN=new.
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM connections"), 3);
    EXPECT_EQ(searchAll(), before);

    // What an older program does: its schema leaves the index on the ids,
    // its rows get their id, and it filters by the text every row keeps.
    ASSERT_EQ(execOn(path, olderSchema), QString());
    EXPECT_EQ(scalar(path, "SELECT name = 'connection_id' FROM pragma_index_info('statements_connection')"), 1);
    ASSERT_EQ(execOn(path, "INSERT INTO statements(at, connection, script, statement, outcome, message,"
                           " elapsed_ms, rows_affected) VALUES(1, 'DSN=old', '', 'select 0', 0, '', 1, -1)"),
              QString());
    // The row was inserted by plain SQL with no RunHistory open, so the file's own schema has to
    // fill in the id.
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM statements WHERE connection_id IS NULL"), 0);
    EXPECT_EQ(statements(RunHistory(path).search({QString(), QStringLiteral("DSN=old")})),
              QStringList{QStringLiteral("select 0")});
    // The text stays in each row beside the id; without it an older program's filter would find
    // nothing.
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM statements WHERE connection = 'DSN=b'"), 3000);
    EXPECT_EQ(scalar(path, "SELECT count(DISTINCT connection) FROM statements"), 4);
}

// Each text is stored as its own UTF-8, whatever comes before it in the same
// batch: a lone surrogate at the end of one is not joined with the next one's,
// and a long text after short ones is whole.
TEST_F(History, EachStatementIsStoredAsItsOwnText)
{
    // Nine characters, ten bytes in UTF-8, as é takes two. Repeated 20000 times that makes 200000
    // bytes, far more than the texts before it needed.
    const QString longText = QStringLiteral("select 'é");
    // The second and third texts end and start with the two halves of 😀. Converted as one run they
    // would become that character; converted apart, each half is replaced on its own, as toUtf8()
    // does for the expected value.
    const QString cases[] = {
        QStringLiteral("select 1"),
        QStringLiteral("select '") + QChar(0xD83D), // a high surrogate alone at the end
        QChar(0xDE00) + QStringLiteral("' from t"), // a low surrogate alone at the start
        QString(),
        QStringLiteral("select '😀' from t"),
        longText.repeated(20000),
        QStringLiteral("x"),
    };
    {
        RunHistory history(path);
        ASSERT_TRUE(history.open(0));
        for (const QString &text : cases)
            history.record(entry(text));
        history.flush();
        ASSERT_TRUE(history.takeFailure().isEmpty());
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT statement FROM statements ORDER BY id", -1, &s, nullptr), SQLITE_OK);
    size_t n = 0;
    // n is declared outside the loop so that the last check can also notice missing rows. The
    // ASSERT_LT stops the test before surplus rows index past the end of cases.
    for (; sqlite3_step(s) == SQLITE_ROW; ++n) {
        ASSERT_LT(n, std::size(cases));
        const QByteArray stored(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
        EXPECT_EQ(stored, cases[n].toUtf8()) << "case " << n;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(n, std::size(cases));
}

// A program that ends leaves its last statements in the file's log, where
// every reader (an older program too) finds them; a writer that is idle
// brings the file itself up to date, so a copy of it alone holds every row.
TEST_F(History, AnIdleWriterBringsTheFileUpToDate)
{
    constexpr int perProgram = 3000;
    // The offset keeps the statements of the two programs apart: 0 to 2999 and 3000 to 5999. That
    // lets the distinct count at the end reveal a row that is missing or doubled.
    auto record = [&](RunHistory &history, int from) {
        for (int i = from; i < from + perProgram; ++i)
            history.record(entry(QStringLiteral("select %1").arg(i)));
    };
    {
        RunHistory history(path);
        ASSERT_TRUE(history.open(0));
        record(history, 0);
    }
    EXPECT_EQ(RunHistory(path).search({QString(), QString(), std::nullopt, 10 * perProgram}).size(),
              size_t(perProgram));
    const QString copy = dir.path() + QStringLiteral("/copy.sqlite3");
    {
        RunHistory history(path);
        ASSERT_TRUE(history.open(0));
        record(history, perProgram);
        // The wait and the copy both happen while the writer is open. After its end, closing the
        // file could have moved the log into it, and the test would no longer show what the idle
        // writer does.
        ASSERT_TRUE(history.waitUntilIdleWorkDone(60000));
        // Only the file, as a backup or a copy to another machine takes it.
        ASSERT_TRUE(QFile::copy(path, copy));
        EXPECT_TRUE(history.takeFailure().isEmpty());
    }
    // The copy has no log file beside it, so these 6000 rows come from the main file alone.
    EXPECT_EQ(scalar(copy, "SELECT count(*) FROM statements"), 2 * perProgram);
    EXPECT_EQ(scalar(copy, "SELECT count(DISTINCT statement) FROM statements"), 2 * perProgram);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM statements WHERE connection_id IS NULL"), 0);
}
