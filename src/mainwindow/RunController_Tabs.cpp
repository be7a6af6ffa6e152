// The statement list in the window: parsing, the tab strip's pages, the
// panes that show a statement, and the statements' marks in the editor.
#include "mainwindow/RunController.h"

#include "mainwindow/ScriptRun.h"
#include "mainwindow/WindowScriptSplit.h"
#include "panes/OutputPanes.h"
#include "panes/StatementTabPaging.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"
#include "ui/Icons.h"
#include "ui/ScriptEditor.h"
#include "ui/WaitCursor.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <algorithm>

namespace cvls {

namespace {

// The selection as plain text, with the same characters toPlainText() gives.
QString plainSelection(const QTextCursor &cursor)
{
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

qsizetype RunController::ParseScript(bool showTabs)
{
    mW.editor.finishLoading();
    const QTextCursor cursor = mW.editor.textCursor();
    QString text;
    if (cursor.hasSelection()) {
        text = plainSelection(cursor);
        mParsedOffset = cursor.selectionStart();
    } else {
        text = mW.editor.plainText();
        mParsedOffset = 0;
    }
    const qsizetype found = SplitWindowScript(mStatements, text, mOptions,
                                              mHooks.scriptPath ? mHooks.scriptPath() : QString(), mPrompts, &mW.window);
    if (found < 0)
        return found;
    mEditsSinceParse.clear();
    mFailures.clear();
    showStatementMarks();
    mPageStart = 0;
    if (showTabs)
        BuildStatementTabs(0);
    return found;
}

void RunController::BuildStatementTabs(qsizetype pageStart)
{
    mW.tabs.clear();
    mPageStart = pageStart;
    const TabPage page = StatementTabPage(mStatements.size() - 1, pageStart);
    for (const TabEntry &entry : page.tabs) {
        if (entry.statement < 0) {
            mW.tabs.addTab(entry.key, entry.caption);
            continue;
        }
        const SQLStatement &s = mStatements.at(entry.statement);
        mW.tabs.addTab(entry.key, entry.caption, StatementStatusImage(s.Status),
                     StatementTabTip(s));
    }
    mW.tabs.finishBuilding();
    selectTabQuietly(int(page.firstStatementTab));
    if (pageStart >= 0 && pageStart < mStatements.size())
        mW.panes.ShowStatementResult(mStatements, pageStart, mStatements.at(pageStart).Pane);
    mHooks.showOutput();
}

void RunController::selectTabQuietly(int tab)
{
    mBuildingTabs = true;
    mW.tabs.select(tab);
    mBuildingTabs = false;
}

void RunController::tabs_Click()
{
    if (mBuildingTabs)
        return;
    WaitCursor wait;
    const QString key = mW.tabs.selectedKey();
    if (key == kPrevTabKey) {
        BuildStatementTabs(std::max<qsizetype>(0, mPageStart - kTabPageSize));
        int last = mW.tabs.count() - 1;
        if (mW.tabs.key(last) == kNextTabKey)
            --last;
        selectTabQuietly(last);
    } else if (key == kNextTabKey) {
        BuildStatementTabs(std::max<qsizetype>(0, mPageStart + kTabPageSize));
        selectTabQuietly(mW.tabs.key(0) == kPrevTabKey ? 1 : 0);
    }
    const qsizetype s = selectedStatement();
    // The tabs follow the run until the user picks another statement than
    // the running one.
    mFollowRun = isRunning() && s == mRun->currentIndex();
    if (mFollowRun)
        showRunningStatement(s);
    if (s < 0 || s >= mStatements.size())
        return;
    // An older run's statements are not where the editor's text is now.
    if (!mW.editor.textCursor().hasSelection() && mOptions.MoveToSQLOnTabClick() && mShownRun == 0)
        moveCaretToStatement(s);
    mW.panes.ShowStatementResult(mStatements, s, mStatements.at(s).Pane);
}

void RunController::moveCaretToStatement(qsizetype index)
{
    // SourcePos counts in the parsed text with its comments, so it names the
    // statement's real place; a parsed selection started at mParsedOffset.
    // Edits since the parse move it with the text.
    const qsizetype end = mW.editor.document()->characterCount() - 1;
    const qsizetype pos =
        std::clamp<qsizetype>(mEditsSinceParse.map(mParsedOffset + mStatements.at(index).SourcePos),
                              0, std::max<qsizetype>(0, end));
    QTextCursor cursor = mW.editor.textCursor();
    cursor.setPosition(int(pos));
    mW.editor.setTextCursor(cursor);
    mW.editor.ensureCursorVisible();
    mW.editor.setFocus();
}

qsizetype RunController::selectedStatement() const
{
    return StatementIndexFromKey(mW.tabs.selectedKey());
}

void RunController::PaneButton_Click(int32_t pane)
{
    WaitCursor wait;
    if (pane == opData && !mW.panes.radGrid->isEnabled())
        return;
    const qsizetype s = selectedStatement();
    // The running statement: its text, or its rows as they arrive.
    if (isRunning() && s == mRun->currentIndex()) {
        mFollowRun = pane == opData;
        if (!mFollowRun)
            showRunningStatement(s);
        return;
    }
    mW.panes.ShowStatementResult(mStatements, s, pane);
}


void RunController::showStatementMarks()
{
    // The delimiter just used is the one worth marking.
    mW.editor.setDelimiter(mOptions.Delimitor());
    QList<qsizetype> positions(mStatements.size(), -1);
    for (qsizetype i = 0; i < mStatements.size(); ++i) {
        if (mStatements.at(i).Status != ssEmpty)
            positions[i] = mEditsSinceParse.map(mParsedOffset + mStatements.at(i).SourcePos);
    }
    mW.editor.setStatementMarks(positions);
}

void RunController::selectStatementTab(qsizetype index)
{
    if (index < 0 || index >= mStatements.size())
        return;
    const QString key = StatementTabKey(index);
    auto tabOf = [&] {
        for (int i = 0; i < mW.tabs.count(); ++i) {
            if (mW.tabs.key(i) == key)
                return i;
        }
        return -1;
    };
    int tab = tabOf();
    if (tab < 0) {
        BuildStatementTabs(index / kTabPageSize * kTabPageSize);
        tab = tabOf();
    }
    if (tab < 0)
        return;
    if (mHooks.outputHidden())
        mHooks.showOutput();
    mW.tabs.select(tab);
}

} // namespace cvls
