// Every statement of a run on a real driver lands in the history as it ran.
#include "connections/ConnectionStrings.h"
#include "execution/BatchRunner.h"
#include "execution/Connection.h"
#include "execution/ErrorAction.h"
#include "history/RecordingExecutor.h"
#include "history/RunHistory.h"
#include "parsing/ScriptSplitter.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace cvls;
using cvls::test::OdbcSandbox;

// The test drives a four-statement script through RecordingExecutor over a real ODBC connection to
// a temporary SQLite database, then reads the history back. The third statement fails on purpose,
// so both outcomes are covered in one run.
TEST(RecordingExecutor, RecordsEachStatementWithItsOutcomeAndNoPassword)
{
    OdbcSandbox odbc;
    const QString database = odbc.newSqliteDatabase();
    Connection connection;
    QString error;
    ASSERT_TRUE(connection.Open(OdbcSandbox::sqliteConnectionString(database), {}, {}, &error))
        << error.toStdString();
    QTemporaryDir dir;
    RunHistory history(dir.path() + QStringLiteral("/history.sqlite3"));
    ASSERT_TRUE(history.open(90));

    // The connection was opened without this password; it is added just to the text the recorder
    // gets. The braces let the value hold a semicolon, so stripping that stopped at the first ";"
    // would leave "cret}" behind, which the check for "cret" below catches.
    const QString connectionText = OdbcSandbox::sqliteConnectionString(database) + QStringLiteral(";PWD={se;cret}");
    RecordingExecutor executor(connection, &history, connectionText, QStringLiteral("/work/today.sql"));
    StatementList statements;
    const QString script = QStringLiteral("create table t(a)\nGO\ninsert into t values (1), (2)\nGO\n"
                                          "selec 3\nGO\nselect a from t\n");
    SplitScript(statements, script, QStringLiteral("GO"), false);
    // With eaContinue the run goes on after "selec 3", so the final select also executes and is
    // recorded: four rows, one error.
    int32_t action = eaContinue;
    const RunReport report = RunStatements(statements, executor, action, {});
    EXPECT_EQ(report.errors, 1);
    history.flush();

    const std::vector<HistoryEntry> rows = history.search({});
    ASSERT_EQ(rows.size(), 4u);
    // Search returns the newest row first, so rows[0] is the last statement and rows[3], the
    // create table, is checked just by the loop.
    const HistoryEntry &select = rows[0], &failed = rows[1], &insert = rows[2];
    EXPECT_EQ(select.statement.trimmed(), u"select a from t");
    EXPECT_EQ(select.outcome, HistoryEntry::Outcome::Succeeded);
    EXPECT_EQ(failed.outcome, HistoryEntry::Outcome::Failed);
    EXPECT_TRUE(failed.message.contains(QStringLiteral("selec"))) << failed.message.toStdString();
    EXPECT_EQ(insert.rowsAffected, 2);
    EXPECT_GE(insert.elapsedMs, 0);
    for (const HistoryEntry &e : rows) {
        EXPECT_EQ(e.connection, StripPassword(connectionText));
        EXPECT_FALSE(e.connection.contains(QStringLiteral("cret")));
        EXPECT_EQ(e.scriptFile, u"/work/today.sql");
        EXPECT_GT(e.when, 0);
    }

    // Without a history the executor only runs.
    RecordingExecutor plain(connection, nullptr, connectionText, {});
    EXPECT_TRUE(plain.Execute(u"select 1").ok);
}
