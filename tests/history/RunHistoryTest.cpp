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

QStringList statements(const std::vector<HistoryEntry> &rows)
{
    QStringList texts;
    for (const HistoryEntry &e : rows)
        texts.append(e.statement);
    return texts;
}

class History : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/sub/history.sqlite3");
};

} // namespace

TEST_F(History, RecordsEverythingAndFindsItNewestFirst)
{
    RunHistory history(path);
    ASSERT_TRUE(history.open(90));
    history.record(entry(QStringLiteral("select * from Orders")));
    history.record(entry(QStringLiteral("update orders set x = 1"), QStringLiteral("DSN=b"), Outcome::Failed));
    history.record(entry(QStringLiteral("select 100% from t_x"), QStringLiteral("DSN=b"), Outcome::Cancelled));
    history.record(entry(QStringLiteral("select 'é' from dual")));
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
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(statements(history.search(c.query, &error)), c.expected) << c.name;
        EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
    }
    EXPECT_EQ(history.connections(), (QStringList{QStringLiteral("DSN=a"), QStringLiteral("DSN=b")}));
    EXPECT_TRUE(history.takeFailure().isEmpty());
}

TEST_F(History, OpeningDropsWhatIsOlderThanTheDaysKept)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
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
    const QByteArray garbage = QByteArray("this is not a database file at all ").repeated(200);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    RunHistory history(path);
    EXPECT_FALSE(history.open(90));
    EXPECT_FALSE(history.isRecording());
    const QString failure = history.takeFailure();
    EXPECT_TRUE(failure.contains(path)) << failure.toStdString();
    EXPECT_TRUE(history.takeFailure().isEmpty());
    history.record(entry(QStringLiteral("select 1")));
    history.flush();
    EXPECT_TRUE(history.takeFailure().isEmpty());
    QString error;
    EXPECT_TRUE(history.search({}, &error).empty());
    EXPECT_FALSE(error.isEmpty());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

TEST_F(History, AFileLockedTooLongStopsRecordingOnce)
{
    RunHistory history(path, 50);
    ASSERT_TRUE(history.open(90));
    history.record(entry(QStringLiteral("before the lock")));
    history.flush();

    // Another program holds the write lock and does not let go.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    history.record(entry(QStringLiteral("while locked")));
    history.flush();
    EXPECT_FALSE(history.isRecording());
    EXPECT_TRUE(history.takeFailure().contains(QStringLiteral("locked"), Qt::CaseInsensitive));
    history.record(entry(QStringLiteral("after the failure")));
    history.flush();
    EXPECT_TRUE(history.takeFailure().isEmpty());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(statements(history.search({})), QStringList{QStringLiteral("before the lock")});
}

TEST_F(History, TwoProgramsWritingAtOnceLoseNothing)
{
    constexpr int perWriter = 3000;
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
    EXPECT_EQ(history.search({QString(), QStringLiteral("DSN=one"), std::nullopt, 10 * perWriter}).size(),
              size_t(perWriter));
    EXPECT_EQ(history.search({QString(), QStringLiteral("DSN=two"), std::nullopt, 10 * perWriter}).size(),
              size_t(perWriter));

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "wal");
    sqlite3_finalize(check);
    sqlite3_close(db);
}
