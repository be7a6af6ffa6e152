// The window during a run: it answers while statements run on the worker,
// the commands that would disturb the run are off, Cancel stops it, and
// closing the window ends the run and leaves no thread behind.
#include "WindowFixture.h"

#include "execution/ErrorAction.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/RunController.h"
#include "panes/ResultGridModel.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

using namespace cvls;
using namespace cvls::test;

namespace {

// A statement that keeps SQLite busy for a while (about a second or more).
const QString kLongSqlite = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4000000) "
    "SELECT count(*) FROM c");
// One that runs for hours: only Cancel ends it, however slow the machine.
const QString kEndlessSqlite = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4000000000000) "
    "SELECT count(*) FROM c");
// Reads table t: waits while another connection holds the database locked.
const QString kLockedRead = QStringLiteral("SELECT count(*) FROM t");

// Threads of this process that run a script (named so by the window).
int runThreads()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "cvls script run")
            ++n;
    }
    return n;
}

QString reportText(const ScriptedPrompts &prompts)
{
    for (qsizetype i = prompts.calls.size() - 1; i >= 0; --i)
        if (prompts.calls[i].title == u"Execution Report")
            return prompts.calls[i].text;
    return {};
}

} // namespace

class RunThread : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        mDatabase = sandbox().newSqliteDatabase();
        QString error;
        ASSERT_TRUE(connection.Open(OdbcSandbox::sqliteConnectionString(mDatabase), {}, {}, &error))
            << error.toStdString();
    }

    // A second connection fills table t with three rows and then holds the
    // database locked: a statement reading t waits (in the driver's busy
    // wait) until releaseDatabase, so it is still running whenever the
    // window's thread gets to its next step.
    void lockDatabase()
    {
        QString error;
        ASSERT_TRUE(mLocker.Open(OdbcSandbox::sqliteConnectionString(mDatabase), {}, {}, &error))
            << error.toStdString();
        for (const char16_t *sql : {u"CREATE TABLE t(x)", u"INSERT INTO t VALUES (1), (2), (3)", u"BEGIN EXCLUSIVE"}) {
            const ExecOutcome o = mLocker.Execute(QStringView(sql));
            ASSERT_TRUE(o.ok) << o.description.toStdString();
        }
    }
    void releaseDatabase()
    {
        const ExecOutcome o = mLocker.Execute(u"COMMIT");
        EXPECT_TRUE(o.ok) << o.description.toStdString();
    }

    // Waits until the worker runs statement index.
    bool waitForStatement(qsizetype index)
    {
        return QTest::qWaitFor([&] { return window->isRunning() && statusText() == runningText(index); },
                               20000);
    }
    QString runningText(qsizetype index) const
    {
        return QStringLiteral("Running SQL %1 of %2").arg(index + 1).arg(mCount);
    }
    qsizetype mCount = 0;
    QString mDatabase;
    Connection mLocker;
};

TEST_F(RunThread, TheWindowAnswersAndOnlyHarmlessCommandsWorkWhileAStatementRuns)
{
    frmMain &w = openWindow();
    lockDatabase();
    const QString script = kLockedRead + QStringLiteral("\nGO\nSELECT 2");
    setScript(script);
    mCount = 2;
    w.mnuActionRun_Click();
    ASSERT_TRUE(w.isRunning());

    // The event loop turns while the worker executes: a timer fires.
    bool fired = false;
    bool runningWhenFired = false;
    QTimer::singleShot(20, &w, [&] {
        fired = true;
        runningWhenFired = w.isRunning();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 5000));
    EXPECT_TRUE(runningWhenFired);
    ASSERT_TRUE(waitForStatement(0));

    // Commands that would disturb the run are off, also after the caret
    // moved (which refreshes the command state), and do nothing.
    placeCaret(3);
    MainCommands &c = *w.commands();
    for (QAction *a : {c.mnuActionRun, c.mnuActionParse, c.mnuFileNew, c.mnuFileOpen, c.mnuFileConnect,
                       c.mnuToolsOptions})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(c.toolButton("RUN")->isEnabled());
    EXPECT_TRUE(c.mnuFileSave->isEnabled() || w.rtbSQLScript()->document()->isEmpty());
    w.Toolbar1_ButtonClick("NEW");
    w.Toolbar1_ButtonClick("RUN");
    w.Toolbar1_ButtonClick("CONNECT");
    w.mnuActionParse_Click();
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), script);
    EXPECT_EQ(prompts.connectShowings, 1);
    EXPECT_TRUE(prompts.calls.isEmpty());

    // The running statement has its tab, selected, and its text shown.
    EXPECT_EQ(selectedCaption(), "SQL 01");
    EXPECT_EQ(statementPaneText().trimmed(), kLockedRead);
    EXPECT_TRUE(w.cmdCancel()->isVisible());

    releaseDatabase();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 60000));
    EXPECT_EQ(reportText(prompts), QStringLiteral("2 SQL statements were executed.\r\n"
                                                  "2 SQL statements were successful.\r\n"
                                                  "0 SQL statements had errors."));
    EXPECT_FALSE(w.cmdCancel()->isVisible());
    for (QAction *a : {c.mnuActionRun, c.mnuActionParse, c.mnuFileNew, c.mnuFileOpen, c.mnuFileConnect,
                       c.mnuFileConnectString, c.mnuToolsOptions, c.toolButton("RUN"), c.toolButton("CONNECT"),
                       c.toolButton("PARSE"), c.toolButton("NEW")})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(w.statements()[0].Results->value(0, 0).toString(), "3");
}

TEST(RunningStatus, TheStatementsTimeFollowsTheProgress)
{
    const struct
    {
        qint64 ms;
        const char *shown;
    } cases[] = {
        {0, "Running SQL 2 of 8 - 00:00"},
        {12'999, "Running SQL 2 of 8 - 00:12"},
        {61'000, "Running SQL 2 of 8 - 01:01"},
        {3'599'000, "Running SQL 2 of 8 - 59:59"},
        {3'723'000, "Running SQL 2 of 8 - 1:02:03"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunController::RunningStatusText("Running SQL 2 of 8", c.ms), c.shown) << c.ms;
}

// A statement that takes longer than a second shows its time, counting; the
// next statement starts without one.
TEST_F(RunThread, TheStatusBarCountsTheRunningStatementsTime)
{
    frmMain &w = openWindow();
    // Several seconds of work for SQLite.
    setScript(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                             "WHERE x < 12000000) SELECT count(*) FROM c\nGO\nSELECT 2"));
    mCount = 2;
    const QString idle = statusText();
    w.mnuActionRun_Click();
    ASSERT_TRUE(waitForStatement(0));
    QStringList seen;
    const auto note = [&] {
        if (!seen.contains(statusText()))
            seen.append(statusText());
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            note();
            return statusText().startsWith("Running SQL 1 of 2 - 00:0") || !w.isRunning();
        },
        60000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            note();
            return !w.isRunning();
        },
        60000));
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen[0], "Running SQL 1 of 2");
    EXPECT_TRUE(seen[1].startsWith("Running SQL 1 of 2 - 00:0")) << seen[1].toStdString();
    for (const QString &text : seen)
        EXPECT_TRUE(text.startsWith("Running SQL 1 of 2") || text == "Running SQL 2 of 2"
                    || text == idle)
            << text.toStdString();
}

// The statement runs until it is cancelled, so the cancel always meets it.
// (A driver that cannot cancel is covered by ScriptRunCancel.)
TEST_F(RunThread, CancelStopsTheRunningStatementAndTheRun)
{
    frmMain &w = openWindow();
    setScript(kEndlessSqlite + QStringLiteral("\nGO\nSELECT 2\nGO\nSELECT 3"));
    mCount = 3;
    w.mnuActionRun_Click();
    ASSERT_TRUE(waitForStatement(0));
    ASSERT_TRUE(connection.canCancel());
    EXPECT_FALSE(w.cmdCancel()->toolTip().contains("cannot cancel"));
    // Esc, then the button twice: one cancel.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.cmdCancel()->isEnabled()) << "Esc did not cancel";
    w.cmdCancel()->click();
    w.cmdCancel_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 60000));

    const QString report = reportText(prompts);
    EXPECT_TRUE(report.endsWith("The run was cancelled during statement 1 of 3.")) << report.toStdString();
    EXPECT_EQ(w.statements().size(), 1);
    EXPECT_EQ(captions(), QStringList({"SQL 01"}));

    // The next run is not cancelled by the last one's request.
    prompts.calls.clear();
    setScript("SELECT 1\nGO\nSELECT 2");
    runScript();
    EXPECT_EQ(reportText(prompts), QStringLiteral("2 SQL statements were executed.\r\n"
                                                  "2 SQL statements were successful.\r\n"
                                                  "0 SQL statements had errors."));
}

TEST_F(RunThread, CancelWithoutARunOrBeforeTheNextStatementIsHarmless)
{
    frmMain &w = openWindow();
    w.cmdCancel_Click();
    EXPECT_FALSE(w.isRunning());
    // Cancel at once: the first statement ends (or is stopped) and the
    // second never starts. The first waits for the locked database, so the
    // worker cannot reach the second before Cancel, however busy the machine.
    lockDatabase();
    setScript(kLockedRead + "\nGO\n" + kLongSqlite);
    w.mnuActionRun_Click();
    w.cmdCancel_Click();
    releaseDatabase();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 60000));
    const QString report = reportText(prompts);
    EXPECT_TRUE(report.endsWith("The run was cancelled after statement 1 of 2.")
                || report.endsWith("The run was cancelled during statement 1 of 2."))
        << report.toStdString();
    EXPECT_EQ(w.statements().size(), 1);
}

TEST_F(RunThread, ThePromptIsAnsweredInTheWindowWhileTheWorkerWaits)
{
    frmMain &w = openWindow();
    QStringList seen;
    prompts.onPrompt = [&](const PromptCall &call) {
        if (call.kind != u"errorAction")
            return;
        // Asked on the window's thread while the run is going.
        seen << QString::number(w.isRunning()) << statusText();
        EXPECT_EQ(QThread::currentThread(), w.thread());
    };
    prompts.actions = {eaContinue};
    setScript("SELECT 1\nGO\nSELEC 2\nGO\nSELECT 3");
    runScript();
    EXPECT_EQ(seen, QStringList({"1", "Running SQL 2 of 3"}));
    EXPECT_EQ(reportText(prompts), QStringLiteral("3 SQL statements were executed.\r\n"
                                                  "2 SQL statements were successful.\r\n"
                                                  "1 SQL statements had errors."));
}

TEST_F(RunThread, ClosingDuringARunAsksCancelsAndLeavesNoThread)
{
    frmMain &w = openWindow();
    setScript(kEndlessSqlite + QStringLiteral("\nGO\nSELECT 2"));
    mCount = 2;
    w.mnuActionRun_Click();
    ASSERT_TRUE(waitForStatement(0));
    EXPECT_EQ(runThreads(), 1);

    // No: the run and the window go on.
    prompts.answers = {PromptAnswer::No};
    EXPECT_FALSE(w.close());
    ASSERT_EQ(prompts.calls.size(), 1);
    EXPECT_EQ(prompts.calls[0].text, "A script is running. Cancel it?");
    EXPECT_EQ(prompts.calls[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_TRUE(w.isRunning());

    // Yes: cancelled, waited for, closed (the script is not saved); no
    // report comes up afterwards.
    prompts.answers = {PromptAnswer::Yes, PromptAnswer::No};
    EXPECT_TRUE(w.close());
    EXPECT_EQ(runThreads(), 0);
    // The run's end is posted to the window: deliver everything posted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isRunning());
    EXPECT_TRUE(reportText(prompts).isEmpty());
    window.reset();
    EXPECT_EQ(runThreads(), 0);
}

TEST_F(RunThread, ExitWhileTheErrorPromptIsUpEndsTheRun)
{
    frmMain &w = openWindow();
    bool closed = false;
    prompts.onPrompt = [&](const PromptCall &call) {
        if (call.kind != u"errorAction")
            return;
        prompts.answers = {PromptAnswer::Yes, PromptAnswer::No};
        w.mnuFileExit_Click();
        closed = !w.isVisible();
    };
    prompts.actions = {eaContinue};
    setScript("SELEC 1\nGO\nSELECT 2\nGO\nSELECT 3");
    w.mnuActionRun_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 20000));
    EXPECT_EQ(runThreads(), 0);
    EXPECT_TRUE(reportText(prompts).isEmpty());
    // The run stopped at the prompt: nothing after the failure ran.
    EXPECT_EQ(w.statements().size(), 1);
}

TEST_F(RunThread, DestroyingTheWindowDuringARunLeavesNoThread)
{
    frmMain &w = openWindow();
    setScript(kEndlessSqlite);
    mCount = 1;
    w.mnuActionRun_Click();
    ASSERT_TRUE(waitForStatement(0));
    window.reset();
    EXPECT_EQ(runThreads(), 0);
}

TEST_F(RunThread, TheDataPaneGrowsWhileTheRowsArrive)
{
    frmMain &w = openWindow();
    ResultGridModel &model = *panes().gridModel;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
#ifdef CVLS_TSAN
    // Still many blocks of rows, at a size ThreadSanitizer gets through.
    constexpr int kRows = 60000;
#else
    constexpr int kRows = 400000;
#endif
    setScript(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                             "SELECT x, 'row ' || x AS name, NULL AS blank FROM c")
                  .arg(kRows));
    // While the run goes on, every row the grid shows reads right. Checked
    // at each step the grid takes: the rows arrive as posted events, each
    // with the count sealed when it was posted, so the steps do not depend
    // on how fast the window's thread gets to them.
    QList<int> shown;
    bool wrong = false;
    const auto probe = [&] {
        if (!w.isRunning() || !model.resultSet() || model.isComplete())
            return;
        const int rows = model.rowCount();
        shown.append(rows);
        if (rows > 0) {
            wrong = wrong || model.data(model.index(rows - 1, 0)).toString() != QString::number(rows)
                    || model.data(model.index(rows - 1, 1)).toString() != QStringLiteral("row %1").arg(rows)
                    || model.data(model.index(0, 0)).toString() != QStringLiteral("1");
        }
    };
    const QMetaObject::Connection steps[] = {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, probe),
        QObject::connect(&model, &QAbstractItemModel::modelReset, probe)};
    w.mnuActionRun_Click();
    const bool ended = QTest::qWaitFor([&] { return !w.isRunning(); }, 60000);
    for (const QMetaObject::Connection &step : steps)
        QObject::disconnect(step);
    ASSERT_TRUE(ended);
    ASSERT_EQ(w.statements().size(), 1);
    ASSERT_EQ(w.statements()[0].Status, ssRows) << w.statements()[0].Message.toStdString();

    EXPECT_FALSE(wrong);
    // The rows came in several steps, each announced as appended rows.
    EXPECT_GE(inserted.count(), 2);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LT(shown.first(), kRows);
    for (qsizetype i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i], shown[i - 1]);
    // After the run, the statement's whole result as before.
    EXPECT_EQ(selectedCaption(), "SQL 01");
    EXPECT_TRUE(model.isComplete());
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(model.data(model.index(kRows - 1, 1)).toString(), QStringLiteral("row %1").arg(kRows));
}
