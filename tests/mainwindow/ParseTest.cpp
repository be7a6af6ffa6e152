/*
 * Checks how parsing turns the editor's text, or the selected part of it, into statements and
 * tabs. A test puts a script in the editor, starts the parse, and then compares the tab captions,
 * keys, icons and tooltips with the window's statement list and the text in the panes. Long
 * scripts are shown in pages of 200 tabs, with extra tabs at the ends for moving between pages, so
 * a tab's place in the strip and its statement's index can differ. The later tests follow the
 * caret, which moves to a statement only on a user's click and only when the option is on.
 */
#include "WindowFixture.h"

#include "ui/Icons.h"

#include <QApplication>
#include <QTabBar>
#include <QTextDocument>
#include <QTest>
#include <QTableView>

using namespace cvls;
using namespace cvls::test;

namespace {

// Pads to two digits with zeros but never cuts: 7 gives SQL 07 and 201 gives SQL 201.
QString StatementCaptionFor(int number)
{
    return QStringLiteral("SQL %1").arg(number, 2, 10, QLatin1Char('0'));
}

// QIcon has no equality operator. Copies of one icon share a cache key, while two icons built
// separately differ even with the same picture, so this works only as long as TabImage hands out
// copies of one icon per name.
bool sameIcon(const QIcon &a, const QIcon &b)
{
    return a.cacheKey() == b.cacheKey();
}

// Both ends are included, so 401 to 450 gives fifty captions.
QStringList range(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out.append(StatementCaptionFor(i));
    return out;
}

} // namespace

TEST_F(WindowTest, ParseShowsOneTabPerStatement)
{
    frmMain &w = openWindow();
    // The separator is written in both cases, the second statement spans two lines, and the last
    // has leading blanks and no separator after it.
    setScript("SELECT 1\nGO\nSELECT 2\nFROM t\ngo\n  SELECT 3");
    placeCaret(4);
    const QString status = statusText();
    const QString caption = w.windowTitle();

    w.mnuActionParse_Click();

    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02", "SQL 03"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(sameIcon(tabs().icon(i), TabImage("CHECK"))) << i;
        // Keys count from zero while captions count from one, so SQL 01 has the key _0.
        EXPECT_EQ(tabs().key(i), QStringLiteral("_%1").arg(i));
        EXPECT_EQ(w.statements()[i].Message, "Successfully parsed");
    }
    // The line break before the separator belongs to the statement; the separator line does not.
    EXPECT_EQ(tabs().toolTip(1), "SELECT 2\nFROM t\n");
    EXPECT_EQ(selectedCaption(), "SQL 01");
    EXPECT_EQ(statementPaneText(), "SELECT 1\n");
    EXPECT_TRUE(panes().radSQL->isChecked());
    EXPECT_FALSE(panes().radGrid->isEnabled());
    EXPECT_FALSE(w.outputHidden());
    EXPECT_FALSE(tabs().isHidden());

    // Nothing else changes.
    EXPECT_EQ(statusText(), status);
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), 4);
    EXPECT_EQ(w.windowTitle(), caption); // parsing marks nothing modified
    EXPECT_TRUE(prompts.calls.isEmpty());

    clickTab("SQL 03");
    // The blanks in front of the last statement are not part of its text.
    EXPECT_EQ(statementPaneText(), "SELECT 3");
    // Changes the pane for SQL 03 only. SQL 02 still opens on its text afterwards, because the
    // choice is kept per statement.
    panes().radMsg->click();
    EXPECT_EQ(statementPaneText(), "Successfully parsed");
    clickTab("SQL 02");
    EXPECT_EQ(statementPaneText(), "SELECT 2\nFROM t\n");
    clickTab("SQL 03");
    EXPECT_EQ(statementPaneText(), "Successfully parsed"); // its pane is remembered
}

TEST_F(WindowTest, ParseOfTextWithoutStatements)
{
    const char *texts[] = {"", "   \n\t\n", "/* only a comment */"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        frmMain &w = openWindow();
        // A real statement is parsed first, so that the panes hold a text that the empty parse
        // could wrongly clear.
        setScript("SELECT 9");
        w.mnuActionParse_Click();
        setScript(QString::fromLatin1(text));
        w.Toolbar1_ButtonClick("PARSE"); // the menu item is disabled for an empty editor
        // A parse without statements still leaves one tab and one list entry, marked empty, so
        // code that reads the first statement finds one.
        EXPECT_EQ(captions(), QStringList({"SQL 01"}));
        EXPECT_TRUE(tabs().icon(0).isNull());
        EXPECT_TRUE(tabs().toolTip(0).isEmpty());
        ASSERT_EQ(w.statements().size(), 1);
        EXPECT_EQ(w.statements()[0].Status, ssEmpty);
        // The panes keep what they showed.
        EXPECT_EQ(statementPaneText(), "SELECT 9");
    }
}

TEST_F(WindowTest, ParseOfASelection)
{
    frmMain &w = openWindow();
    const QString script = "SELECT 1\nGO\nSELECT 2\nGO\nSELECT 3\n";
    setScript(script);
    select(script.indexOf("SELECT 2"), 8);
    w.mnuActionParse_Click();
    EXPECT_EQ(captions(), QStringList({"SQL 01"}));
    EXPECT_EQ(statementPaneText(), "SELECT 2");
    // Positions count from the start of the parsed text. The selection begins at 12 in the script,
    // yet its first statement starts at 0.
    EXPECT_EQ(w.statements()[0].StartPos, 0);
    // The selection stays.
    EXPECT_EQ(w.rtbSQLScript()->textCursor().selectedText(), "SELECT 2");

    // A selection of blanks parses like an empty editor.
    setScript("SELECT 1\n     \nGO");
    // Position 9 is just past the first line break, and the five characters taken are the blanks
    // of the second line.
    select(9, 5);
    w.mnuActionParse_Click();
    EXPECT_EQ(w.statements().size(), 1);
    EXPECT_EQ(w.statements()[0].Status, ssEmpty);
}

TEST_F(WindowTest, FourHundredFiftyStatementsInPages)
{
    frmMain &w = openWindow();
    setScript(numberedScript(450));
    w.mnuActionParse_Click();

    // Of 450 statements the pages hold 200, 200 and 50. The first page has 201 tabs, the last of
    // them being the one that turns the page.
    QStringList page1 = range(1, 200);
    page1.append("Next 200 ...");
    EXPECT_EQ(captions(), page1);
    EXPECT_EQ(tabs().key(200), "NEXT");
    EXPECT_TRUE(tabs().icon(200).isNull());
    EXPECT_TRUE(tabs().toolTip(200).isEmpty());

    clickTab("Next 200 ...");
    QStringList page2 = range(201, 400);
    page2.prepend("Last 200 ...");
    page2.append("Next 200 ...");
    EXPECT_EQ(captions(), page2);
    EXPECT_EQ(tabs().key(0), "PREV");
    EXPECT_EQ(selectedCaption(), "SQL 201");
    EXPECT_EQ(statementPaneText(), "SELECT 201\n");
    // The page start is a zero-based index into the statements, so 200 belongs to SQL 201.
    EXPECT_EQ(w.pageStart(), 200);

    clickTab("Next 200 ...");
    QStringList page3 = range(401, 450);
    page3.prepend("Last 200 ...");
    EXPECT_EQ(captions(), page3);
    EXPECT_EQ(selectedCaption(), "SQL 401");

    clickTab("Last 200 ...");
    EXPECT_EQ(captions(), page2);
    // Going back selects the last statement of the earlier page, the neighbour of the page just
    // left; going forward selects the first.
    EXPECT_EQ(selectedCaption(), "SQL 400");
    EXPECT_EQ(statementPaneText(), "SELECT 400\n");

    clickTab("Last 200 ...");
    EXPECT_EQ(captions(), page1);
    EXPECT_EQ(selectedCaption(), "SQL 200");

    // The pane buttons follow the selected tab on any page.
    clickTab("Next 200 ...");
    clickTab("SQL 205");
    EXPECT_EQ(statementPaneText(), "SELECT 205\n");
    panes().radMsg->click();
    // SQL 205 is the sixth tab on this page, after the paging tab and 201 to 204, but has index
    // 204 in the list. The pane choice must be stored by statement, not by tab place.
    EXPECT_EQ(w.statements()[204].Pane, opMessage);
    panes().radSQL->click();
    EXPECT_EQ(statementPaneText(), "SELECT 205\n");

    // A new parse starts again from the first page.
    w.mnuActionParse_Click();
    EXPECT_EQ(w.pageStart(), 0);
    EXPECT_EQ(captions(), page1);
}

TEST_F(WindowTest, PageBoundaries)
{
    frmMain &w = openWindow();
    // Exactly one full page needs no paging tab.
    setScript(numberedScript(200));
    w.mnuActionParse_Click();
    EXPECT_EQ(captions(), range(1, 200));

    setScript(numberedScript(201));
    w.mnuActionParse_Click();
    // One statement more gives 200 statement tabs and the paging tab, which happens to make 201 as
    // well.
    EXPECT_EQ(tabs().count(), 201);
    clickTab("Next 200 ...");
    EXPECT_EQ(captions(), QStringList({"Last 200 ...", "SQL 201"}));
    EXPECT_EQ(selectedCaption(), "SQL 201");
    clickTab("Last 200 ...");
    EXPECT_EQ(selectedCaption(), "SQL 200");
}

TEST_F(WindowTest, TabClickMovesTheCaretToTheStatement)
{
    options->setMoveToSQLOnTabClick(true);
    frmMain &w = openWindow();
    // Comments before a statement are skipped when the caret is placed, while the comment inside
    // the third one is part of it.
    const QString script = "/* first */ SELECT 1\nGO\n/* a longer\n   comment */\nSELECT 2\nGO\n"
                           "SELECT /* inner */ 3\n";
    setScript(script);
    w.mnuActionParse_Click();
    clickTab("SQL 02");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), script.indexOf("SELECT 2"));
    // Without an active window Qt may report no focus widget at all, and that is accepted too.
    EXPECT_TRUE(w.rtbSQLScript()->hasFocus() || !QApplication::focusWidget());
    clickTab("SQL 03");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), script.indexOf("SELECT /*"));
    clickTab("SQL 01");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), script.indexOf("SELECT 1"));

    // A parsed selection: positions count from where the selection began.
    const qsizetype from = script.indexOf("GO\n/* a longer") + 3;
    select(from, script.size() - from);
    w.mnuActionParse_Click();
    ASSERT_EQ(captions(), QStringList({"SQL 01", "SQL 02"}));
    placeCaret(0); // no selection, so the caret may move
    clickTab("SQL 02");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), script.indexOf("SELECT /*"));
    clickTab("SQL 01");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), script.indexOf("SELECT 2"));

    // With text selected the selection is left alone.
    select(2, 3);
    clickTab("SQL 02");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().selectionStart(), 2);
    EXPECT_EQ(w.rtbSQLScript()->textCursor().selectionEnd(), 5);
}

TEST_F(WindowTest, TabClickLeavesTheCaretWithoutTheOption)
{
    frmMain &w = openWindow();
    setScript("SELECT 1\nGO\nSELECT 2\n");
    w.mnuActionParse_Click();
    placeCaret(3);
    clickTab("SQL 02");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), 3);
    EXPECT_EQ(statementPaneText(), "SELECT 2\n");
}

TEST_F(WindowTest, LongStatementTooltipsAreCut)
{
    frmMain &w = openWindow();
    setScript("SELECT '" + QString(50000, QLatin1Char('x')) + "'\nGO\nSELECT '<b>bold</b>'");
    w.mnuActionParse_Click();
    EXPECT_LT(tabs().toolTip(0).size(), 2100);
    EXPECT_EQ(tabs().toolTip(1), "SELECT '<b>bold</b>'");

    // Shown exactly as typed: markup, blanks and line breaks kept.
    const QString typed = "SELECT '<b>' & x\n  FROM   t\n\tWHERE a < 1";
    QTextDocument shown;
    shown.setHtml(PlainTipMarkup(typed));
    EXPECT_EQ(shown.toPlainText(), typed);
}

TEST_F(WindowTest, TabSelectionsMadeByTheProgramDoNotMoveTheCaret)
{
    options->setMoveToSQLOnTabClick(true);
    frmMain &w = openWindow();
    const QString script = numberedScript(450);
    setScript(script);
    placeCaret(5);
    w.mnuActionParse_Click(); // selects "SQL 01" itself: no click
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), 5);

    // Paging is the user's click: the caret goes to the page's selected statement.
    clickTab("Next 200 ...");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), script.indexOf("SELECT 201\n"));
    // Moved away again, so that the next paging click has to move the caret itself.
    placeCaret(5);
    clickTab("Last 200 ...");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), script.indexOf("SELECT 200\n"));
}

TEST_F(WindowTest, ClickingTheSelectedTabAgainMovesTheCaretBack)
{
    options->setMoveToSQLOnTabClick(true);
    frmMain &w = openWindow();
    const QString script = "SELECT 1\nGO\nSELECT 2\n";
    setScript(script);
    w.mnuActionParse_Click();
    QTabBar *bar = tabs().tabBar();
    // A mouse event is sent to the tab bar because a second click on the selected tab changes no
    // selection. The window has to react to the click itself, not to a change of tab.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    ASSERT_EQ(selectedCaption(), "SQL 02");
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), script.indexOf("SELECT 2"));

    placeCaret(0);
    // A right click on the same tab must leave the caret at 0.
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(w.rtbSQLScript()->textCursor().position(), script.indexOf("SELECT 2"));
}
