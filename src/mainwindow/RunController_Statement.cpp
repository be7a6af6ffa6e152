// Running the statement at the caret, and the way from one failed statement
// of a run to the next.
#include "mainwindow/RunController.h"

#include "mainwindow/ConnectionController.h"
#include "panes/OutputPanes.h"
#include "panes/StatementTabStrip.h"
#include "mainwindow/WindowScriptSplit.h"
#include "parsing/ScriptCommands.h"
#include "parsing/StatementAtCaret.h"
#include "settings/clsAppOptions.h"
#include "ui/ScriptEditor.h"

#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace cvls {

namespace {

// How long "Failure 2 of 5" stays in the status bar.
constexpr int kFailureMessageMs = 8000;

} // namespace

void RunController::mnuActionRunStatement_Click()
{
    if (mW.editor.textCursor().hasSelection()) {
        mnuActionRun_Click();
        return;
    }
    if (isRunning() || !mConnection.readyToRun())
        return;
    RunScript(true);
}

const RunController::WholeSplit *RunController::wholeScriptSplit()
{
    // A big script is split once per change, not on every Ctrl+Enter: the
    // document's revision moves with every edit, undo included.
    mW.editor.finishLoading();
    WholeSplit &w = mWholeSplit;
    const int revision = mW.editor.document()->revision();
    const QString delimiter = mOptions.Delimitor();
    const bool postfix = mOptions.DelimitorPostfix();
    const bool commands = mOptions.ScriptCommands();
    const QString path = commands && mHooks.scriptPath ? mHooks.scriptPath() : QString();
    if (w.revision == revision && w.delimiter == delimiter && w.postfix == postfix && w.commands == commands
        && w.scriptPath == path)
        return &w;
    w.revision = -1;
    w.text = mW.editor.plainText();
    if (SplitWindowScript(w.statements, w.text, mOptions, path, mPrompts, &mW.window) < 0)
        return nullptr;
    // With commands, a caret finds only the statements of the editor's own
    // text, and a counted one with all its runs.
    w.ownStarts.clear();
    w.ownFirst.clear();
    if (commands) {
        for (qsizetype i = 0; i < w.statements.size(); ++i) {
            const StatementOriginRef &origin = w.statements.at(i).Origin;
            if (origin && !origin.included() && origin.repeat() == 1) {
                w.ownStarts.append(w.statements.at(i).SourcePos);
                w.ownFirst.append(i);
            }
        }
    }
    w.revision = revision;
    w.delimiter = delimiter;
    w.postfix = postfix;
    w.commands = commands;
    w.scriptPath = path;
    return &w;
}

qsizetype RunController::ParseStatementAtCaret()
{
    const WholeSplit *w = wholeScriptSplit();
    if (!w)
        return -1;
    const qsizetype caret = mW.editor.textCursor().position();
    qsizetype first = -1, count = 1;
    if (!w->commands) {
        first = StatementAtCaret(w->statements, w->text, caret);
    } else if (const qsizetype own = StatementAtCaret(w->ownStarts, w->text, caret); own >= 0) {
        first = w->ownFirst.at(own);
        count = w->statements.at(first).Origin.repeats();
    }
    mParsedOffset = 0;
    mEditsSinceParse.clear();
    mFailures.clear();
    mPageStart = 0;
    if (first < 0) {
        mStatements = StatementList(1);
        showStatementMarks();
        return 0;
    }
    // Its SourcePos stays that of the whole text, which begins at 0: a click
    // on its tab or mark finds it in the editor.
    mStatements = w->statements.mid(first, count);
    showStatementMarks();
    const SQLStatement &s = mStatements.front();
    mW.editor.flashRange(s.SourcePos, StatementSourceEnd(s, w->text));
    return mStatements.size();
}

void RunController::markFailures()
{
    mFailures.clear();
    for (qsizetype i = 0; i < mStatements.size(); ++i) {
        if (mStatements.at(i).Status != ssError)
            continue;
        mFailures.append(i);
        mW.editor.markFailedStatement(
            mEditsSinceParse.map(mParsedOffset + mStatements.at(i).SourcePos), i);
    }
}

void RunController::mnuActionNextFailure_Click()
{
    goToFailure(1);
}

void RunController::mnuActionPreviousFailure_Click()
{
    goToFailure(-1);
}

void RunController::goToFailure(int step)
{
    if (isRunning() || mFailures.isEmpty())
        return;
    // From the statement shown, round the ends.
    const qsizetype current = selectedStatement();
    qsizetype at;
    if (step > 0) {
        const auto next = std::upper_bound(mFailures.cbegin(), mFailures.cend(), current);
        at = next == mFailures.cend() ? 0 : next - mFailures.cbegin();
    } else {
        const auto next = std::lower_bound(mFailures.cbegin(), mFailures.cend(), current);
        at = next == mFailures.cbegin() ? mFailures.size() - 1 : (next - mFailures.cbegin()) - 1;
    }
    const qsizetype index = mFailures.at(at);
    selectStatementTab(index);
    mW.panes.ShowStatementResult(mStatements, index, opMessage);

    // Its text in the editor; after edits, as far as they let it be found.
    const SQLStatement &s = mStatements.at(index);
    const qsizetype last = std::max(0, mW.editor.document()->characterCount() - 1);
    const qsizetype start = std::clamp<qsizetype>(mEditsSinceParse.map(mParsedOffset + s.SourcePos), 0, last);
    qsizetype end = start + s.SQLText.size();
    if (mEditsSinceParse.size() == 0) {
        // The text kept for the caret is the editor's while nothing changed.
        const bool kept = mWholeSplit.revision == mW.editor.document()->revision();
        const QString text = kept ? mWholeSplit.text : mW.editor.plainText();
        end = mParsedOffset + StatementSourceEnd(s, QStringView(text).mid(mParsedOffset));
    }
    QTextCursor cursor = mW.editor.textCursor();
    cursor.setPosition(int(std::clamp(end, start, last)));
    cursor.setPosition(int(start), QTextCursor::KeepAnchor);
    mW.editor.setTextCursor(cursor);
    mW.editor.ensureCursorVisible();
    mW.editor.setFocus();
    mW.statusBar.showMessage(
        QStringLiteral("Failure %1 of %2").arg(at + 1).arg(mFailures.size()), kFailureMessageMs);
}

} // namespace cvls
