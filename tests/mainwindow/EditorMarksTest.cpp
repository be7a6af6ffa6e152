/*
 * Drives the marks a parse puts in the editor's gutter and the syntax highlighting of the same
 * editor. The tests set a script, parse it through the menu handler and compare the marked lines,
 * then click in the gutter and check which tab, page and caret position follow. Lines and the
 * statement index behind a mark count from 0, while tab captions start at "SQL 01".
 */
#include "WindowFixture.h"

#include "ui/ScriptEditor.h"
#include "ui/SqlHighlighter.h"

#include <QTextBlock>
#include <QTextLayout>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace cvls;
using namespace cvls::test;

namespace {

class EditorInWindow : public WindowTest
{
protected:
    ScriptEditor &editor() { return *window->rtbSQLScript(); }
    // The rectangle is in the editor's coordinates but the click goes to the gutter, hence the
    // mapping. A line out of view has no rectangle, so a long script needs scrollTo() first. A
    // failed ASSERT leaves only this helper; the test goes on.
    void clickMark(int line)
    {
        const QRect r = editor().gutterLineRect(line);
        ASSERT_FALSE(r.isEmpty()) << "line " << line << " not shown";
        QTest::mouseClick(editor().gutter(), Qt::LeftButton, {},
                          editor().gutter()->mapFrom(&editor(), r.center()));
    }
    void scrollTo(int line)
    {
        QTextCursor c(editor().document()->findBlockByNumber(line));
        editor().setTextCursor(c);
        editor().centerCursor();
    }
};

} // namespace

TEST_F(EditorInWindow, ParseMarksEachStatementsFirstLine)
{
    openWindow();
    setScript(QStringLiteral("/* intro\n   GO */\nSELECT 1\nGO\n\n  SELECT 2\nGO\n"
                             "SELECT 3 GO SELECT 4"));
    window->mnuActionParse_Click();
    ASSERT_EQ(window->statements().size(), 4);
    EXPECT_EQ(editor().markedLines(), QList<int>({2, 5, 7}));
    EXPECT_EQ(editor().statementMarkAt(5), 1);
    EXPECT_EQ(editor().statementMarkAt(7), 2);

    // A parsed selection: its statements are found where they stand.
    select(editor().document()->findBlockByNumber(5).position(), 22);
    // The 22 selected characters are the SELECT 2 line with its indent and newline (11), GO and
    // newline (3) and "SELECT 3" (8). Marks still count lines from the start of the document.
    window->mnuActionParse_Click();
    ASSERT_EQ(window->statements().size(), 2); // "SELECT 2", "SELECT 3"
    EXPECT_EQ(editor().markedLines(), QList<int>({5, 7}));

    // Nothing to run: no marks.
    setScript(QStringLiteral("/* nothing */\n"));
    window->mnuActionParse_Click();
    EXPECT_TRUE(editor().markedLines().isEmpty());
}

TEST_F(EditorInWindow, ClickingAMarkSelectsItsStatementsTab)
{
    options->setMoveToSQLOnTabClick(true);
    openWindow();
    setScript(QStringLiteral("SELECT 1\nGO\nSELECT 2\nGO\nSELECT 3"));
    window->mnuActionParse_Click();
    ASSERT_EQ(selectedCaption(), "SQL 01");
    placeCaret(0);
    clickMark(4);
    EXPECT_EQ(selectedCaption(), "SQL 03");
    EXPECT_EQ(statementPaneText(), "SELECT 3");
    // Two statements of 9 characters and two GO lines of 3, newlines included, come before SELECT
    // 3.
    EXPECT_EQ(editor().textCursor().position(), 24); // the caret follows, as on a tab click

    // With the output hidden, the click shows it again.
    window->mnuViewHideOutput_Click();
    ASSERT_TRUE(window->outputHidden());
    clickMark(2);
    EXPECT_FALSE(window->outputHidden());
    EXPECT_EQ(selectedCaption(), "SQL 02");
}

TEST_F(EditorInWindow, ClickingAMarkTurnsToItsPage)
{
    openWindow();
    setScript(numberedScript(450));
    window->mnuActionParse_Click();
    EXPECT_EQ(editor().markedLines().size(), 450);
    scrollTo(2 * 419);
    clickMark(2 * 419); // statement index 419, "SQL 420"
    EXPECT_EQ(window->pageStart(), 400);
    EXPECT_EQ(selectedCaption(), "SQL 420");
    EXPECT_EQ(statementPaneText(), "SELECT 420\n");
    scrollTo(4);
    clickMark(4);
    EXPECT_EQ(window->pageStart(), 0);
    EXPECT_EQ(selectedCaption(), "SQL 03");
}

TEST_F(EditorInWindow, HighlightingOptionAndAnUnmodifiedScript)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.sql");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/* a comment */\nSELECT 1\nGO\n");
    }
    openWindow(path);
    // Lets queued work run first, so that a late change signal from highlighting would show up in
    // isModified().
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor().highlighting());
    EXPECT_FALSE(editor().document()->firstBlock().layout()->formats().isEmpty());
    EXPECT_FALSE(window->isModified());

    options->setSyntaxHighlighting(false);
    options->setDelimitor(QStringLiteral(";"));
    window->applyEditorOptions();
    EXPECT_FALSE(editor().highlighting());
    EXPECT_TRUE(editor().document()->firstBlock().layout()->formats().isEmpty());
    EXPECT_EQ(editor().highlighter()->delimiter(), ";");
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isModified());

    // A window opened with the option off starts without highlighting.
    window.reset();
    openWindow(path);
    EXPECT_FALSE(editor().highlighting());
    EXPECT_TRUE(editor().document()->firstBlock().layout()->formats().isEmpty());
}
