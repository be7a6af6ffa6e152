// The window records its runs in the run history; Tools > History lists
// them, narrows the list and puts a statement back into the script.
#include "WindowFixture.h"

#include "history/RunHistory.h"
#include "panes/HistoryPanel.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace cvls::test {
namespace {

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
        window.reset();
        qputenv("XDG_DATA_HOME", mOldData);
    }

    HistoryPanel &panel() { return *window->historyPanel(); }
    QStringList listed()
    {
        QStringList texts;
        for (int i = 0; i < panel().list()->topLevelItemCount(); ++i)
            texts.append(panel().list()->topLevelItem(i)->text(2));
        return texts;
    }
    size_t recorded() { return RunHistory(RunHistory::DefaultPath()).search({}).size(); }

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
    runScript();
    EXPECT_EQ(listed().first(), "select 42");

    // Enter and double click put the statement in at the caret.
    setScript("-- here\n");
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

TEST_F(HistoryTest, NothingIsRecordedWhenTheOptionIsOff)
{
    openWindow();
    connectSqlite();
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
    QDir().mkpath(QFileInfo(RunHistory::DefaultPath()).absolutePath());
    {
        QFile f(RunHistory::DefaultPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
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
