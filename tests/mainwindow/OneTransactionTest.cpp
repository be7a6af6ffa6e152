// The window's runs in one transaction (the option "Run each script in one
// transaction") on SQLite: what another session finds after each way a run
// ends, the error prompt's Abort & Rollback, the report's last line and the
// option's place in the Options dialog.
#include "WindowFixture.h"

#include "connections/ConnectionStrings.h"
#include "connections/DataSources.h"
#include "dialogs/frmOptions.h"
#include "execution/ErrorAction.h"
#include "execution/ResultSet.h"

#include <QCheckBox>

using namespace cvls;
using namespace cvls::test;

namespace {

// Counting to four million million would take hours, and count(*) gives no row before it is done,
// so the statement is still running when the test cancels it.
const QString kEndlessSqlite = QStringLiteral(
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4000000000000) "
    "SELECT count(*) FROM c");

// The connection is open on a fresh SQLite file with table t before a test opens its window. The
// option is on from the start; tests that need it off switch it themselves.
class OneTransaction : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        mDatabase = sandbox().newSqliteDatabase();
        QString error;
        ASSERT_TRUE(connection.Open(OdbcSandbox::sqliteConnectionString(mDatabase), {}, {}, &error))
            << error.toStdString();
        ASSERT_TRUE(connection.Execute(u"create table t (n int)").ok);
        options->setOneTransactionPerRun(true);
    }

    // Table t as another session sees it.
    QString seenByOthers()
    {
        // A second connection sees only what is committed, so rows of an open transaction do not
        // appear here. An empty table gives an empty string. The checks are EXPECT because ASSERT
        // cannot be used in a function that returns a value.
        Connection other;
        EXPECT_TRUE(other.Open(OdbcSandbox::sqliteConnectionString(mDatabase), {}, {}));
        const ExecOutcome o = other.Execute(u"select n from t order by n");
        EXPECT_TRUE(o.ok) << o.description.toStdString();
        QStringList values;
        for (qsizetype r = 0; o.ok && o.results && r < o.results->rowCount(); ++r)
            values << o.results->value(r, 0).toString();
        return values.join(u',');
    }

    // Relies on the execution report being the last message box of a run; without one the text is
    // empty.
    QString lastReport()
    {
        const auto boxes = prompts.callsOf("message");
        return boxes.isEmpty() ? QString() : boxes.last().text;
    }

    QString mDatabase;
};

// The third statement fails because its table does not exist. Two inserts stand before it and one
// after, so the rows left tell the answers apart: 1,2 for abort, none for rollback, 1,2,4 for
// continue.
const QString kScript = QStringLiteral("insert into t values (1)\nGO\ninsert into t values (2)\nGO\n"
                                       "insert into nowhere values (3)\nGO\ninsert into t values (4)");

} // namespace

TEST_F(OneTransaction, EachAnswerOfThePrompt)
{
    // Abort leaves the same rows with the option on or off. Those two cases differ only in the
    // prompt's rollback choice and the report's last line.
    struct
    {
        const char *what;
        bool optionOn;
        int32_t answer;
        const char *rows;
        const char *lastLine; // null: the report has no transaction line
    } const cases[] = {
        {"abort commits what succeeded", true, eaAbort, "1,2", "Committed."},
        {"abort & rollback leaves nothing", true, eaRollback, "", "Rolled back."},
        {"ignore & continue commits the rest", true, eaContinue, "1,2,4", "Committed."},
        {"option off: as before", false, eaAbort, "1,2", nullptr},
    };
    openWindow();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one window and one table, so the rows, the preset answer and the
        // recorded prompts are put back before each run.
        ASSERT_TRUE(connection.Execute(u"delete from t").ok);
        options->setOneTransactionPerRun(c.optionOn);
        options->setLastErrorPromptAction(eaAbort);
        prompts.calls.clear();
        // One answer is enough, as one statement fails; the size check below would catch a second
        // prompt.
        prompts.actions = {c.answer};
        setScript(kScript);
        runScript();
        const auto asked = prompts.callsOf("errorAction");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].rollbackEnabled, c.optionOn);
        EXPECT_EQ(seenByOthers(), QLatin1String(c.rows));
        const QString report = lastReport();
        if (c.lastLine)
            EXPECT_TRUE(report.endsWith(QStringLiteral("\r\n\r\n") + QLatin1String(c.lastLine)))
                << report.toStdString();
        else
            EXPECT_FALSE(report.contains(u"Committed") || report.contains(u"Rolled back")) << report.toStdString();
    }
    // A rollback chosen last stays preset, and enabled, in the next run's prompt.
    options->setOneTransactionPerRun(true);
    options->setLastErrorPromptAction(eaRollback);
    prompts.calls.clear();
    // Runs the same script again. Only the prompt matters here, so the rows of the last case may
    // stay.
    runScript();
    const auto asked = prompts.callsOf("errorAction");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].presetAction, eaRollback);
}

TEST_F(OneTransaction, ARunThatEndsCommitsAndACancelledOneRollsBack)
{
    frmMain &w = openWindow();
    setScript(QStringLiteral("insert into t values (1)\nGO\ninsert into t values (2)"));
    runScript();
    EXPECT_EQ(seenByOthers(), u"1,2");
    EXPECT_TRUE(lastReport().endsWith(u"\r\n\r\nCommitted.")) << lastReport().toStdString();

    prompts.calls.clear();
    setScript(QStringLiteral("insert into t values (3)\nGO\n") + kEndlessSqlite);
    // Started through the menu handler and not runScript(), because the test has to step in while
    // the run is going.
    w.mnuActionRun_Click();
    // Waiting for statement 2 means the insert of 3 has already succeeded inside the transaction,
    // so the rollback has something to undo.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isRunning() && statusText().startsWith(u"Running SQL 2 of 2"); },
                                20000));
    w.cmdCancel_Click();
    // Cancelling does not end the run at once, so the report is read only after isRunning() turns
    // false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 60000));
    EXPECT_TRUE(lastReport().endsWith(u"The run was cancelled during statement 2 of 2.\r\n\r\nRolled back."))
        << lastReport().toStdString();
    // The 3 is gone, while 1 and 2 stay because the earlier run had committed them.
    EXPECT_EQ(seenByOthers(), u"1,2");
}

// The option in the Options dialog: off-limits with a note on a connection
// without transactions (MDBTools), where OK leaves it as it was.
TEST_F(OneTransaction, TheOptionsCheckbox)
{
    // SetUp() switched the option on; off, the click and OK below have a change to write. They
    // leave it on, which the second half needs.
    options->setOneTransactionPerRun(false);
    {
        frmOptions d(*options, prompts);
        EXPECT_EQ(d.chkOneTransaction->text(), u"Run &each script in one transaction");
        EXPECT_FALSE(d.chkOneTransaction->isChecked());
        d.setTransactionsAvailable(true);
        EXPECT_TRUE(d.chkOneTransaction->isEnabled());
        EXPECT_TRUE(d.lblTransactionNote->isHidden());
        d.chkOneTransaction->click();
        d.cmdOK->click();
        EXPECT_TRUE(options->OneTransactionPerRun());
    }

    const QString file = cvls::test::OdbcSandbox::fruitMdb();
    if (file.isEmpty())
        GTEST_SKIP() << "fruit.mdb could not be fetched";
    QString error;
    // Reopens the fixture's connection on an Access file, so the window finds a connection without
    // transactions when it builds the dialog.
    ASSERT_TRUE(connection.Open(AccessConnectionString(file, kAccessDriverName), {}, {}, &error))
        << error.toStdString();
    frmMain &w = openWindow();
    bool seen = false;
    // Called with the dialog the window is about to show; clicking OK in here is what closes it.
    // The ASSERT leaves only the lambda.
    prompts.onDialog = [&](QDialog &dialog) {
        auto *d = dynamic_cast<frmOptions *>(&dialog);
        ASSERT_TRUE(d);
        seen = true;
        EXPECT_FALSE(d->chkOneTransaction->isEnabled());
        EXPECT_TRUE(d->chkOneTransaction->isChecked());
        EXPECT_FALSE(d->lblTransactionNote->isHidden());
        EXPECT_EQ(d->lblTransactionNote->text(), u"not available for this connection");
        d->cmdOK->click();
    };
    w.mnuToolsOptions_Click();
    // Without this flag the test would pass even if the dialog never came up, as the checks above
    // sit inside the callback.
    EXPECT_TRUE(seen);
    // The box was disabled but still checked, and OK must not turn that into a stored "off".
    EXPECT_TRUE(options->OneTransactionPerRun());
}
