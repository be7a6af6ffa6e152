// The statement side of the main window: parse, run, tabs and panes.
#include "mainwindow/frmMain.h"

#include "mainwindow/ScriptRun.h"

#include "execution/Connection.h"
#include "ui/Icons.h"
#include "ui/Prompts.h"
#include "ui/WaitCursor.h"
#include "panes/StatementTabPaging.h"
#include "panes/OutputPanes.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <algorithm>

namespace cvls {

namespace {

// The selection as plain text, with the same characters toPlainText() gives.
QString plainSelection(const QTextCursor &cursor)
{
    // selectedText() separates lines with U+2029 or U+2028 instead of a newline. Each character is
    // replaced by exactly one other, so an offset in this text plus the selection's start is still
    // a position in the document.
    QString text = cursor.selectedText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

void frmMain::mnuActionParse_Click()
{
    // A parse replaces mStatements, which a run in progress updates by index.
    if (refusedDuringRun())
        return;
    WaitCursor wait;
    ParseScript(true);
}

// Splits the selection, or the whole script if nothing is selected, into mStatements and returns
// how many statements were found. RunScript takes 0 as nothing to run.
qsizetype frmMain::ParseScript(bool showTabs)
{
    const QTextCursor cursor = rtbSQLScript->textCursor();
    QString text;
    if (cursor.hasSelection()) {
        text = plainSelection(cursor);
        // Statement positions count from the start of the parsed text. With a selection starting
        // at 120, a statement at 30 stands at 150 in the document.
        mParsedOffset = cursor.selectionStart();
    } else {
        text = rtbSQLScript->toPlainText();
        mParsedOffset = 0;
    }
    const qsizetype found =
        SplitScript(mStatements, text, mOptions.Delimitor(), mOptions.DelimitorPostfix());
    // The new positions belong to the text as it is now, so edits are counted afresh from here.
    mEditsSinceParse.clear();
    // Must follow the split: the marks are worked out from mStatements and mParsedOffset.
    showStatementMarks();
    mPageStart = 0;
    if (showTabs)
        BuildStatementTabs(0);
    return found;
}

void frmMain::mnuActionRun_Click()
{
    if (refusedDuringRun())
        return;
    // After a lost connection Run offers to connect again, then goes on.
    if (mConnection.State() != Connection::adStateOpen && mConnectionLost)
        mnuFileConnect_Click();
    if (mConnection.State() != Connection::adStateOpen) {
        // The user has just been offered the connect dialog and did not connect, so a second
        // message is spared.
        if (mConnectionLost)
            return;
        mPrompts.message(this,
                         QStringLiteral("Please open a database connection before trying to "
                                        "execute the script."),
                         QStringLiteral("No connection open"), PromptButtons::Ok,
                         PromptIcon::None);
        return;
    }
    RunScript();
}

void frmMain::setStatusText(const QString &text)
{
    StatusPanel[0]->setText(text);
}

void frmMain::BuildStatementTabs(qsizetype pageStart)
{
    tabs->clear();
    mPageStart = pageStart;
    const TabPage page = StatementTabPage(mStatements.size() - 1, pageStart);
    for (const TabEntry &entry : page.tabs) {
        // A negative index marks a tab that stands for no statement. It gets no image or tool tip,
        // and must not be looked up in mStatements.
        if (entry.statement < 0) {
            tabs->addTab(entry.key, entry.caption);
            continue;
        }
        const SQLStatement &s = mStatements.at(entry.statement);
        tabs->addTab(entry.key, entry.caption, StatementStatusImage(s.Status),
                     StatementTabToolTip(s.SQLText.view()));
    }
    tabs->finishBuilding();
    mOutputHidden = false;
    // While this is set tabs_Click returns at once, so selecting a tab from code is not taken for
    // the user's choice.
    mBuildingTabs = true;
    tabs->select(int(page.firstStatementTab));
    mBuildingTabs = false;
    if (pageStart >= 0 && pageStart < mStatements.size())
        Frame1->ShowStatementResult(mStatements, pageStart, mStatements.at(pageStart).Pane);
    ArrangePanes(ArrangeReason::Full);
}

void frmMain::tabs_Click()
{
    if (mBuildingTabs)
        return;
    WaitCursor wait;
    const QString key = tabs->selectedKey();
    if (key == kPrevTabKey) {
        BuildStatementTabs(std::max<qsizetype>(0, mPageStart - kTabPageSize));
        // Going back a page lands on its last statement, next to the one the user came from.
        // BuildStatementTabs has selected the first, so the choice is corrected here, stepping
        // over the next-page tab if the row ends with one.
        int last = tabs->count() - 1;
        if (tabs->key(last) == kNextTabKey)
            --last;
        mBuildingTabs = true;
        tabs->select(last);
        mBuildingTabs = false;
    } else if (key == kNextTabKey) {
        BuildStatementTabs(std::max<qsizetype>(0, mPageStart + kTabPageSize));
        mBuildingTabs = true;
        // The previous-page tab, when there is one, takes place 0 and moves the first statement to
        // 1.
        tabs->select(tabs->key(0) == kPrevTabKey ? 1 : 0);
        mBuildingTabs = false;
    }
    // Read only now, because turning the page has changed the selected tab.
    const qsizetype s = selectedStatement();
    // The tabs follow the run until the user picks another statement than
    // the running one.
    mFollowRun = isRunning() && s == mRun->currentIndex();
    if (mFollowRun)
        showRunningStatement(s);
    if (s < 0 || s >= mStatements.size())
        return;
    // A selection is left alone: moving the caret would drop it, and the next parse or run would
    // then take the whole script.
    if (!rtbSQLScript->textCursor().hasSelection() && mOptions.MoveToSQLOnTabClick())
        moveCaretToStatement(s);
    Frame1->ShowStatementResult(mStatements, s, mStatements.at(s).Pane);
}

void frmMain::moveCaretToStatement(qsizetype index)
{
    // SourcePos counts in the parsed text with its comments, so it names the
    // statement's real place; a parsed selection started at mParsedOffset.
    // Edits since the parse move it with the text.
    const qsizetype end = rtbSQLScript->document()->characterCount() - 1;
    // characterCount() includes the final paragraph mark, so the last caret position is one less.
    // If the text has shrunk to 100 characters, a mapped position of 150 becomes 100.
    const qsizetype pos =
        std::clamp<qsizetype>(mEditsSinceParse.map(mParsedOffset + mStatements.at(index).SourcePos),
                              0, std::max<qsizetype>(0, end));
    // textCursor() returns a copy, so the editor moves only when it is set back.
    QTextCursor cursor = rtbSQLScript->textCursor();
    cursor.setPosition(int(pos));
    rtbSQLScript->setTextCursor(cursor);
    rtbSQLScript->ensureCursorVisible();
    rtbSQLScript->setFocus();
}

qsizetype frmMain::selectedStatement() const
{
    return StatementIndexFromKey(tabs->selectedKey());
}

void frmMain::PaneButton_Click(int32_t pane)
{
    WaitCursor wait;
    if (pane == opData && !Frame1->radGrid->isEnabled())
        return;
    const qsizetype s = selectedStatement();
    // The running statement: its text, or its rows as they arrive.
    if (isRunning() && s == mRun->currentIndex()) {
        // Choosing the data pane follows the run again, so arriving rows are shown. Another pane
        // stops that, or the next rows would push the statement's text aside.
        mFollowRun = pane == opData;
        if (!mFollowRun)
            showRunningStatement(s);
        return;
    }
    Frame1->ShowStatementResult(mStatements, s, pane);
}

} // namespace cvls
