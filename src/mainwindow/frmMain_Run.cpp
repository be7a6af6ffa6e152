// The Run command: the statements run on a worker thread while the window
// shows their progress, the rows as they arrive and each outcome, and stays
// usable; Cancel (or Esc) stops the run.
#include "mainwindow/frmMain.h"

#include "dialogs/dlgSQLError.h"
#include "execution/Connection.h"
#include "execution/ErrorAction.h"
#include "execution/StreamingExecutor.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/ScriptRun.h"
#include "panes/OutputPanes.h"
#include "panes/StatementTabPaging.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"
#include "ui/Icons.h"
#include "ui/Prompts.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QToolButton>

namespace cvls {

namespace {

const QString kCancelTip = QStringLiteral("Cancel the running statement and stop the run (Esc)");
const QString kNoCancelTip = QStringLiteral(
    "The database driver cannot cancel a statement: the run stops after the current one (Esc)");

} // namespace

// Builds what a run needs once: the Cancel button, its Esc shortcut, the executor and the
// ScriptRun whose events call the run methods below. Until this has been called, isRunning()
// answers false.
void frmMain::createRun()
{
    cmdCancel = new QToolButton(StatusBar1);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setText(QStringLiteral("Cancel"));
    cmdCancel->setAutoRaise(true);
    // Clicking Cancel leaves the keyboard focus where it was.
    cmdCancel->setFocusPolicy(Qt::NoFocus);
    cmdCancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    StatusBar1->addWidget(cmdCancel);
    cmdCancel->hide();
    connect(cmdCancel, &QToolButton::clicked, this, &frmMain::cmdCancel_Click);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("cancelShortcut"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (isRunning())
            cmdCancel_Click();
    });

    // Made before mRun, which is given a reference to it.
    mExecutor = std::make_unique<StreamingExecutor>(mConnection);
    ScriptRun::Events events;
    events.started = [this](qsizetype i, qsizetype n, const QString &text) { runStarted(i, n, text); };
    events.done = [this](qsizetype i, const SQLStatement &record) { runStatementDone(i, record); };
    events.prompt = [this](int32_t action, qsizetype i) { return runPrompt(action, i); };
    events.finished = [this](const RunReport &report, StatementList &list, int32_t last) {
        runEnded(report, list, last);
    };
    mRun = std::make_unique<ScriptRun>(*mExecutor, std::move(events));
    // Rows are announced on the worker and shown on the window's thread, in
    // order with the rest of the run.
    ScriptRun *run = mRun.get();
    mExecutor->setRowsAvailable(
        [this, run](qsizetype, const std::shared_ptr<const ResultSet> &results, qsizetype rows) {
            // The index is captured when the rows are announced and compared again when they are
            // shown. By then the run may be at a later statement or the user at another tab, and
            // the rows are dropped. The captured shared pointer keeps the result set alive until
            // then.
            run->post([this, run, index = run->currentIndex(), results, rows] {
                if (mFollowRun && index == run->currentIndex())
                    runRows(index, results, rows);
            });
        });
}

void frmMain::runRows(qsizetype, const std::shared_ptr<const ResultSet> &results, qsizetype rows)
{
    Frame1->showGrowing(results, rows);
}

bool frmMain::isRunning() const
{
    return mRun && mRun->isRunning();
}

bool frmMain::refusedDuringRun() const
{
    return isRunning();
}

void frmMain::RunScript()
{
    // No tabs yet: they are built below, once the old outcomes are cleared.
    if (ParseScript(false) == 0) {
        // Blanks and comments only: nothing goes to the database.
        mPrompts.message(this, QStringLiteral("There is nothing to run."),
                         QStringLiteral("Execution Report"), PromptButtons::Ok,
                         PromptIcon::Information);
        return;
    }
    // runEnded puts this text back unless the connection was lost.
    mSavedStatus = StatusPanel[0]->text();
    mConnection.setQueryTimeout(mOptions.QueryTimeout());
    // The run works on its own copy while the window reads mStatements. runStatementDone brings
    // the records back one by one, and runEnded replaces the whole list.
    StatementList toRun = mStatements;
    // The statements show as tabs while they run, without image until
    // their outcome arrives.
    for (SQLStatement &s : mStatements) {
        s.Status = ssEmpty;
        s.Message.clear();
    }
    BuildStatementTabs(0);
    // Set before the start, so that the first statement is already followed.
    mFollowRun = true;
    mRun->start(std::move(toRun), mOptions.LastErrorPromptAction());
    // After the start, so that the command state sees the run.
    setRunningState(true);
}

void frmMain::setRunningState(bool running)
{
    cmdCancel->setVisible(running);
    // cmdCancel_Click disables the button, so each change of state enables it again.
    cmdCancel->setEnabled(true);
    cmdCancel->setToolTip(running && !mRun->canCancel() ? kNoCancelTip : kCancelTip);
    if (running)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    RefreshCommandState();
}

void frmMain::cmdCancel_Click()
{
    if (!isRunning())
        return;
    // This only asks for the stop. The window stays in its running state until runEnded is called.
    mRun->cancel();
    cmdCancel->setEnabled(false);
    // This text stays, because runStarted leaves the panel alone once a cancel is requested.
    StatusPanel[0]->setText(mRun->canCancel()
                                ? QStringLiteral("Cancelling...")
                                : QStringLiteral("Cancelling: the driver cannot cancel a "
                                                 "statement, the run stops after this one..."));
}

void frmMain::runStarted(qsizetype index, qsizetype, const QString &text)
{
    // A cancelled run says so until it has ended.
    if (!mRun->cancelRequested())
        setStatusText(text);
    // Quick statements come faster than they can be shown: only the latest.
    if (!mFollowRun || index != mRun->currentIndex())
        return;
    // Turns to the page that holds the statement. If a page held 50 statements, index 73 would
    // give 73 - 23 = 50 as the page's start.
    if (index < mPageStart || index >= mPageStart + kTabPageSize)
        BuildStatementTabs(index - index % kTabPageSize);
    showRunningStatement(index);
}

void frmMain::showRunningStatement(qsizetype index)
{
    // Pages after the first begin with the previous-page tab, which shifts the statements by one.
    // With a page starting at 50, statement 73 is tab 24; on the first page statement 3 is tab 3.
    // The statement must be on the page being shown.
    const int tab = int(index - mPageStart) + (mPageStart > 0 ? 1 : 0);
    mBuildingTabs = true;
    tabs->select(tab);
    mBuildingTabs = false;
    Frame1->showRunning(mStatements.at(index).SQLText.toString());
}

void frmMain::runStatementDone(qsizetype index, const SQLStatement &record)
{
    if (index < 0 || index >= mStatements.size())
        return;
    // Stored at once, so a finished statement's outcome can be looked at while the rest still run.
    mStatements[index] = record;
    // Only tabs on the current page have an image to change. The others get theirs from the stored
    // status when their page is built.
    if (index >= mPageStart && index < mPageStart + kTabPageSize)
        tabs->setIcon(int(index - mPageStart) + (mPageStart > 0 ? 1 : 0), StatementStatusImage(record.Status));
    // A user who left the running statement and is looking at this one sees its outcome as soon as
    // it arrives.
    if (!mFollowRun && selectedStatement() == index)
        Frame1->ShowStatementResult(mStatements, index, mStatements.at(index).Pane);
}

int32_t frmMain::runPrompt(int32_t currentAction, qsizetype)
{
    // One dialog for the whole run, keeping the last choice shown in it.
    if (!mErrorDialog) {
        mErrorDialog = std::make_unique<dlgSQLError>(this);
        mErrorDialog->setSupportsTransactions(false);
        // With transactions switched off in the dialog, a remembered rollback is shown as abort
        // instead.
        mErrorDialog->setUserAction(currentAction == eaRollback ? int32_t(eaAbort) : currentAction);
    }
    {
        // The block ends the normal pointer together with the dialog, before the run goes on.
        NormalCursor pointer;
        mPrompts.showModal(*mErrorDialog);
    }
    // The window may have been closed while the prompt was up.
    if (!mErrorDialog)
        return currentAction;
    // Remembered beyond this run: RunScript hands the stored action to the next start.
    mOptions.setLastErrorPromptAction(mErrorDialog->UserAction());
    return mErrorDialog->UserAction();
}

void frmMain::runEnded(const RunReport &report, StatementList &statements, int32_t lastAction)
{
    // Comes first, because the tabs and CheckConnectionLost below read the final records from this
    // list.
    mStatements = std::move(statements);
    mOptions.setLastErrorPromptAction(lastAction);
    // Done before the report, so that the busy pointer and the Cancel button are gone while it is
    // up.
    setRunningState(false);
    if (!mClosing) {
        // The last progress stays in sight under the report.
        if (StatusPanel[0]->isVisible())
            StatusPanel[0]->repaint();
        QString text = report.text();
        if (report.stop != RunReport::Stop::None)
            text += QStringLiteral("\r\n\r\n") + report.stopText();
        NormalCursor pointer;
        mPrompts.message(this, text, QStringLiteral("Execution Report"), PromptButtons::Ok,
                         PromptIcon::Information);
    }
    // The next run makes a new dialog, starting from the action it is given then.
    mErrorDialog.reset();
    mFollowRun = false;
    BuildStatementTabs(0);
    // A lost connection writes its own reason into the panel, which the saved text must not cover.
    if (!CheckConnectionLost())
        setStatusText(mSavedStatus);
    RefreshCommandState();
    // Sent last, when the tabs, the panel and the commands already show the ended run.
    Q_EMIT runFinished();
}

// Returns true when the window may close: nothing is running, or the user agreed to cancel and the
// run has been stopped.
bool frmMain::endRunBeforeClosing()
{
    if (!isRunning())
        return true;
    const PromptAnswer answer =
        mPrompts.message(this, QStringLiteral("A script is running. Cancel it?"), {},
                         PromptButtons::YesNoCancel, PromptIcon::Question);
    // No and Cancel both leave the run going and the window open.
    if (answer != PromptAnswer::Yes)
        return false;
    // An open error prompt is closed before the wait, because the run cannot go on until runPrompt
    // returns an answer.
    if (mErrorDialog && mErrorDialog->isVisible())
        mErrorDialog->reject();
    mRun->stopAndWait();
    return true;
}

} // namespace cvls
