// Reaching the statement tabs and the panes from the keyboard: Ctrl+Tab walks
// the tabs, F6 walks the focus between editor, tab row and the pane that
// shows, and Tab stays a character of the script.
#include "WindowFixture.h"

#include "panes/ResultGridView.h"

#include <QTabBar>

using namespace cvls;
using namespace cvls::test;

class KeyboardTest : public WindowTest
{
protected:
    // A window with three parsed statements and the editor focused.
    frmMain &parsedWindow()
    {
        frmMain &w = openWindow();
        setScript(numberedScript(3));
        w.mnuActionParse_Click();
        EXPECT_EQ(captions(), QStringList({"SQL 01", "SQL 02", "SQL 03"}));
        w.rtbSQLScript()->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.rtbSQLScript()->hasFocus(); }));
        return w;
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window.get(), key, modifiers);
    }
};

TEST_F(KeyboardTest, CtrlTabWalksTheStatementTabsRoundTheRow)
{
    frmMain &w = parsedWindow();
    const QString text = w.rtbSQLScript()->toPlainText();
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *selected;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, "SQL 02"},
        {Qt::Key_Tab, Qt::ControlModifier, "SQL 03"},
        {Qt::Key_Tab, Qt::ControlModifier, "SQL 01"}, // round to the first
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "SQL 03"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "SQL 02"},
    };
    clickTab("SQL 01");
    w.rtbSQLScript()->setFocus();
    for (const auto &step : steps) {
        press(step.key, step.modifiers);
        EXPECT_EQ(selectedCaption(), step.selected);
        // The selected statement shows, as after a click.
        EXPECT_EQ(statementPaneText().trimmed(),
                  QStringLiteral("SELECT %1").arg(QString(step.selected).right(1)));
    }
    EXPECT_EQ(w.rtbSQLScript()->toPlainText(), text); // no tab typed
}

TEST_F(KeyboardTest, TabStillInsertsATabInTheEditor)
{
    frmMain &w = parsedWindow();
    placeCaret(0);
    press(Qt::Key_Tab);
    EXPECT_TRUE(w.rtbSQLScript()->hasFocus());
    EXPECT_TRUE(w.rtbSQLScript()->toPlainText().startsWith("\tSELECT 1"));
}

TEST_F(KeyboardTest, F6WalksTheFocusBetweenEditorTabsAndThePane)
{
    connectSqlite();
    frmMain &w = parsedWindow();
    runScript();
    clickTab("SQL 02");
    w.mnuViewGridPane_Click();
    w.rtbSQLScript()->setFocus();
    QTabBar *row = tabs().tabBar();
    QWidget *grid = panes().lvwData;
    ASSERT_TRUE(grid->isVisible());

    const struct
    {
        Qt::KeyboardModifiers modifiers;
        QWidget *focused;
    } steps[] = {
        {Qt::NoModifier, row},
        {Qt::NoModifier, grid},
        {Qt::NoModifier, w.rtbSQLScript()},
        {Qt::ShiftModifier, grid},
        {Qt::ShiftModifier, row},
        {Qt::ShiftModifier, w.rtbSQLScript()},
    };
    for (const auto &step : steps) {
        press(Qt::Key_F6, step.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return step.focused->hasFocus(); }))
            << step.focused->metaObject()->className();
    }

    // With the focus on the tab row the arrow keys choose the statement.
    press(Qt::Key_F6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->hasFocus(); }));
    press(Qt::Key_Right);
    EXPECT_EQ(selectedCaption(), "SQL 03");

    // Hidden output leaves the editor alone in the walk.
    w.mnuViewHideOutput_Click();
    ASSERT_TRUE(w.outputHidden());
    w.rtbSQLScript()->setFocus();
    press(Qt::Key_F6);
    EXPECT_TRUE(w.rtbSQLScript()->hasFocus());
}
