/*
 * Drives the error dialog through its public widgets and checks how an action code travels between
 * setUserAction, the four radio buttons and UserAction. setUserAction stores a code and checks the
 * matching button if that button is enabled; a click on a radio button changes only the screen
 * until Close turns the checked button back into a code. Tests that set an action call
 * setSupportsTransactions first, because rollback can be selected only while its button is
 * enabled. The rest covers captions, the keyboard path and how a failed statement is shown.
 */
#include "execution/ErrorAction.h"
#include "dialogs/dlgSQLError.h"
#include "support/GtestTry.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <gtest/gtest.h>

using namespace cvls;

namespace {

// The order fixes the numbers the tests compare with: 0 rollback, 1 abort, 2 continue, 3 ignore
// all.
QList<QRadioButton *> buttonsOf(const dlgSQLError &d)
{
    return {d.radRollback, d.radAbort, d.radContinue, d.radIgnore};
}

// Gives the position in buttonsOf of the first checked button, or -1 when none is checked.
int selectedButton(const dlgSQLError &d)
{
    const auto buttons = buttonsOf(d);
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return i;
    return -1;
}

} // namespace

TEST(dlgSQLError, CaptionsAndButtons)
{
    dlgSQLError d;
    EXPECT_EQ(d.windowTitle(), "SQL Error");
    EXPECT_EQ(d.fraAction->title(), "Action");
    // In a Qt caption "&&" shows one ampersand and a single "&" marks the access key, so this
    // reads "Abort & Rollback" and answers to Alt+R.
    EXPECT_EQ(d.radRollback->text(), "Abort && &Rollback");
    EXPECT_EQ(d.radAbort->text(), "&Abort");
    EXPECT_EQ(d.radContinue->text(), "Ignore && &Continue");
    EXPECT_EQ(d.radIgnore->text(), "&Ignore All");
    // L, since C belongs to Ignore & Continue.
    EXPECT_EQ(d.cmdClose->text(), "C&lose");
    EXPECT_TRUE(d.cmdClose->isDefault());
    // No cancel button: the dialog has one push button.
    EXPECT_EQ(d.findChildren<QPushButton *>().size(), 1);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(dlgSQLError, UserActionSelectsItsButton)
{
    const struct
    {
        bool transactions;
        int32_t action;
        int selected;
    } cases[] = {
        {false, eaRollback, -1}, // rollback disabled: nothing selected
        {true, eaRollback, 0},
        {false, eaAbort, 1},
        {false, eaContinue, 2},
        {false, eaIgnoreAll, 3},
        {false, 7, -1},
        {false, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.transactions << " " << c.action);
        dlgSQLError d;
        d.setSupportsTransactions(c.transactions);
        EXPECT_EQ(d.radRollback->isEnabled(), c.transactions);
        // On a fresh dialog -1 could also mean that nothing was ever checked; starting from
        // Continue proves that a code without a usable button clears the old choice.
        d.setUserAction(eaContinue); // something selected before
        d.setUserAction(c.action);
        // The code survives even when no button can show it: in the first case UserAction still
        // gives eaRollback while no button is checked.
        EXPECT_EQ(d.UserAction(), c.action);
        EXPECT_EQ(selectedButton(d), c.selected);
    }
}

TEST(dlgSQLError, CloseTakesTheSelectedButton)
{
    dlgSQLError d;
    d.setSupportsTransactions(false);
    d.setUserAction(eaAbort);
    d.radContinue->click();
    EXPECT_EQ(d.UserAction(), eaAbort); // only Close takes the choice
    d.cmdClose->click();
    EXPECT_EQ(d.UserAction(), eaContinue);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Kept for the next failure of the run.
    EXPECT_EQ(selectedButton(d), 2);
    // A second round on the same object, as the dialog has to work again after it was accepted
    // once.
    d.radIgnore->click();
    d.cmdClose->click();
    EXPECT_EQ(d.UserAction(), eaIgnoreAll);
}

TEST(dlgSQLError, CloseWithoutSelectionKeepsTheCode)
{
    dlgSQLError d;
    d.setSupportsTransactions(false);
    // No button stands for 7, so Close finds nothing checked and has no choice to take over.
    d.setUserAction(7);
    d.cmdClose->click();
    EXPECT_EQ(d.UserAction(), 7);
}

TEST(dlgSQLError, ClosingByTheFrameKeepsTheCode)
{
    dlgSQLError d;
    d.setSupportsTransactions(false);
    d.setUserAction(eaAbort);
    // QDialog turns close() into a rejection only while it is visible, so it is shown first.
    d.show();
    d.radIgnore->click();
    d.close();
    EXPECT_EQ(d.UserAction(), eaAbort);
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST(dlgSQLError, AltCChoosesContinueAndEnterTakesIt)
{
    dlgSQLError d;
    d.setSupportsTransactions(false);
    d.setUserAction(eaAbort);
    d.setError(1, 3, QStringLiteral("no such table: t"));
    d.show();
    d.activateWindow();
    // Access keys work only in the active window, so the key press has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier);
    // The access key clicks a moment later, as if pressed and let go.
    QTRY_VERIFY(d.radContinue->isChecked());
    EXPECT_TRUE(d.radContinue->hasFocus());
    // The focused radio button has no use for Return, so the key goes on to the dialog, which
    // clicks its default button, Close.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(d.UserAction(), eaContinue);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(dlgSQLError, ShowsTheFailedStatementAndTheMessage)
{
    dlgSQLError d;
    // isHidden() is true only for a child hidden on purpose; isVisible() would be false for every
    // child as long as the dialog is not shown.
    EXPECT_TRUE(d.lblStatement->isHidden());
    EXPECT_TRUE(d.txtMessage->isHidden());

    // The index counts from 0 and the caption from 1, with at least two digits: index 6 of 8 gives
    // "07 of 08", index 99 of 120 gives "100 of 120".
    const struct
    {
        qsizetype index, count;
        const char *caption;
    } cases[] = {{6, 8, "SQL 07 of 08"}, {0, 1, "SQL 01 of 01"}, {99, 120, "SQL 100 of 120"}};
    for (const auto &c : cases)
        EXPECT_EQ(dlgSQLError::StatementCaption(c.index, c.count), c.caption);

    QString longMessage;
    for (int i = 0; i < 60; ++i)
        longMessage += QStringLiteral("line %1 of what the driver said\n").arg(i);
    d.setError(6, 8, longMessage);
    // Showing the dialog applies its layout; the scroll range, height and positions checked below
    // mean little before that.
    d.show();
    EXPECT_EQ(d.lblStatement->text(), "SQL 07 of 08");
    EXPECT_EQ(d.txtMessage->toPlainText(), longMessage);
    EXPECT_TRUE(d.txtMessage->isReadOnly());
    EXPECT_TRUE(d.txtMessage->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Long: it scrolls inside its box instead of growing the dialog.
    EXPECT_GT(d.txtMessage->verticalScrollBar()->maximum(), 0);
    EXPECT_LT(d.height(), 600);
    // The message is above the choices.
    EXPECT_LT(d.txtMessage->geometry().bottom(), d.fraAction->geometry().top());
}
