/*
 * Runs scripts through the main window on a SQLite connection and checks what the user is shown:
 * the prompts, the tabs with their images, the panes and the progress text. A test queues its
 * answers to error prompts in `prompts.actions`, sets the script and calls `runScript()`, then
 * reads the recorded `prompts.calls` and the window's statement list. `RunTest` connects before
 * the test body opens the window, while tests on plain `WindowTest` decide for themselves whether
 * and when to connect. The stored error action in `options` ties runs together, since one run's
 * answer becomes the preselection of the next.
 */
#include "WindowFixture.h"

#include "execution/ErrorAction.h"
#include "ui/Icons.h"
#include "panes/ResultGridModel.h"

#include <QEvent>
#include <QTest>

using namespace cvls;
using namespace cvls::test;

namespace {

// The statement texts of a script with GO between them.
QString script(const QStringList &statements)
{
    // No delimiter follows the last text: {"SELECT 1", "SELECT 2"} becomes "SELECT 1\nGO\nSELECT
    // 2", and a single text comes back unchanged.
    return statements.join(QStringLiteral("\nGO\n"));
}

// An event filter that counts the paint events of the widget it is installed on, so a test can
// tell that something was drawn during a run and not just set as text.
class PaintCounter : public QObject
{
public:
    // Public so that a test can zero it once the paints of showing the window are over.
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        // False passes the event on to the widget; true would swallow the paint, and the panel
        // would no longer be drawn.
        return false;
    }
};

} // namespace

class RunTest : public WindowTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the connection is opened, so a test body starts
        // connected and has yet to call openWindow().
        WindowTest::SetUp();
        connectSqlite();
    }

    // Turns the tab icons into names, in tab order, so that a failed comparison prints readable
    // words. A tab without an icon gives "none" and an unfamiliar icon gives "?", which keeps the
    // list as long as the tab bar.
    QStringList tabImages()
    {
        QStringList out;
        for (int i = 0; i < tabs().count(); ++i) {
            // Copies of a QIcon share their cache key, so equal keys mean the same icon without
            // comparing pixels. This relies on TabImage() handing out the same icon for a name on
            // repeated calls.
            const qint64 key = tabs().icon(i).cacheKey();
            if (tabs().icon(i).isNull())
                out.append("none");
            else if (key == TabImage("CHECK").cacheKey())
                out.append("CHECK");
            else if (key == TabImage("GRID").cacheKey())
                out.append("GRID");
            else if (key == TabImage("ERROR").cacheKey())
                out.append("ERROR");
            else
                out.append("?");
        }
        return out;
    }

    QString lastReport()
    {
        const auto boxes = prompts.callsOf("message");
        // Error prompts are recorded under another kind, so they can't be taken for the report.
        // Without a message box the result is an empty string, which fails the comparison instead
        // of reading past an empty list.
        return boxes.isEmpty() ? QString() : boxes.last().text;
    }
};

// Built on WindowTest because RunTest's SetUp would already have connected.
TEST_F(WindowTest, RunWithoutAConnectionOnlySaysSo)
{
    frmMain &w = openWindow();
    setScript("SELECT 1");
    runScript();
    ASSERT_EQ(prompts.calls.size(), 1);
    const PromptCall &box = prompts.calls[0];
    EXPECT_EQ(box.text, "Please open a database connection before trying to execute the script.");
    EXPECT_EQ(box.title, "No connection open");
    EXPECT_EQ(box.buttons, PromptButtons::Ok);
    EXPECT_EQ(box.icon, PromptIcon::None);
    // The script has been split into its one record, but that record stays ssEmpty and gets no
    // tab, because nothing was sent.
    EXPECT_EQ(w.statements().size(), 1);
    EXPECT_EQ(w.statements()[0].Status, ssEmpty);
    EXPECT_EQ(tabs().count(), 0);
    EXPECT_TRUE(w.outputHidden());
}

// The window has the SQLite driver step through a result rather than hold
// it whole beside the grid's copy; computed columns keep their types, so
// numbers still align and sort as numbers.
TEST_F(WindowTest, TheSqliteDriverStepsAndComputedColumnsKeepTheirTypes)
{
    frmMain &w = openWindow();
    connectSqlite();
    EXPECT_TRUE(connection.ConnectionString().contains(QStringLiteral("StepAPI=1")))
        << connection.ConnectionString().toStdString();
    setScript("SELECT 1 + 1 AS n, 'x' || 2 AS t, 2.5 * 2 AS r, NULL AS z");
    runScript();
    ASSERT_EQ(w.statements().size(), 1);
    ASSERT_EQ(w.statements()[0].Status, ssRows);
    const auto &results = w.statements()[0].Results;
    ASSERT_TRUE(results);
    ASSERT_EQ(results->fieldCount(), 4);
    // Expected types in column order: n, t, r, z. The loop takes 12 as the one non-numeric type
    // here, so columns 0 and 2 must be numeric, while the bare NULL in column 3 counts as text.
    const int types[] = {4, 12, 8, 12};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(results->field(c).SqlType, types[c]) << c;
        EXPECT_EQ(panes().gridModel->isNumericColumn(c), types[c] != 12) << c;
    }
    // 2.5 * 2 keeps its decimal place as a floating-point result: "5.0", not "5".
    EXPECT_EQ(panes().gridModel->index(0, 2).data().toString(), QStringLiteral("5.0"));
}

TEST_F(RunTest, AllSucceedTheSecondReturningRows)
{
    frmMain &w = openWindow();
    // A known text in the panel, so the end of the test can see that the run puts back what stood
    // there before its progress.
    window->StatusPanel(0)->setText("DSN=Sample");
    // The run holds the event loop: the progress must be painted as it goes.
    PaintCounter paints;
    window->StatusPanel(0)->installEventFilter(&paints);
    // A window that isn't exposed gets no paint events. Waiting for it, handling what is pending
    // and then zeroing the counter leaves just the paints made by the run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    paints.count = 0;
    QStringList progress;
    int paintedBeforeReport = 0;
    // Called while a prompt is up, the one moment when the run's last progress text can still be
    // read; after runScript() the panel has its old text again.
    prompts.onPrompt = [&](const PromptCall &) {
        progress.append(statusText());
        paintedBeforeReport = paints.count;
    };
    setScript(script({"CREATE TABLE t (id INTEGER, name VARCHAR(20), note TEXT)",
                      "SELECT * FROM t", "INSERT INTO t VALUES (1, 'a', NULL)"}));
    runScript();

    ASSERT_EQ(prompts.calls.size(), 1);
    EXPECT_EQ(prompts.calls[0].title, "Execution Report");
    EXPECT_EQ(prompts.calls[0].icon, PromptIcon::Information);
    // The arguments are statements run, succeeded and failed; one failure among three is report(3,
    // 2, 1).
    EXPECT_EQ(prompts.calls[0].text, report(3, 3, 0));
    // The report comes while the last statement's progress still shows.
    EXPECT_EQ(progress, QStringList({"Running SQL 3 of 3"}));
    // A lower bound, since Qt may merge several updates of a widget into one paint.
    EXPECT_GE(paintedBeforeReport, 1);
    EXPECT_EQ(statusText(), "DSN=Sample");

    // The SELECT shows GRID although it found no rows, because the INSERT runs after it. What
    // decides is that a statement returns a result, not how many rows it has.
    EXPECT_EQ(tabImages(), QStringList({"CHECK", "GRID", "CHECK"}));
    EXPECT_EQ(selectedCaption(), "SQL 01");
    EXPECT_TRUE(statementPaneText().startsWith("CREATE TABLE t"));
    EXPECT_FALSE(w.outputHidden());

    clickTab("SQL 02");
    EXPECT_TRUE(panes().radGrid->isChecked());
    EXPECT_TRUE(panes().radGrid->isEnabled());
    EXPECT_EQ(panes().gridModel->columnCount(), 3);
    EXPECT_EQ(panes().gridModel->rowCount(), 0);
    EXPECT_EQ(panes().gridModel->headerData(1, Qt::Horizontal).toString(), "name");
    // Leaving the tab and coming back must choose the grid again, also for a result without rows.
    clickTab("SQL 01");
    clickTab("SQL 02");
    EXPECT_TRUE(panes().radGrid->isChecked());

    // A second run: the rows come back, shown once however often the pane is chosen.
    setScript(script({"INSERT INTO t VALUES (2, 'b', 'x')", "SELECT * FROM t ORDER BY id"}));
    runScript();
    EXPECT_EQ(lastReport(), report(2, 2, 0));
    clickTab("SQL 02");
    panes().radMsg->click();
    // The message word for word, then what else the statement told.
    EXPECT_TRUE(statementPaneText().startsWith("Ran Successfully\n\nTime: ")) << statementPaneText().toStdString();
    panes().radGrid->click();
    panes().radGrid->click();
    // One row is from the first run's INSERT (id 1), still in the table on the same connection,
    // and one from this run (id 2). Filling the grid again at the second click would show four.
    EXPECT_EQ(panes().gridModel->rowCount(), 2);
    EXPECT_EQ(panes().gridModel->data(panes().gridModel->index(0, 1)).toString(), "a");
    EXPECT_EQ(panes().gridModel->data(panes().gridModel->index(0, 2)).toString(), ""); // Null
    EXPECT_EQ(panes().gridModel->data(panes().gridModel->index(1, 0)).toString(), "2");

    // Parse drops the rows and shows CHECK again.
    w.mnuActionParse_Click();
    EXPECT_EQ(tabImages(), QStringList({"CHECK", "CHECK"}));
    EXPECT_FALSE(w.statements()[1].Results);
}

TEST_F(RunTest, ContinueAfterAFailure)
{
    options->setLastErrorPromptAction(eaRollback);
    openWindow();
    QStringList statusAtPrompt;
    prompts.onPrompt = [&](const PromptCall &c) {
        // The hook also fires for the closing report, so the kind is checked to keep that status
        // text out of the list.
        if (c.kind == "errorAction")
            statusAtPrompt.append(statusText());
    };
    prompts.actions = {eaContinue};
    setScript(script({"SELECT 1", "SELEC nonsense", "SELECT 3"}));
    runScript();

    const auto asked = prompts.callsOf("errorAction");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "SQL Error");
    EXPECT_EQ(asked[0].presetAction, eaAbort); // a stored rollback presets Abort
    EXPECT_FALSE(asked[0].rollbackEnabled);
    // Which statement failed, then what the driver said about it.
    EXPECT_TRUE(asked[0].text.startsWith("SQL 02 of 03\n")) << asked[0].text.toStdString();
    EXPECT_TRUE(asked[0].text.contains("SQLSTATE")) << asked[0].text.toStdString();
    EXPECT_EQ(statusAtPrompt, QStringList({"Running SQL 2 of 3"}));
    // The answer given in the dialog replaces the stored rollback.
    EXPECT_EQ(options->LastErrorPromptAction(), eaContinue);
    EXPECT_EQ(lastReport(), report(3, 2, 1));
    EXPECT_EQ(tabImages(), QStringList({"GRID", "ERROR", "GRID"}));

    clickTab("SQL 02");
    // A failed statement has no rows to show, so its tab opens on the message and the grid button
    // is off.
    EXPECT_TRUE(panes().radMsg->isChecked());
    EXPECT_FALSE(panes().radGrid->isEnabled());
    EXPECT_FALSE(statementPaneText().isEmpty());
    EXPECT_NE(statementPaneText(), "Ran Successfully");
}

TEST_F(RunTest, AbortCutsTheList)
{
    frmMain &w = openWindow();
    prompts.actions = {eaAbort};
    setScript(script({"CREATE TABLE a (x)", "SELEC 1", "CREATE TABLE b (x)", "SELECT 4",
                      "SELECT 5"}));
    runScript();
    // The failed statement stays as the last record with its tab, and the three after it are
    // dropped from the list.
    EXPECT_EQ(w.statements().size(), 2);
    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02"}));
    EXPECT_EQ(tabImages(), QStringList({"CHECK", "ERROR"}));
    // The counts, then where and why the run stopped.
    const QString stopLine = QStringLiteral("The run was aborted at statement 2 of 5, which failed: ");
    // The failed statement isn't in the counts: one ran and succeeded before it, hence 1, 1, 0.
    // The stop line still gives the script's full length, 5, although the list has been cut to 2.
    EXPECT_TRUE(lastReport().startsWith(report(1, 1, 0) + "\r\n\r\n" + stopLine)) << lastReport().toStdString();
    EXPECT_EQ(options->LastErrorPromptAction(), eaAbort);
}

TEST_F(RunTest, AbortAtTheFirstStatement)
{
    openWindow();
    prompts.actions = {eaAbort};
    setScript(script({"SELEC 1", "SELECT 2"}));
    runScript();
    // With nothing before the failure the counts are all zero, yet the failed statement keeps its
    // tab.
    EXPECT_TRUE(lastReport().startsWith(
        report(0, 0, 0) + "\r\n\r\nThe run was aborted at statement 1 of 2, which failed: "))
        << lastReport().toStdString();
    EXPECT_EQ(captions(), QStringList({"SQL 01"}));
}

TEST_F(RunTest, IgnoreAllAsksOncePerRun)
{
    openWindow();
    prompts.actions = {eaIgnoreAll};
    setScript(script({"SELEC 1", "SELECT 2", "SELEC 3", "SELEC 4", "SELEC 5"}));
    runScript();
    EXPECT_EQ(prompts.callsOf("errorAction").size(), 1);
    // Unlike an abort, ignored failures are counted: statements 1, 3, 4 and 5 failed and 2
    // succeeded, with one question for the four.
    EXPECT_EQ(lastReport(), report(5, 1, 4));
    EXPECT_EQ(options->LastErrorPromptAction(), eaIgnoreAll);

    // The next run asks again at its first failure, Ignore All preselected.
    prompts.calls.clear();
    runScript();
    const auto asked = prompts.callsOf("errorAction");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].presetAction, eaIgnoreAll);
}

// With the option on, the report names the failures Ignore All went past,
// each by its statement and message; off, it keeps its three lines.
TEST_F(RunTest, ListedFailuresFollowTheCounts)
{
    openWindow();
    setScript(script({"SELEC 1", "SELECT 2", "SELEC 3"}));
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        // Switched while the window is open, so the setting must take effect at the next run
        // without reopening it.
        options->setListFailuresInReport(on);
        prompts.calls.clear();
        prompts.actions = {eaIgnoreAll};
        runScript();
        if (!on) {
            EXPECT_EQ(lastReport(), report(3, 1, 2));
            continue;
        }
        // A blank line parts the counts from the list, so exactly two parts also means that there
        // is no abort line.
        const QStringList parts = lastReport().split(QStringLiteral("\r\n\r\n"));
        ASSERT_EQ(parts.size(), 2) << lastReport().toStdString();
        EXPECT_EQ(parts[0], report(3, 1, 2));
        const QStringList lines = parts[1].split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 2);
        // The number is the statement's place in the script, not in the list of failures: 1 and 3,
        // with no line for the successful 2.
        EXPECT_TRUE(lines[0].startsWith("Statement 1: ") && lines[0].contains("SELEC")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith("Statement 3: ")) << lines[1].toStdString();
    }
}

TEST_F(RunTest, OneDialogPerRunKeepsItsSelection)
{
    openWindow();
    // One entry per failure: pick Continue, confirm without touching the selection, close the
    // dialog by its frame.
    prompts.actions = {eaContinue, ScriptedPrompts::kLeaveSelection,
                       ScriptedPrompts::kCloseByFrame};
    setScript(script({"SELEC 1", "SELEC 2", "SELEC 3"}));
    runScript();
    const auto asked = prompts.callsOf("errorAction");
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[1].presetAction, eaContinue); // the first answer shows at the second
    EXPECT_EQ(asked[2].presetAction, eaContinue);
    // Closing by the frame goes on like Continue. An abort at the third statement would have left
    // it out of the counts and added a stop line.
    EXPECT_EQ(lastReport(), report(3, 0, 3));
}

TEST_F(RunTest, AnUnknownStoredActionSelectsNothingAndContinues)
{
    // 7 matches none of the dialog's choices. The run must then preselect nothing, go on past the
    // failure and leave the stored value as it was.
    options->setLastErrorPromptAction(7);
    openWindow();
    setScript(script({"SELEC 1", "SELECT 2"}));
    runScript();
    const auto asked = prompts.callsOf("errorAction");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked[0].anySelected);
    EXPECT_EQ(options->LastErrorPromptAction(), 7);
    EXPECT_EQ(lastReport(), report(2, 1, 1));
}

TEST_F(RunTest, OnlyTheSelectionRuns)
{
    openWindow();
    const QString text = script({"SELEC 1", "SELECT 2", "SELECT 3"});
    setScript(text);
    // Selects from the second statement to the end. The broken first statement lies outside, so a
    // run of the whole script would show up as an error prompt.
    select(text.indexOf("SELECT 2"), text.size() - text.indexOf("SELECT 2"));
    runScript();
    EXPECT_TRUE(prompts.callsOf("errorAction").isEmpty());
    EXPECT_EQ(lastReport(), report(2, 2, 0));
    // Tabs are numbered within what ran: the script's second statement is "SQL 01" here.
    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02"}));
}

// Blanks and comments hold no statement: Run says so and sends nothing,
// as cvls-run does; Parse still shows the one empty record.
TEST_F(RunTest, AnEditorWithoutStatementsHasNothingToRun)
{
    frmMain &w = openWindow();
    for (const char *text : {"", "  \n\t\n", "/* nothing */", "/* a */\n  /* b */\n"}) {
        SCOPED_TRACE(text);
        prompts.calls.clear();
        setScript(text);
        runScript();
        ASSERT_EQ(prompts.calls.size(), 1);
        const PromptCall &box = prompts.calls[0];
        EXPECT_EQ(box.text, "There is nothing to run.");
        EXPECT_EQ(box.title, "Execution Report");
        EXPECT_EQ(box.icon, PromptIcon::Information);
        EXPECT_EQ(box.buttons, PromptButtons::Ok);
        // The list holds one empty record even for an empty editor, so its size alone doesn't tell
        // whether there is something to run.
        ASSERT_EQ(w.statements().size(), 1);
        EXPECT_EQ(w.statements()[0].Status, ssEmpty);
        EXPECT_EQ(tabs().count(), 0);
        EXPECT_FALSE(w.isRunning());
    }
    // The editor still has the last text of the loop, two comments, and Parse gives its empty
    // record the tab that Run withheld.
    w.mnuActionParse_Click();
    EXPECT_EQ(captions(), QStringList({"SQL 01"}));
    EXPECT_EQ(w.statements()[0].Status, ssEmpty);
}

// From the moment a run starts, the commands it refuses look off, their
// shortcuts (Ctrl+N, F2) included; they come back when it ends.
TEST_F(RunTest, RefusedCommandsAreShownOffFromTheStartOfARun)
{
    frmMain &w = openWindow();
    // Counting through three million recursive rows keeps the statement busy long enough for the
    // checks below to find the run still going.
    setScript("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) "
              "SELECT count(*) FROM c");
    MainCommands &c = *w.commands();
    // Starts the run without waiting for it. The other tests read results straight after
    // runScript(), which would be too late for the disabled state.
    w.mnuActionRun_Click();
    ASSERT_TRUE(w.isRunning());
    for (QAction *a : {c.mnuFileNew, c.mnuFileOpen, c.mnuFileConnect, c.mnuFileConnectString,
                       c.mnuToolsOptions, c.mnuActionParse, c.mnuActionRun})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (const char *key : {"NEW", "OPEN", "CONNECT", "PARSE", "RUN"})
        EXPECT_FALSE(c.toolButton(key)->isEnabled()) << key;
    // Saving isn't among the refused commands and stays available during a run.
    EXPECT_TRUE(c.mnuFileSave->isEnabled());
    // Handles events while it waits, so the window can finish the run and switch its commands back
    // on; it gives up after 60 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 60000));
    for (QAction *a : {c.mnuFileNew, c.mnuFileOpen, c.mnuFileConnect, c.mnuFileConnectString,
                       c.mnuToolsOptions, c.mnuActionParse, c.mnuActionRun})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (const char *key : {"NEW", "OPEN", "CONNECT", "PARSE", "RUN"})
        EXPECT_TRUE(c.toolButton(key)->isEnabled()) << key;
}
