// Ctrl+Enter (the statement at the caret) and F7 / Shift+F7 (the way from
// one failed statement of a run to the next), in the window.
#include "WindowFixture.h"

#include "execution/ErrorAction.h"
#include "execution/ResultSet.h"
#include "ui/ScriptEditor.h"

#include <QStatusBar>
#include <QTest>
#include <QTextBlock>

using namespace cvls;
using namespace cvls::test;

namespace {

class RunStatementTest : public WindowTest
{
protected:
    ScriptEditor &editor() { return *window->rtbSQLScript(); }

    // Ctrl+Enter in the editor, as the user presses it; waits for the run.
    void pressCtrlEnter()
    {
        QTest::keyClick(&editor(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isRunning(); }, 60000))
            << "the run did not end";
    }
    void caretAt(const QString &text)
    {
        const qsizetype at = editor().toPlainText().indexOf(text);
        ASSERT_GE(at, 0) << text.toStdString();
        placeCaret(at);
    }
    QString lastReport()
    {
        const auto boxes = prompts.callsOf("message");
        return boxes.isEmpty() ? QString() : boxes.last().text;
    }
    // The first value of the one statement's rows.
    QString firstValue()
    {
        const auto &list = window->statements();
        if (list.size() != 1 || !list[0].Results || list[0].Results->rowCount() < 1)
            return QStringLiteral("<no rows>");
        return list[0].Results->value(0, 0).toString();
    }
    // A selection's text with line breaks as the editor's text has them.
    static QString plain(QString text)
    {
        return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    QString statusMessage() { return window->findChild<QStatusBar *>("StatusBar1")->currentMessage(); }
    int lineOf(const QString &text)
    {
        return editor().document()->findBlock(int(editor().toPlainText().indexOf(text))).blockNumber();
    }
};

} // namespace

TEST_F(RunStatementTest, RunsOnlyTheStatementAtTheCaret)
{
    connectSqlite();
    openWindow();
    setScript(QStringLiteral("CREATE TABLE t (a INTEGER)\nGO\nINSERT INTO t VALUES (7)\nGO\n"
                             "  SELECT count(*), sum(a) FROM t\nGO\n"));
    // Each press runs one statement: the whole script at once would count
    // one row, and the insert twice would count two.
    caretAt("TABLE");
    pressCtrlEnter();
    EXPECT_EQ(lastReport(), report(1, 1, 0));
    EXPECT_EQ(captions(), QStringList({"SQL 01"}));
    EXPECT_EQ(statementPaneText(), "CREATE TABLE t (a INTEGER)\n");

    caretAt("GO\n  SELECT"); // on the insert's delimiter line: the insert
    QTest::keyClick(&editor(), Qt::Key_Return, Qt::ControlModifier);
    // What runs is shaded in the editor for a moment.
    EXPECT_EQ(plain(editor().flashedRange().selectedText()), "INSERT INTO t VALUES (7)\n");
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isRunning(); }, 60000));
    EXPECT_EQ(lastReport(), report(1, 1, 0));

    placeCaret(editor().toPlainText().indexOf("SELECT") - 1); // in its indentation
    pressCtrlEnter();
    EXPECT_EQ(captions(), QStringList({"SQL 01"}));
    EXPECT_EQ(firstValue(), "1");
    // Its mark, and a click on its tab, find it where it stands.
    EXPECT_EQ(editor().markedLines(), QList<int>({4}));

    // After the end of the script: the last statement.
    placeCaret(editor().toPlainText().size());
    pressCtrlEnter();
    EXPECT_EQ(firstValue(), "1");
    EXPECT_EQ(prompts.callsOf("message").size(), 4);
}

TEST_F(RunStatementTest, AnEditOrANewDelimiterIsSplitAgain)
{
    connectSqlite();
    openWindow();
    setScript(QStringLiteral("SELECT 1\nGO\nSELECT 2\n"));
    caretAt("2");
    pressCtrlEnter();
    EXPECT_EQ(firstValue(), "2");

    // Typed text is seen at once, also text that keeps the length.
    QTextCursor c = editor().textCursor();
    c.setPosition(int(editor().toPlainText().indexOf("2")));
    c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
    c.insertText(QStringLiteral("5"));
    caretAt("5");
    pressCtrlEnter();
    EXPECT_EQ(firstValue(), "5");

    // Undo as well.
    editor().undo();
    caretAt("2");
    pressCtrlEnter();
    EXPECT_EQ(firstValue(), "2");

    // A new delimiter cuts the script differently: ";" makes it one statement.
    options->setDelimitor(QStringLiteral(";"));
    setScript(QStringLiteral("SELECT 3;\nSELECT 4"));
    caretAt("4");
    pressCtrlEnter();
    EXPECT_EQ(firstValue(), "4");
    options->setDelimitor(QStringLiteral("GO"));
    caretAt("4");
    pressCtrlEnter();
    ASSERT_EQ(window->statements().size(), 1);
    EXPECT_EQ(window->statements()[0].SQLText.toString(), "SELECT 3;\nSELECT 4");
}

TEST_F(RunStatementTest, ASelectionRunsAsRunDoes)
{
    connectSqlite();
    openWindow();
    setScript(QStringLiteral("SELECT 1\nGO\nSELECT 2\nGO\nSELECT 3\nGO\nSELECT 4"));
    const qsizetype from = editor().toPlainText().indexOf("SELECT 2");
    select(from, editor().toPlainText().indexOf("SELECT 4") - from);
    pressCtrlEnter();
    EXPECT_EQ(lastReport(), report(2, 2, 0));
    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02"}));
}

TEST_F(RunStatementTest, WithoutConnectionOrStatementItSaysWhatRunSays)
{
    openWindow(); // not connected
    setScript(QStringLiteral("SELECT 1"));
    prompts.calls.clear();
    pressCtrlEnter();
    auto boxes = prompts.callsOf("message");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Please open a database connection before trying to execute the script.");
    EXPECT_EQ(boxes[0].title, "No connection open");
    EXPECT_TRUE(window->statements().isEmpty() || window->statements()[0].Status != ssError);

    connectSqlite();
    setScript(QStringLiteral("/* only a comment */\n  \n"));
    placeCaret(3);
    prompts.calls.clear();
    pressCtrlEnter();
    boxes = prompts.callsOf("message");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "There is nothing to run.");
}

TEST_F(RunStatementTest, RunStatementIsOnTheToolbarAndInTheMenu)
{
    connectSqlite();
    openWindow();
    QAction *button = window->commands()->toolButton("RUNSTATEMENT");
    QAction *item = window->commands()->menuItem("mnuActionRunStatement");
    ASSERT_TRUE(button && item);
    EXPECT_FALSE(button->isEnabled()); // an empty editor, as Run
    setScript(QStringLiteral("SELECT 1\nGO\nSELECT 2"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(item->isEnabled());
    caretAt("1");
    button->trigger();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isRunning(); }, 60000));
    EXPECT_EQ(firstValue(), "1");
    caretAt("2");
    item->trigger();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isRunning(); }, 60000));
    EXPECT_EQ(firstValue(), "2");
}

TEST_F(RunStatementTest, F7GoesFromFailureToFailure)
{
    options->setMoveToSQLOnTabClick(true);
    connectSqlite();
    openWindow();
    prompts.actions = {eaIgnoreAll};
    setScript(QStringLiteral("SELECT 1\nGO\nSELEC /* typo */ 2\nGO\nSELECT 3\nGO\nSELEC 4\nGO\nSELECT 5"));
    QAction *next = window->commands()->menuItem("mnuActionNextFailure");
    QAction *previous = window->commands()->menuItem("mnuActionPreviousFailure");
    EXPECT_FALSE(next->isEnabled());
    runScript();
    ASSERT_EQ(lastReport(), report(5, 3, 2));
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(previous->isEnabled());

    // The failed statements' marks are red ones; the others are not.
    EXPECT_EQ(editor().failedMarkAt(lineOf("SELEC /*")), 1);
    EXPECT_EQ(editor().failedMarkAt(lineOf("SELEC 4")), 3);
    EXPECT_EQ(editor().failedMarkAt(lineOf("SELECT 3")), -1);
    EXPECT_EQ(editor().statementMarkAt(lineOf("SELECT 3")), 2);

    const struct
    {
        bool forward;
        const char *tab;
        const char *selected; // in the editor
        const char *status;
    } steps[] = {
        {true, "SQL 02", "SELEC /* typo */ 2\n", "Failure 1 of 2"},
        {true, "SQL 04", "SELEC 4\n", "Failure 2 of 2"},
        {true, "SQL 02", "SELEC /* typo */ 2\n", "Failure 1 of 2"}, // round the end
        {false, "SQL 04", "SELEC 4\n", "Failure 2 of 2"},            // and back
        {false, "SQL 02", "SELEC /* typo */ 2\n", "Failure 1 of 2"},
    };
    clickTab("SQL 01");
    for (const auto &s : steps) {
        SCOPED_TRACE(s.tab);
        QTest::keyClick(&editor(), Qt::Key_F7, s.forward ? Qt::NoModifier : Qt::ShiftModifier);
        EXPECT_EQ(selectedCaption(), s.tab);
        EXPECT_EQ(plain(editor().textCursor().selectedText()), s.selected);
        EXPECT_EQ(statusMessage(), s.status);
        EXPECT_EQ(panes().selectedPane(), opMessage);
        EXPECT_FALSE(statementPaneText().isEmpty());
    }

    // A parse leaves no failures to go to.
    window->mnuActionParse_Click();
    prompts.calls.clear();
    next->trigger();
    EXPECT_EQ(selectedCaption(), "SQL 01");
}

TEST_F(RunStatementTest, ClickingARedMarkShowsItsMessage)
{
    connectSqlite();
    openWindow();
    prompts.actions = {eaContinue};
    setScript(QStringLiteral("SELECT 1\nGO\nSELEC 2\nGO\nSELECT 3"));
    runScript();
    ASSERT_EQ(editor().failedMarkAt(2), 1);
    clickTab("SQL 03");
    window->mnuViewSQLPane_Click();
    const QRect r = editor().gutterLineRect(2);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(editor().gutter(), Qt::LeftButton, {}, editor().gutter()->mapFrom(&editor(), r.center()));
    EXPECT_EQ(selectedCaption(), "SQL 02");
    EXPECT_EQ(panes().selectedPane(), opMessage);
    EXPECT_TRUE(statementPaneText().contains("SELEC")) << statementPaneText().toStdString();

    // Ctrl+Enter on the failed statement: its mark is red again, the others'
    // marks are gone with the old list.
    placeCaret(editor().toPlainText().indexOf("SELEC 2"));
    prompts.actions = {eaContinue};
    pressCtrlEnter();
    EXPECT_EQ(editor().markedLines(), QList<int>({2}));
    EXPECT_EQ(editor().failedMarkAt(2), 0);
}
