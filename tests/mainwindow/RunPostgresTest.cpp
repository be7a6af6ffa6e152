// Runs against a real PostgreSQL server: Cancel stops a sleeping statement,
// every result set of one statement can be shown, and the message pane
// tells each statement's details.
#include "WindowFixture.h"

#include "dialogs/dlgOpenConnection.h"
#include "execution/ErrorAction.h"
#include "panes/ResultGridModel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>

using namespace cvls;
using namespace cvls::test;

namespace {

// Gives each test a window on an open connection to the test server, and skips the test when that
// server cannot run.
class RunPostgres : public cvls::test::ServerSuite<PostgresServer, WindowTest>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        sandbox();
        // A skip in SetUp keeps the test body from running, so the tests may take an open
        // connection for granted.
        if (!server->isRunning())
            GTEST_SKIP() << "PostgreSQL not available: " << server->skipReason().toStdString();
        QString error;
        ASSERT_TRUE(connection.Open(server->connectionString(), server->user(), server->password(), &error))
            << error.toStdString();
    }
    // Runs after a skipped or failed SetUp too, so it has to cope with no window and no open
    // connection. The window goes first, while the connection it works with is still open.
    void TearDown() override
    {
        window.reset();
        connection.Close();
    }

    // Searches from the newest call back, so a second run in the same test gives its own report.
    // The result is empty if there was none.
    QString reportText() const
    {
        for (qsizetype i = prompts.calls.size() - 1; i >= 0; --i)
            if (prompts.calls[i].title == u"Execution Report")
                return prompts.calls[i].text;
        return {};
    }
    // Leaves the message pane selected for that statement, so statementPaneText can be read again
    // afterwards without another click.
    QString messagePane(const QString &tab)
    {
        clickTab(tab);
        panes().radMsg->click();
        return statementPaneText();
    }
};

} // namespace

TEST_F(RunPostgres, CancelStopsASleepingStatementWithinASecond)
{
    frmMain &w = openWindow();
    ASSERT_TRUE(connection.canCancel());
    // Thirty seconds is far beyond the limits below, so the run can only end in time through
    // Cancel.
    setScript("SELECT pg_sleep(30)\nGO\nSELECT 2");
    w.mnuActionRun_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText() == "Running SQL 1 of 2"; }, 10000));
    // The status text changes in the window and does not prove that the server has begun. Waiting
    // until the server lists the statement makes sure that Cancel meets a running one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->runsStatement(QStringLiteral("pg_sleep(30)"), true); }, 20000));
    EXPECT_FALSE(w.cmdCancel()->toolTip().contains("cannot cancel"));
    QElapsedTimer clock;
    clock.start();
    w.cmdCancel()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 10000));
    // Measured from just before the click until the run is over, so it includes the window's own
    // clearing up.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(reportText().endsWith("The run was cancelled during statement 1 of 2.")) << reportText().toStdString();
    // The second statement was never started and therefore has no entry in the list.
    ASSERT_EQ(w.statements().size(), 1);
    EXPECT_EQ(w.statements()[0].Status, ssError);
    EXPECT_TRUE(messagePane("SQL 01").contains("\n\nTime: ")) << statementPaneText().toStdString();
    EXPECT_TRUE(statementPaneText().contains("Cancelled."));

    // The connection serves the next run.
    prompts.calls.clear();
    setScript("SELECT 3");
    runScript();
    EXPECT_TRUE(reportText().startsWith("1 SQL statements were executed."));
    EXPECT_EQ(w.statements()[0].Status, ssRows);
}

TEST_F(RunPostgres, EveryResultSetOfOneStatementCanBeShown)
{
    frmMain &w = openWindow();
    // There is no separator line, so the two queries go to the server as one statement with two
    // result sets.
    setScript("SELECT 1 AS a; SELECT 2 AS b, 'x' AS c UNION ALL SELECT 4, 'y'");
    runScript();
    ASSERT_EQ(w.statements().size(), 1);
    ASSERT_EQ(w.statements()[0].Status, ssRows);
    ASSERT_TRUE(w.statements()[0].Details);
    // Holds the result sets after the first, so two sets give a size of one.
    ASSERT_EQ(w.statements()[0].Details->moreResults.size(), 1);

    clickTab("SQL 01");
    panes().radGrid->click();
    QComboBox *sets = panes().cboResultSet;
    ASSERT_TRUE(sets->isVisible());
    ASSERT_EQ(sets->count(), 2);
    EXPECT_EQ(sets->itemText(1), "Result set 2 of 2: 2 rows");
    EXPECT_EQ(panes().gridModel->columnCount(), 1);
    EXPECT_EQ(panes().gridModel->headerData(0, Qt::Horizontal).toString(), "a");
    // The grid stands under the selector.
    EXPECT_GE(panes().lvwData->geometry().top(), sets->geometry().bottom());

    sets->setCurrentIndex(1);
    // Qt sends activated only for a choice made by the user, so setting the index is not enough
    // and the signal is sent by hand.
    Q_EMIT sets->activated(1);
    EXPECT_EQ(panes().gridModel->columnCount(), 2);
    EXPECT_EQ(panes().gridModel->rowCount(), 2);
    EXPECT_EQ(panes().gridModel->data(panes().gridModel->index(1, 1)).toString(), "y");

    // The count here is of all sets, the first included, unlike the size of the list above.
    EXPECT_TRUE(messagePane("SQL 01").contains("\nResult sets: 2")) << statementPaneText().toStdString();
    // A statement with one result set has no selector.
    setScript("SELECT 5 AS e");
    runScript();
    clickTab("SQL 01");
    panes().radGrid->click();
    EXPECT_FALSE(sets->isVisible());
}

TEST_F(RunPostgres, TheMessagePaneTellsEachStatementsDetails)
{
    frmMain &w = openWindow();
    // The division at the end fails and brings up the error question; this answer lets the run go
    // on to its report.
    prompts.actions = {eaContinue};
    // The table is temporary and ends with the session, so repeated runs do not collide.
    setScript("CREATE TEMP TABLE t (x int)\nGO\n"
              "INSERT INTO t VALUES (1), (2), (3)\nGO\n"
              "DO $$ BEGIN RAISE NOTICE 'hello from the server'; END $$\nGO\n"
              "SELECT 1 / 0");
    runScript();
    ASSERT_EQ(w.statements().size(), 4);

    const QString insert = messagePane("SQL 02");
    EXPECT_TRUE(insert.startsWith("Ran Successfully\n\nTime: ")) << insert.toStdString();
    // The three inserted rows are counted by the server and shown below the time.
    EXPECT_TRUE(insert.contains("\nRows affected: 3")) << insert.toStdString();

    const QString notice = messagePane("SQL 03");
    EXPECT_TRUE(notice.startsWith("Ran Successfully\n\n")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("hello from the server")) << notice.toStdString();

    const QString failed = messagePane("SQL 04");
    // The database's description word for word first, then the details.
    EXPECT_TRUE(failed.startsWith(w.statements()[3].Message + "\n\nTime: ")) << failed.toStdString();
    // SQLSTATE and native code once: the description names them already.
    EXPECT_EQ(failed.count("22012"), 1) << failed.toStdString();
    EXPECT_EQ(failed.count("SQLSTATE"), 1) << failed.toStdString();
    // The tooltip stays the statement's text.
    EXPECT_EQ(tabs().toolTip(3).contains("SELECT 1 / 0"), true);
}

// The window's statement timeout holds for each run; 0 is no limit.
TEST_F(RunPostgres, TheStatementTimeoutOptionStopsASlowStatement)
{
    frmMain &w = openWindow();
    // One second against a sleep of twenty. Without the limit the run would take longer than the
    // ten seconds allowed below.
    options->setQueryTimeout(1);
    prompts.actions = {eaAbort};
    setScript("SELECT pg_sleep(20)\nGO\nSELECT 2");
    QElapsedTimer clock;
    clock.start();
    runScript();
    EXPECT_LT(clock.elapsed(), 10000);
    // Abort ends the run at the first statement, so the second is not listed.
    ASSERT_EQ(w.statements().size(), 1);
    EXPECT_EQ(w.statements()[0].Status, ssError);
    ASSERT_TRUE(w.statements()[0].Details);
    // Tells a statement stopped by the limit from one that failed for another reason, as both have
    // the error status.
    EXPECT_TRUE(w.statements()[0].Details->timedOut) << w.statements()[0].Message.toStdString();

    options->setQueryTimeout(0);
    prompts.calls.clear();
    // Sleeps longer than the limit of one second set before, so it succeeds only if the new value
    // of 0 is applied to this run.
    setScript("SELECT pg_sleep(1.5)");
    runScript();
    EXPECT_EQ(w.statements()[0].Status, ssRows) << w.statements()[0].Message.toStdString();
}

// The server ends the session during a run: the window says the connection
// is lost, closes it, and the next Run connects again through the dialog
// with the last choice in it before it runs.
TEST_F(RunPostgres, ALostConnectionIsClosedAndRunConnectsAgain)
{
    // The stored type and text are what the connect dialog should offer later, with the connection
    // string selected and filled in.
    options->setLastConnType("2");
    options->setLastConnText(server->connectionString());
    frmMain &w = openWindow();
    prompts.actions = {eaContinue};
    setScript("SELECT pg_sleep(30)\nGO\nSELECT 2");
    w.mnuActionRun_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusText() == "Running SQL 1 of 2"; }, 10000));
    // Once the server runs the statement, its session is ended.
    const QString kill = QStringLiteral(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
        "WHERE query LIKE 'SELECT pg_sleep(30)%' AND pid <> pg_backend_pid()");
    // Repeated until the count is 1, because the status text can appear before the server has the
    // statement. A count of 0 means that no session matched yet.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QString out;
        return server->runSql(kill, &out) && out.trimmed().endsWith(u'1');
    }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 20000));

    // Continue was the answer to the error, so the second statement may or may not have an entry;
    // only the first is certain.
    ASSERT_GE(w.statements().size(), 1);
    EXPECT_EQ(w.statements()[0].Status, ssError);
    ASSERT_TRUE(w.statements()[0].Details);
    // The server's own word for it (57P01), or the driver's (08S01...).
    const QString state = w.statements()[0].Details->sqlstate;
    EXPECT_TRUE(state == "57P01" || state.startsWith("08")) << state.toStdString();
    EXPECT_TRUE(statusText().startsWith("Connection lost: ")) << statusText().toStdString();
    EXPECT_TRUE(w.connectionLost());
    EXPECT_EQ(connection.State(), Connection::adStateClosed);

    // Run: the dialog comes up with the last choice; connecting runs.
    bool preselected = false;
    // Called when Run shows the connect dialog. It notes what is filled in before touching
    // anything, then enters the user and password and presses OK as a user would.
    prompts.connectActions.push_back([&](dlgOpenConnection &d) {
        preselected = d.radConnString->isChecked()
                      && d.txtConnString->toPlainText() == server->connectionString();
        d.txtUserID->setText(server->user());
        d.txtPassword->setText(server->password());
        d.OKButton->click();
    });
    // Removes the report of the broken run, so that the one read below belongs to the new run.
    prompts.calls.clear();
    setScript("SELECT 3");
    runScript();
    EXPECT_EQ(prompts.connectShowings, 2);
    EXPECT_TRUE(preselected);
    EXPECT_TRUE(reportText().startsWith("1 SQL statements were executed.")) << reportText().toStdString();
    EXPECT_EQ(w.statements()[0].Status, ssRows);
    EXPECT_FALSE(w.connectionLost());
    // The lost message gives way to the normal connection text once the new connection is open.
    EXPECT_TRUE(statusText().startsWith("Connect String = ")) << statusText().toStdString();

}
