// Running the statement at the caret, and the way from one failed statement
// of a run to the next.
#include "mainwindow/RunController.h"

#include "mainwindow/ConnectionController.h"
#include "panes/OutputPanes.h"
#include "panes/StatementTabStrip.h"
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

const RunController::WholeSplit &RunController::wholeScriptSplit()
{
    // A big script is split once per change, not on every Ctrl+Enter: the
    // document's revision moves with every edit, undo included.
    WholeSplit &w = mWholeSplit;
    const int revision = mW.editor.document()->revision();
    const QString delimiter = mOptions.Delimitor();
    const bool postfix = mOptions.DelimitorPostfix();
    if (w.revision == revision && w.delimiter == delimiter && w.postfix == postfix)
        return w;
    w.text = mW.editor.toPlainText();
    SplitScript(w.statements, w.text, delimiter, postfix);
    w.revision = revision;
    w.delimiter = delimiter;
    w.postfix = postfix;
    return w;
}

qsizetype RunController::ParseStatementAtCaret()
{
    const WholeSplit &w = wholeScriptSplit();
    const qsizetype index = StatementAtCaret(w.statements, w.text, mW.editor.textCursor().position());
    mParsedOffset = 0;
    mEditsSinceParse.clear();
    mFailures.clear();
    mPageStart = 0;
    if (index < 0) {
        mStatements = StatementList(1);
        showStatementMarks();
        return 0;
    }
    // Its SourcePos stays that of the whole text, which begins at 0: a click
    // on its tab or mark finds it in the editor.
    mStatements = StatementList{w.statements.at(index)};
    showStatementMarks();
    const SQLStatement &s = mStatements.front();
    mW.editor.flashRange(s.SourcePos, StatementSourceEnd(s, w.text));
    return 1;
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
        const QString text = kept ? mWholeSplit.text : mW.editor.toPlainText();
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
