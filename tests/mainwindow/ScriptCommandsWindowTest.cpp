/*
 * Checks how the window treats script commands such as :setvar, :r, :on error and a counted GO
 * when the option is on, and that the same text is plain SQL when it is off. Scripts are set in
 * the editor or loaded from a temporary directory, then parsed, run whole, or sent one statement
 * at a time with Ctrl+Enter. The outcome is read from the tabs, the window's statements and the
 * recorded prompts. The option is also switched while a window is open, and the next command has
 * to follow it.
 */
#include "WindowFixture.h"

#include "execution/ErrorAction.h"
#include "execution/ResultSet.h"
#include "ui/ScriptEditor.h"
#include "ui/Icons.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace cvls;
using namespace cvls::test;

namespace {

class ScriptCommandsWindow : public WindowTest
{
protected:
    // Each test gets a fresh directory, which is deleted with its files when the fixture object
    // goes.
    QTemporaryDir dir;

    // Writes the bytes unchanged, so a \r\n in a test stays \r\n on disk. The file is closed on
    // return, before the window reads it. Files made here lie side by side, which lets ":r
    // inc.sql" name its file without a path.
    QString file(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    // Names each tab's icon by comparing cache keys, which copies of one QIcon share. This needs
    // TabImage to hand out the same icon for a name each time; an icon that matches none becomes
    // "?".
    QStringList tabImages()
    {
        QStringList out;
        for (int i = 0; i < tabs().count(); ++i) {
            const qint64 key = tabs().icon(i).cacheKey();
            out.append(key == TabImage("CHECK").cacheKey()   ? "CHECK"
                       : key == TabImage("GRID").cacheKey()  ? "GRID"
                       : key == TabImage("ERROR").cacheKey() ? "ERROR"
                                                             : "?");
        }
        return out;
    }
};

} // namespace

TEST_F(ScriptCommandsWindow, ParseShowsWhatIsSentAndWhereItCameFrom)
{
    // $(who) is set only in the main script, so the include must see the variables of the script
    // that includes it.
    file(QStringLiteral("inc.sql"), "-- from the include\r\nselect '$(who)'\r\n");
    const QString main = file(QStringLiteral("main.sql"), ":setvar who Ann\nselect 1\nGO 2\n:r inc.sql\n");
    options->setScriptCommands(true);
    frmMain &w = openWindow(main);
    ASSERT_EQ(w.rtbSQLScript()->toPlainText().left(7), ":setvar");

    w.mnuActionParse_Click();
    EXPECT_TRUE(prompts.calls.isEmpty());
    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02", "SQL 03"}));
    EXPECT_EQ(tabs().toolTip(0), "main.sql, line 2, run 1 of 2\nselect 1\n");
    EXPECT_EQ(tabs().toolTip(2), "inc.sql, line 1\n-- from the include\r\nselect 'Ann'\r\n");
    clickTab("SQL 03");
    // The tooltip keeps the file's \r\n, while the pane's text has plain \n line ends.
    EXPECT_EQ(statementPaneText(), "-- from the include\nselect 'Ann'\n");

    // Off, the same text is plain SQL, as it always was.
    options->setScriptCommands(false);
    w.mnuActionParse_Click();
    // Without commands the first GO still splits the text, but its count is no repeat: there is
    // one tab before it and one for the rest.
    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02"}));
    EXPECT_EQ(tabs().toolTip(0), ":setvar who Ann\nselect 1\n");
}

TEST_F(ScriptCommandsWindow, ACommandThatCannotBeFollowedIsExplained)
{
    options->setScriptCommands(true);
    frmMain &w = openWindow();
    setScript("select 1\nGO\nselect 2");
    w.mnuActionParse_Click();
    ASSERT_EQ(captions().size(), 2);

    setScript("select 1\nGO\n:r nowhere/missing.sql\n");
    w.mnuActionParse_Click();
    ASSERT_EQ(prompts.calls.size(), 1);
    EXPECT_EQ(prompts.calls[0].title, "Script Commands");
    // A script without a file is called Untitled. The test stops at the colon and leaves open the
    // reason that follows.
    EXPECT_TRUE(prompts.calls[0].text.startsWith("Cannot include \"nowhere/missing.sql\" at Untitled, line 3:"))
        << prompts.calls[0].text.toStdString();
    // The last parse stays as it was.
    EXPECT_EQ(captions().size(), 2);
    // The editor now holds other text, yet the statements are still those of the first parse.
    EXPECT_EQ(w.statements()[1].SQLText.toString(), "select 2");
}

TEST_F(ScriptCommandsWindow, RunFailsAnUndefinedVariableUnsentAndFollowsOnError)
{
    connectSqlite();
    options->setScriptCommands(true);
    frmMain &w = openWindow();
    setScript(":on error ignore\n"
              "create table t(a)\nGO\n"
              "insert into t values ($(v))\nGO\n"
              ":setvar v 5\n"
              "insert into t values ($(v))\nGO 2\n"
              "select count(*), sum(a) from t\n");
    runScript();

    // No error prompt: ":on error ignore" answered it; only the report.
    ASSERT_EQ(prompts.calls.size(), 1) << prompts.calls.last().title.toStdString();
    EXPECT_EQ(prompts.calls[0].title, "Execution Report");
    EXPECT_TRUE(prompts.calls[0].text.contains("1 SQL statements had errors."));
    // Five statements: the create, the insert without a value, the counted insert twice, and the
    // select. Only the second fails, as :setvar stands below it and counts from there on.
    EXPECT_EQ(tabImages(), QStringList({"CHECK", "ERROR", "CHECK", "CHECK", "GRID"}));
    EXPECT_EQ(w.statements()[1].Message, "Variable $(v) is not defined: the statement was not sent.");
    EXPECT_EQ(w.statements()[2].SQLText.toString(), "insert into t values (5)\n");
    // Stops the test here if there is no result, since the next line dereferences it.
    ASSERT_TRUE(w.statements()[4].Results);
    const ResultSet &rows = *w.statements()[4].Results;
    // Two rows with the sum 10 are the two runs of the value 5; the failed insert added nothing.
    EXPECT_EQ(rows.value(0, 0).toString(), "2");
    EXPECT_EQ(rows.value(0, 1).toString(), "10");
}

// Ctrl+Enter sends the statement at the caret as a run of the whole script
// would: variables set above it, all runs of a counted one; a caret finds
// only statements of the editor's own text, never an included one.
TEST_F(ScriptCommandsWindow, CtrlEnterSendsTheStatementAsTheScriptWould)
{
    // 99 appears in no expected list, so sending the included statement would fail the comparison.
    file(QStringLiteral("inc.sql"), "select 99\nGO\n");
    const QString main = file(QStringLiteral("main.sql"),
                              ":setvar v 1\nselect $(v) as a\nGO\n:setvar v 2\nselect $(v) as b\nGO 2\n"
                              ":r inc.sql\nselect 3 as c\nGO\n");
    connectSqlite();
    options->setScriptCommands(true);
    frmMain &w = openWindow(main);
    ScriptEditor &editor = *w.rtbSQLScript();
    // A caret on a command or GO line takes the statement before it: ":setvar v 2" sends "select 1
    // as a". On the first line nothing comes before, so the next statement is taken. At ":r inc"
    // it is the counted one above, sent twice.
    struct Case
    {
        const char *caretAt; // the caret goes before this text
        QStringList sent;
        const char *flashed; // the statement as written
    } cases[] = {
        {":setvar v 1", {"select 1 as a\n"}, "select $(v) as a\n"},
        {"$(v) as a", {"select 1 as a\n"}, "select $(v) as a\n"},
        {":setvar v 2", {"select 1 as a\n"}, "select $(v) as a\n"},
        {"as b", {"select 2 as b\n", "select 2 as b\n"}, "select $(v) as b\n"},
        {":r inc", {"select 2 as b\n", "select 2 as b\n"}, "select $(v) as b\n"},
        {"select 3", {"select 3 as c\n"}, "select 3 as c\n"},
        {"GO\n", {"select 1 as a\n"}, "select $(v) as a\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caretAt);
        // Forgets the previous case's report, so that the count of one below belongs to this case
        // alone.
        prompts.calls.clear();
        placeCaret(editor.toPlainText().indexOf(QString::fromUtf8(c.caretAt)));
        QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
        // The flash marks the text as written, with $(v) unreplaced. selectedText separates lines
        // with paragraph separators, which are turned into \n for the comparison.
        EXPECT_EQ(editor.flashedRange().selectedText().replace(QChar::ParagraphSeparator, u'\n'), c.flashed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 60000));
        QStringList sent;
        for (const SQLStatement &s : w.statements())
            sent << s.SQLText.toString();
        EXPECT_EQ(sent, c.sent);
        ASSERT_EQ(prompts.calls.size(), 1);
        // Each run of a counted statement is reported as a statement of its own, so "as b" gives
        // two executed and two successful.
        EXPECT_EQ(prompts.calls[0].text, report(int(c.sent.size()), int(c.sent.size()), 0));
    }

    // An edit above the statement is seen, and so is the option turned off.
    QTextCursor edit = editor.textCursor();
    // ":setvar v " is ten characters long, so the position is right before the digit 2, which is
    // replaced by 4.
    edit.setPosition(int(editor.toPlainText().indexOf(":setvar v 2") + 10));
    edit.deleteChar();
    edit.insertText(QStringLiteral("4"));
    placeCaret(editor.toPlainText().indexOf("as b"));
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 60000));
    ASSERT_EQ(w.statements().size(), 2);
    EXPECT_EQ(w.statements()[0].SQLText.toString(), "select 4 as b\n");

    options->setScriptCommands(false);
    // With commands off, the text sent contains the :r line and is not valid SQL, so the error
    // prompt comes up and needs an answer ready.
    prompts.actions = {eaAbort};
    placeCaret(editor.toPlainText().indexOf("select 3"));
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isRunning(); }, 60000));
    ASSERT_EQ(w.statements().size(), 1);
    // (The count after "GO 2" is SQL again.)
    EXPECT_EQ(w.statements()[0].SQLText.toString(), "2\n:r inc.sql\nselect 3 as c\n");
}

// A script whose commands cannot be followed is explained, not run.
TEST_F(ScriptCommandsWindow, CtrlEnterOnAScriptWithABadCommandSaysWhy)
{
    connectSqlite();
    options->setScriptCommands(true);
    frmMain &w = openWindow();
    setScript("select 1\nGO\n:nonsense\nselect 2\n");
    // The caret is in a good statement above the bad command, yet nothing is sent: the whole
    // script has to be followed first.
    placeCaret(0);
    QTest::keyClick(w.rtbSQLScript(), Qt::Key_Return, Qt::ControlModifier);
    // Checked without waiting, so the explanation must come up within the key press.
    ASSERT_EQ(prompts.calls.size(), 1);
    EXPECT_EQ(prompts.calls[0].title, "Script Commands");
    EXPECT_TRUE(prompts.calls[0].text.contains("\":nonsense\"")) << prompts.calls[0].text.toStdString();
    EXPECT_FALSE(w.isRunning());
}
