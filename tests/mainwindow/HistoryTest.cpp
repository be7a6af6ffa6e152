// The window records its runs in the run history; Tools > History lists
// them, narrows the list and puts a statement back into the script.
#include "WindowFixture.h"

#include "history/RunHistory.h"
#include "panes/HistoryPanel.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <sqlite3.h>

namespace cvls::test {
namespace {

// Points XDG_DATA_HOME at a temporary directory, so the runs of a test go to a history file of its
// own and not to the user's. GoogleTest builds a new fixture for each test, so each one starts
// without a history.
class HistoryTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(mData.isValid());
        mOldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(mData.path()));
    }
    void TearDown() override
    {
        // The window goes while the variable still names the temporary directory; the other way
        // round, a path looked up during closing would lead to the real data directory.
        window.reset();
        qputenv("XDG_DATA_HOME", mOldData);
    }

    HistoryPanel &panel() { return *window->historyPanel(); }
    // Column 2 holds the statement text. The order is the one on screen, so comparisons check the
    // sorting as well as the filter.
    QStringList listed()
    {
        QStringList texts;
        for (int i = 0; i < panel().list()->topLevelItemCount(); ++i)
            texts.append(panel().list()->topLevelItem(i)->text(2));
        return texts;
    }
    // Counts through a RunHistory of its own, so it sees what reached the file and not what the
    // window holds in memory.
    size_t recorded() { return RunHistory(RunHistory::DefaultPath()).search({}).size(); }
    // One number the history file answers, -1 on failure.
    static qint64 scalar(const char *sql)
    {
        sqlite3 *db = nullptr;
        sqlite3_stmt *s = nullptr;
        qint64 value = -1;
        // Read-only, so a missing file is an error and is not created. The && chain stops at the
        // first failure, and a query without a row also leaves -1. A NULL reads as 0, as max(id)
        // does on an empty table.
        if (sqlite3_open_v2(QFile::encodeName(RunHistory::DefaultPath()).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr)
                == SQLITE_OK
            && sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            value = sqlite3_column_int64(s, 0);
        // Finalize comes before close, because SQLite refuses to close a connection with open
        // statements. Both calls accept the null pointers a failed open or prepare may leave.
        sqlite3_finalize(s);
        sqlite3_close(db);
        return value;
    }

    QTemporaryDir mData;
    QByteArray mOldData;
};

} // namespace

TEST_F(HistoryTest, RunsAreListedNewestFirstNarrowedAndTakenBack)
{
    frmMain &w = openWindow();
    connectSqlite();
    setScript("create table t(a)\nGO\ninsert into t values (1)\nGO\nselec 3\n");
    runScript();
    ASSERT_TRUE(RunHistory::DefaultPath().startsWith(mData.path()));

    // Hidden until asked for.
    EXPECT_TRUE(panel().isHidden());
    QAction *item = w.commands()->mnuToolsHistory;
    item->trigger();
    ASSERT_TRUE(panel().isVisible());
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(listed(), (QStringList{"selec 3", "insert into t values (1)", "create table t(a)"}));
    EXPECT_EQ(panel().list()->topLevelItem(0)->text(1), "Failed");
    EXPECT_EQ(panel().connectionFilter()->count(), 2);

    // Capitals on purpose: the search has to find the lower case statement. The list may follow
    // the typing with a delay, hence the retrying compare.
    QTest::keyClicks(panel().searchBox(), "INSERT");
    QTRY_COMPARE(listed(), QStringList{"insert into t values (1)"});
    panel().searchBox()->clear();
    QTRY_COMPARE(listed().size(), 3);
    // Keyboard choice of the outcome: Succeeded.
    panel().outcomeFilter()->setFocus();
    QTest::keyClick(panel().outcomeFilter(), Qt::Key_Down);
    EXPECT_EQ(listed(), (QStringList{"insert into t values (1)", "create table t(a)"}));

    // A second run shows at the top when it ends.
    setScript("select 42\n");
    // The outcome filter still says Succeeded, and this run passes it. The list is now select 42,
    // insert, create table, which makes row 1 below the insert.
    runScript();
    EXPECT_EQ(listed().first(), "select 42");

    // Enter and double click put the statement in at the caret.
    setScript("-- here\n");
    // Position 8 is just behind the newline of "-- here". Each statement goes in with a newline of
    // its own and leaves the caret after it, so the second lands below the first.
    placeCaret(8);
    QTreeWidget *list = panel().list();
    list->setCurrentItem(list->topLevelItem(1));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "-- here\ninsert into t values (1)\n");
    // The row is wider than the panel: click near its start.
    const QPoint at(8, list->visualItemRect(list->topLevelItem(0)).center().y());
    // As the system sends a double click: press, release, then the double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list->viewport(), &doubleClick);
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), "-- here\ninsert into t values (1)\nselect 42\n");
    EXPECT_TRUE(w.rtbSQLScript()->hasFocus());

    item->trigger();
    EXPECT_TRUE(panel().isHidden());
}

TEST_F(HistoryTest, ShowingTheHistoryIndexesWhatAnotherProgramLeft)
{
    // A writer that stops (as cvls-run's does) leaves its rows unindexed.
    {
        RunHistory other(RunHistory::DefaultPath());
        ASSERT_TRUE(other.open(0));
        HistoryEntry entry;
        entry.when = QDateTime::currentMSecsSinceEpoch();
        entry.connection = QStringLiteral("Driver=x");
        for (int i = 0; i < 5000; ++i) {
            entry.statement = QStringLiteral("select %1").arg(i);
            other.record(entry);
        }
        // The rows must be in the file before the checks below read it over a separate connection.
        other.flush();
    }
    const qint64 rows = scalar("SELECT max(id) FROM statements");
    ASSERT_EQ(rows, 5000);
    // Makes sure there is something left to index; with the index already complete, the wait at
    // the end would prove nothing.
    ASSERT_LT(scalar("SELECT id FROM statements_text_upto"), rows);

    frmMain &w = openWindow();
    w.commands()->mnuToolsHistory->trigger();
    // The retrying compare keeps the event loop turning, so the window can index in the background
    // while this polls for up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(scalar("SELECT id FROM statements_text_upto"), rows, 20000);
}

TEST_F(HistoryTest, NothingIsRecordedWhenTheOptionIsOff)
{
    openWindow();
    connectSqlite();
    // Set after the window opened: the option counts at the time of the run. Switching it back on
    // below records the next run only, so one entry is expected, not two.
    options->setKeepHistory(false);
    setScript("select 1\n");
    runScript();
    EXPECT_FALSE(QFile::exists(RunHistory::DefaultPath()));
    options->setKeepHistory(true);
    runScript();
    EXPECT_EQ(recorded(), 1u);
}

TEST_F(HistoryTest, ACorruptHistoryIsSaidOnceAndRunsGoOn)
{
    // The data directory is new and empty, and QFile::open() does not create missing directories.
    QDir().mkpath(QFileInfo(RunHistory::DefaultPath()).absolutePath());
    {
        QFile f(RunHistory::DefaultPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 24 bytes 200 times make 4800 bytes without SQLite's file header, so SQLite rejects the
        // file as no database.
        f.write(QByteArray("garbage, not a database ").repeated(200));
    }
    frmMain &w = openWindow();
    connectSqlite();
    setScript("select 1\nGO\nselect 2\n");
    runScript();
    runScript();
    QStringList titles;
    for (const PromptCall &call : prompts.calls)
        titles.append(call.title);
    // Two runs of two statements try to record into the broken file, yet the message comes once,
    // while the report comes after each run.
    EXPECT_EQ(titles.count("Run History"), 1) << titles.join(u',').toStdString();
    EXPECT_EQ(titles.count("Execution Report"), 2);
    ASSERT_EQ(w.statements().size(), 2);
    EXPECT_EQ(w.statements()[1].Status, ssRows);

    // The panel says it cannot read the file instead of listing nothing.
    w.commands()->mnuToolsHistory->trigger();
    EXPECT_EQ(panel().list()->topLevelItemCount(), 0);
    EXPECT_TRUE(panel().statusLine()->text().startsWith("The history cannot be read")) << panel().statusLine()->text().toStdString();
}

} // namespace cvls::test
