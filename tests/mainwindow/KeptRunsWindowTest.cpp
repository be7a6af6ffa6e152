// The results of the last runs in the window: off by default (nothing
// changes), on: a choice above the tabs, older runs shown read-only, the
// current one back as it was, and the limits.
#include "WindowFixture.h"

#include "execution/KeptRuns.h"
#include "panes/ResultGridModel.h"
#include "ui/ScriptEditor.h"

#include <QComboBox>
#include <QTabBar>

using namespace cvls;
using namespace cvls::test;

namespace {

class KeptRunsWindow : public WindowTest
{
protected:
    QComboBox *choice() { return window->run().cboRuns(); }
    QStringList choices()
    {
        QStringList out;
        for (int i = 0; i < choice()->count(); ++i)
            out << choice()->itemText(i);
        return out;
    }
    void runText(const QString &text)
    {
        setScript(text);
        runScript();
    }
    QString gridValue(int row, int col)
    {
        return panes().gridModel->data(panes().gridModel->index(row, col)).toString();
    }
};

} // namespace

TEST_F(KeptRunsWindow, OffByDefaultTheOutputAreaIsAsBefore)
{
    openWindow();
    connectSqlite();
    runText(QStringLiteral("SELECT 1\nGO\nSELECT 2"));
    const int rowHeight = tabs().tabRowHeight();
    runText(QStringLiteral("SELECT 3"));
    EXPECT_EQ(choice(), nullptr);
    EXPECT_EQ(window->run().keptRuns(), nullptr);
    EXPECT_EQ(tabs().tabRowHeight(), rowHeight);
    EXPECT_EQ(captions(), QStringList({"SQL 01"}));
}

TEST_F(KeptRunsWindow, OlderRunShowsReadOnlyAndTheCurrentComesBack)
{
    options->setKeepLastRuns(true);
    options->setMoveToSQLOnTabClick(true);
    openWindow();
    connectSqlite();
    ASSERT_NE(choice(), nullptr);
    EXPECT_FALSE(choice()->isVisible()); // nothing kept yet
    runText(QStringLiteral("SELECT 10 AS a\nGO\nSELECT 20 AS b"));
    runText(QStringLiteral("\n\nSELECT 30 AS c"));
    ASSERT_TRUE(choice()->isVisible());
    const QStringList items = choices();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].startsWith("Run at ")) << items[0].toStdString();
    EXPECT_TRUE(items[0].endsWith(" - Untitled - 1 statement")) << items[0].toStdString();
    EXPECT_TRUE(items[1].endsWith(" - Untitled - 2 statements")) << items[1].toStdString();
    // The choice sits over the tab row, the panes under both.
    EXPECT_LE(choice()->geometry().bottom(), tabs().tabBar()->geometry().top());
    EXPECT_GE(panes().geometry().top(), tabs().geometry().top() + tabs().tabRowHeight());
    EXPECT_EQ(window->rtbSQLScript()->markedLines(), QList<int>({2}));

    // The older run: its tabs, text and rows; no marks in today's text, and
    // its tabs leave the caret where it is.
    placeCaret(0);
    choice()->setCurrentIndex(1);
    EXPECT_EQ(window->run().shownRun(), 1);
    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02"}));
    EXPECT_TRUE(window->rtbSQLScript()->markedLines().isEmpty());
    clickTab(QStringLiteral("SQL 02"));
    window->mnuViewSQLPane_Click();
    EXPECT_EQ(statementPaneText(), "SELECT 20 AS b");
    EXPECT_TRUE(panes().rtbStatement->isReadOnly());
    window->mnuViewGridPane_Click();
    EXPECT_EQ(panes().gridModel->headerData(0, Qt::Horizontal).toString(), "b");
    EXPECT_EQ(gridValue(0, 0), "20");
    EXPECT_EQ(window->rtbSQLScript()->textCursor().position(), 0);

    // Back to the current run: as it was, marks included.
    choice()->setCurrentIndex(0);
    EXPECT_EQ(window->run().shownRun(), 0);
    EXPECT_EQ(captions(), QStringList({"SQL 01"}));
    EXPECT_EQ(window->rtbSQLScript()->markedLines(), QList<int>({2}));
    window->mnuViewGridPane_Click();
    EXPECT_EQ(gridValue(0, 0), "30");

    // Parse from an older run works on a new entry, the runs stay.
    choice()->setCurrentIndex(1);
    setScript(QStringLiteral("SELECT 40\nGO\nSELECT 50\nGO\nSELECT 60"));
    window->mnuActionParse_Click();
    EXPECT_EQ(window->run().shownRun(), 0);
    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02", "SQL 03"}));
    ASSERT_EQ(choices().size(), 3);
    EXPECT_TRUE(choices()[0].startsWith("Parse at ")) << choices()[0].toStdString();

    // Turned off: the runs go, the choice with them, the current stays.
    choice()->setCurrentIndex(2);
    options->setKeepLastRuns(false);
    window->run().applyKeptRunsOption();
    EXPECT_FALSE(choice()->isVisible());
    EXPECT_EQ(window->run().keptRuns(), nullptr);
    EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02", "SQL 03"}));
}

TEST_F(KeptRunsWindow, FiveRunsAtMostThenRowBytes)
{
    options->setKeepLastRuns(true);
    openWindow();
    connectSqlite();
    for (int i = 1; i <= 6; ++i)
        runText(QStringLiteral("SELECT %1").arg(i));
    EXPECT_EQ(choices().size(), 5);
    choice()->setCurrentIndex(4); // the oldest kept is the second run
    window->mnuViewGridPane_Click();
    EXPECT_EQ(gridValue(0, 0), "2");
    choice()->setCurrentIndex(0);

    // A limit of rows smaller than two runs keeps one run before the current.
    const QString rows = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "SELECT i, 'some text to hold' FROM n");
    runText(rows);
    const qsizetype oneRun = window->run().keptRuns()->at(0).bytes;
    ASSERT_GT(oneRun, 0);
    window->run().setKeptRunLimits(5, oneRun * 2 + oneRun / 2);
    for (int i = 0; i < 4; ++i)
        runText(rows);
    EXPECT_EQ(choices().size(), 2);
    EXPECT_LE(window->run().keptRuns()->bytes(), oneRun * 2 + oneRun / 2);
}
