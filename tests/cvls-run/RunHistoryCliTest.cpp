// cvls-run records each statement in the run history of the user's data
// folder, unless told not to; a history it cannot use never stops the run.
#include "history/RunHistory.h"
#include "settings/SettingsHome.h"
#include "support/CvlsRunProcess.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcessEnvironment>

using cvls::HistoryEntry;
using cvls::RunHistory;
using cvls::test::OdbcSandbox;

namespace {

// Builds on SettingsHome for private folders and adds a SQLite database and a three-statement
// script. The order of the members matters: db and script are both initialized from odbc, which
// therefore has to be declared first.
class CvlsRunHistory : public SettingsHome
{
protected:
    OdbcSandbox odbc;
    QString db = odbc.newSqliteDatabase();
    QString script = odbc.workDir() + QStringLiteral("/history-run.sql");

    void SetUp() override
    {
        // The base class has to prepare its folders before anything here uses them.
        SettingsHome::SetUp();
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The last statement is misspelled on purpose, so that a run has both successes and a
        // failure to record.
        f.write("create table t(a)\nGO\ninsert into t values (1)\nGO\nselec 2\n");
    }
    // The child sees the same private settings and data folders as this test.
    cvls::test::CliOutcome run(const QStringList &more = {})
    {
        // The environment is copied at each call, after SetUp, so it carries what the fixture has
        // set by then.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CVLS_TEST_PASSWORD"), QStringLiteral("s3cret-pw"));
        return cvls::test::RunCvlsRun(QStringList{QStringLiteral("--connect"), OdbcSandbox::sqliteConnectionString(db),
                                                  QStringLiteral("--password-env"), QStringLiteral("CVLS_TEST_PASSWORD"),
                                                  QStringLiteral("--on-error"), QStringLiteral("continue")}
                                          + more + QStringList{script},
                                      env);
    }
    QString historyPath() const { return RunHistory::DefaultPath(); }
    std::vector<HistoryEntry> recorded() const { return RunHistory(historyPath()).search({}); }
    QByteArray fileBytes(const QString &path) const
    {
        QFile f(path);
        // A file that cannot be opened counts as empty, which lets callers add up files that may
        // not exist.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(CvlsRunHistory, RecordsEveryStatementWithoutThePassword)
{
    // Makes sure first that the history path lies in the test's own data folder, so that a run
    // cannot write into the user's real history.
    ASSERT_TRUE(historyPath().startsWith(dataDir()));
    const auto outcome = run();
    // The misspelled statement makes the exit code 1, although the run went on to the end.
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    EXPECT_FALSE(outcome.err.contains("history")) << outcome.err.toStdString();

    const std::vector<HistoryEntry> rows = recorded();
    ASSERT_EQ(rows.size(), 3u);
    // The search returns the newest entry first, so row 0 is the last statement of the script and
    // row 1 the insert, with its one affected row.
    EXPECT_TRUE(rows[0].statement.startsWith(QStringLiteral("selec 2")));
    EXPECT_EQ(rows[0].outcome, HistoryEntry::Outcome::Failed);
    EXPECT_EQ(rows[1].outcome, HistoryEntry::Outcome::Succeeded);
    EXPECT_EQ(rows[1].rowsAffected, 1);
    for (const HistoryEntry &e : rows) {
        EXPECT_EQ(e.scriptFile, script);
        EXPECT_TRUE(e.connection.contains(QFileInfo(db).fileName())) << e.connection.toStdString();
    }
    // SQLite may still hold recent changes in the write-ahead log beside the database, so both
    // files are searched for the password.
    const QByteArray everything = fileBytes(historyPath()) + fileBytes(historyPath() + QStringLiteral("-wal"));
    // With nothing read, the password check below would pass without proving anything.
    EXPECT_FALSE(everything.isEmpty());
    EXPECT_FALSE(everything.contains("s3cret-pw"));
}

TEST_F(CvlsRunHistory, NoHistoryFromTheCommandLineOrTheSettings)
{
    // The order of the three steps matters: the file must not exist after the first two, so the
    // run that does record has to come last.
    EXPECT_EQ(run({QStringLiteral("--no-history")}).exitCode, 1);
    EXPECT_FALSE(QFile::exists(historyPath()));

    writeCorvalisKey("\"KeepHistory\"=dword:00000000");
    EXPECT_EQ(run().exitCode, 1);
    EXPECT_FALSE(QFile::exists(historyPath()));

    writeCorvalisKey("\"KeepHistory\"=dword:00000001");
    EXPECT_EQ(run().exitCode, 1);
    // Three entries, not six or nine, show that the earlier runs left nothing behind. Failed
    // statements count as well, so it makes no difference if create table fails because an earlier
    // run made the table.
    EXPECT_EQ(recorded().size(), 3u);
}

TEST_F(CvlsRunHistory, ACorruptHistoryIsSaidOnceAndTheRunGoesOn)
{
    // No run has happened yet, so the history's folder may not exist, and QFile would not create
    // it.
    QDir().mkpath(QFileInfo(historyPath()).absolutePath());
    const QByteArray garbage = QByteArray("not a database, ").repeated(300);
    {
        QFile f(historyPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    const auto outcome = run();
    EXPECT_EQ(outcome.exitCode, 1);
    // The script has three statements but the warning comes once, not for each of them.
    EXPECT_EQ(outcome.err.count("warning: no run history"), 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains("3 SQL statements were executed.")) << outcome.out.toStdString();
    // The unusable file must be left byte for byte as it was, neither replaced nor repaired.
    EXPECT_EQ(fileBytes(historyPath()), garbage);
}
