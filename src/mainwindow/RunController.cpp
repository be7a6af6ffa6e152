/*
 * Takes a parsed script through a run and mirrors its progress in the tabs, panes and status bar.
 * RunScript parses, hands a copy of the list to ScriptRun and starts it; the run's events then
 * come back to runStarted, runRows, runStatementDone and runPrompt. At the end runEnded puts the
 * finished list in place of the displayed one, reports and returns to the idle state. Parse and
 * Run refuse to start while isRunning() holds, and mFollowRun decides whether the tabs move along
 * with the running statement.
 */
#include "mainwindow/RunController.h"

#include "dialogs/dlgSQLError.h"
#include "execution/Connection.h"
#include "execution/ErrorAction.h"
#include "execution/KeptRuns.h"
#include "execution/StreamingExecutor.h"
#include "mainwindow/ConnectionController.h"
#include "mainwindow/ScriptRun.h"
#include "history/RunHistory.h"
#include "panes/OutputPanes.h"
#include "panes/StatementTabPaging.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"
#include "ui/Icons.h"
#include "ui/Prompts.h"
#include "ui/ScriptEditor.h"
#include "ui/WaitCursor.h"

#include <QComboBox>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

namespace cvls {

namespace {

const QString kCancelTip = QStringLiteral("Cancel the running statement and stop the run (Esc)");
const QString kNoCancelTip = QStringLiteral(
    "The database driver cannot cancel a statement: the run stops after the current one (Esc)");

} // namespace

RunController::RunController(Widgets widgets, Hooks hooks, ConnectionController &connection,
                             clsAppOptions &options, Prompts &prompts)
    : QObject(&widgets.window), mW(widgets), mHooks(std::move(hooks)), mConnection(connection),
      mOptions(options), mPrompts(prompts), mStatements(1), mKeptMaxRuns(KeptRuns::kMaxRuns),
      mKeptMaxBytes(KeptRuns::kMaxBytes)
{
    createCancel();
    mClock = new QTimer(this);
    mClock->setInterval(1000);
    connect(mClock, &QTimer::timeout, this, &RunController::showElapsed);
    connect(&mW.tabs, &StatementTabStrip::selected, this, [this] { tabs_Click(); });
    connect(&mW.panes, &OutputPanes::paneButtonClicked, this, &RunController::PaneButton_Click);
    connect(mW.editor.document(), &QTextDocument::contentsChange, this,
            [this](int from, int removed, int added) {
                mEditsSinceParse.record(from, removed, added);
            });
    connect(&mW.editor, &ScriptEditor::statementMarkClicked, this,
            &RunController::selectStatementTab);

    // The SQLite driver would otherwise hold every row a second time until
    // the run moves on (for ten million rows, more than the grid's copy).
    mConnection.connection().setIncrementalSqlite(true);
    // The executor must exist before the run, which is built on a reference to it.
    mExecutor = std::make_unique<StreamingExecutor>(mConnection.connection());
    ScriptRun::Events events;
    events.started = [this](qsizetype i, qsizetype n, const QString &text) { runStarted(i, n, text); };
    events.done = [this](qsizetype i, const SQLStatement &record) { runStatementDone(i, record); };
    events.rows = [this](qsizetype i, const std::shared_ptr<const ResultSet> &results,
                         qsizetype rows) { runRows(i, results, rows); };
    // The only event that hands a value back: the action chosen for the failed statement.
    events.prompt = [this](int32_t action, qsizetype i) { return runPrompt(action, i); };
    events.finished = [this](const RunReport &report, StatementList &list, int32_t last) {
        runEnded(report, list, last);
    };
    mRun = std::make_unique<ScriptRun>(*mExecutor, std::move(events));
    applyKeptRunsOption();
}

RunController::~RunController()
{
    // No thread outlives the window, nor uses the connection after it.
    mRun.reset();
}

void RunController::createCancel()
{
    mCancel = new QToolButton(&mW.statusBar);
    mCancel->setObjectName(QStringLiteral("cmdCancel"));
    mCancel->setText(QStringLiteral("Cancel"));
    mCancel->setAutoRaise(true);
    mCancel->setFocusPolicy(Qt::NoFocus);
    mCancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mW.statusBar.addWidget(mCancel);
    mCancel->hide();
    connect(mCancel, &QToolButton::clicked, this, &RunController::cmdCancel_Click);
    // The shortcut belongs to the window, so Esc works wherever the focus is in it. With no run
    // going it does nothing.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), &mW.window);
    escape->setObjectName(QStringLiteral("cancelShortcut"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (isRunning())
            cmdCancel_Click();
    });
}

void RunController::runRows(qsizetype index, const std::shared_ptr<const ResultSet> &results,
                            qsizetype rows)
{
    // Rows of a statement the run has already moved past are dropped, or they would replace the
    // display of the current one.
    if (mFollowRun && index == mRun->currentIndex())
        mW.panes.showGrowing(results, rows);
}

bool RunController::isRunning() const
{
    // mStarting covers the stretch of RunScript before mRun->start() has returned. mRun is null
    // while the constructor is still connecting signals and once the destructor has reset it.
    return mStarting || (mRun && mRun->isRunning());
}

void RunController::mnuActionParse_Click()
{
    if (isRunning())
        return;
    WaitCursor wait;
    // Comes before parsing: while an older run shows, mStatements holds that run's list and the
    // current one waits in mCurrent.
    leaveOlderRun();
    const qsizetype found = ParseScript(true);
    // An empty script (0) is kept as well; only a failed parse (-1) is not.
    if (found >= 0)
        keepRun(false, found);
}

void RunController::mnuActionRun_Click()
{
    if (isRunning() || !mConnection.readyToRun())
        return;
    RunScript();
}

void RunController::RunScript(bool atCaret)
{
    leaveOlderRun();
    const qsizetype found = atCaret ? ParseStatementAtCaret() : ParseScript(false);
    if (found < 0)
        return;
    if (found == 0) {
        // Blanks and comments only: nothing goes to the database.
        mPrompts.message(&mW.window, QStringLiteral("There is nothing to run."),
                         QStringLiteral("Execution Report"), PromptButtons::Ok,
                         PromptIcon::Information);
        return;
    }
    // Taken before progress texts overwrite the panel; runEnded puts it back.
    mSavedStatus = mW.statusPanel.text();
    mConnection.connection().setQueryTimeout(mOptions.QueryTimeout());
    // The run gets its own copy, so clearing the outcomes below changes only what the tabs
    // display.
    StatementList toRun = mStatements;
    // The statements show as tabs while they run, without image until
    // their outcome arrives.
    for (SQLStatement &s : mStatements) {
        s.Status = ssEmpty;
        s.Message.clear();
    }
    keepRun(true, found);
    BuildStatementTabs(0);
    mFollowRun = true;
    // The command state sees the run from here on: the commands it refuses
    // look off before the worker starts, and nothing is left to do after.
    mStarting = true;
    setRunningState(true);
    // Needs both the option and a connection that supports transactions. Set before the start,
    // because runPrompt reads it to decide whether a rollback can be offered.
    mInTransaction = mOptions.OneTransactionPerRun() && mConnection.connection().supportsTransactions();
    // Opening the history can fail and show a message here; mStarting already keeps a second run
    // from starting meanwhile.
    mRun->setHistory(historyForRun(), mConnection.connection().ConnectionString(),
                     mHooks.scriptPath ? mHooks.scriptPath() : QString());
    mRun->start(std::move(toRun), mOptions.LastErrorPromptAction(), mInTransaction);
    mStarting = false;
}

void RunController::setRunningState(bool running)
{
    mCancel->setVisible(running);
    // Undoes the disabling in cmdCancel_Click, so the next run starts with a usable button.
    mCancel->setEnabled(true);
    mCancel->setToolTip(running && !mRun->canCancel() ? kNoCancelTip : kCancelTip);
    // Choosing an older run swaps mStatements, which the events of a run index into, so the choice
    // is off until the run ends.
    if (mRunChoice)
        mRunChoice->setEnabled(!running);
    if (running)
        mW.window.setCursor(Qt::BusyCursor);
    else
        mW.window.unsetCursor();
    mHooks.refreshCommands();
}

void RunController::cmdCancel_Click()
{
    if (!isRunning())
        return;
    // This only asks for the end. The run still counts as going until it has stopped, and runEnded
    // does the cleaning up.
    mRun->cancel();
    mCancel->setEnabled(false);
    mW.statusPanel.setText(mRun->canCancel()
                                ? QStringLiteral("Cancelling...")
                                : QStringLiteral("Cancelling: the driver cannot cancel a "
                                                 "statement, the run stops after this one..."));
}

// Minutes and seconds have two digits, and hours appear only from 3600 seconds on. Parts of a
// second are cut off: 75500 ms gives "01:15", and 3725000 ms gives "1:02:05".
QString RunController::RunningStatusText(const QString &progress, qint64 elapsedMs)
{
    const qint64 seconds = elapsedMs / 1000;
    QString clock = QStringLiteral("%1:%2")
                        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds >= 3600)
        clock.prepend(QString::number(seconds / 3600) + QLatin1Char(':'));
    return progress + QStringLiteral(" - ") + clock;
}

void RunController::showElapsed()
{
    // After a cancel the clock must stop, or its next tick would overwrite the "Cancelling" text.
    if (!isRunning() || mRun->cancelRequested()) {
        mClock->stop();
        return;
    }
    mW.statusPanel.setText(RunningStatusText(mProgress, mStatementTime.elapsed()));
}

void RunController::runStarted(qsizetype index, qsizetype, const QString &text)
{
    // The time shows from the first full second on: quick statements keep
    // the plain progress text.
    mProgress = text;
    mStatementTime.start();
    // Starting a timer that is already active begins its interval anew, so the first tick comes a
    // full second after this statement began.
    mClock->start();
    // A cancelled run says so until it has ended.
    if (!mRun->cancelRequested())
        mW.statusPanel.setText(text);
    // Quick statements come faster than they can be shown: only the latest.
    if (!mFollowRun || index != mRun->currentIndex())
        return;
    // Turns to the page that holds the statement by rounding its index down to a multiple of the
    // page size. If a page held 100 statements, index 250 would give page start 200.
    if (index < mPageStart || index >= mPageStart + kTabPageSize)
        BuildStatementTabs(index - index % kTabPageSize);
    showRunningStatement(index);
}

void RunController::showRunningStatement(qsizetype index)
{
    // Pages after the first have one extra tab before their statements. With mPageStart 200,
    // statement 205 is tab 6; on the first page, statement 5 is tab 5.
    const int tab = int(index - mPageStart) + (mPageStart > 0 ? 1 : 0);
    // Marks the selection as made by code, since the strip's selected signal leads to tabs_Click,
    // which also handles the user's clicks.
    mBuildingTabs = true;
    mW.tabs.select(tab);
    mBuildingTabs = false;
    mW.panes.showRunning(mStatements.at(index).SQLText.toString());
}

void RunController::runStatementDone(qsizetype index, const SQLStatement &record)
{
    if (index < 0 || index >= mStatements.size())
        return;
    // The statement is over: its time stops (also while an error prompt is up).
    mClock->stop();
    // Replaces the blanked entry from RunScript, so the outcome can be looked at while later
    // statements still run.
    mStatements[index] = record;
    if (index >= mPageStart && index < mPageStart + kTabPageSize)
        mW.tabs.setIcon(int(index - mPageStart) + (mPageStart > 0 ? 1 : 0), StatementStatusImage(record.Status));
    // While the tabs follow the run, the panes are left to the running statement. Otherwise the
    // result shows at once only if the user has this statement selected.
    if (!mFollowRun && selectedStatement() == index)
        mW.panes.ShowStatementResult(mStatements, index, mStatements.at(index).Pane);
}

int32_t RunController::runPrompt(int32_t currentAction, qsizetype index)
{
    // One dialog for the whole run, keeping the last choice shown in it.
    if (!mErrorDialog) {
        mErrorDialog = std::make_unique<dlgSQLError>(&mW.window);
        mErrorDialog->setSupportsTransactions(mInTransaction);
        // A rollback remembered from an earlier run makes no sense without a transaction, so
        // eaRollback is then preset as eaAbort.
        mErrorDialog->setUserAction(currentAction == eaRollback && !mInTransaction ? int32_t(eaAbort)
                                                                                   : currentAction);
    }
    // Set at each prompt, because the dialog is reused and would still show the previous error.
    mErrorDialog->setError(index, mStatements.size(), mRun->promptMessage());
    {
        NormalCursor pointer;
        // Events are handled while the dialog is up, so runEnded can release mErrorDialog before
        // this returns.
        mPrompts.showModal(*mErrorDialog);
    }
    // The window may have been closed while the prompt was up.
    if (!mErrorDialog)
        return currentAction;
    mOptions.setLastErrorPromptAction(mErrorDialog->UserAction());
    return mErrorDialog->UserAction();
}

void RunController::runEnded(const RunReport &report, StatementList &statements, int32_t lastAction)
{
    // The run's list, with its results, takes over from the displayed copy. The steps below read
    // mStatements and so must follow.
    mStatements = std::move(statements);
    if (mKept) {
        mKept->finishCurrent(mStatements);
        fillRunChoice();
    }
    // Done before setRunningState refreshes the commands, so that they see this run's failures.
    markFailures();
    mOptions.setLastErrorPromptAction(lastAction);
    mClock->stop();
    // The cursor and the Cancel button go back to idle before the report, which waits for the
    // user.
    setRunningState(false);
    if (!mClosing) {
        // The last progress stays in sight under the report.
        if (mW.statusPanel.isVisible())
            mW.statusPanel.repaint();
        // The report grows by blocks, each after a blank line: the failures if the option asks for
        // them, why the run stopped early, and what became of the transaction.
        QString text = report.text();
        if (const QString failures = mOptions.ListFailuresInReport() ? FailureListText(mStatements, report) : QString();
            !failures.isEmpty())
            text += QStringLiteral("\r\n\r\n") + failures;
        if (report.stop != RunReport::Stop::None)
            text += QStringLiteral("\r\n\r\n") + report.stopText();
        if (report.transaction != RunReport::Transaction::None)
            text += QStringLiteral("\r\n\r\n") + report.transactionText();
        NormalCursor pointer;
        mPrompts.message(&mW.window, text, QStringLiteral("Execution Report"), PromptButtons::Ok,
                         PromptIcon::Information);
    }
    // The next run builds a new dialog, preset from its own last action and transaction state.
    mErrorDialog.reset();
    if (mHistory) {
        // What the history shows after the run includes the run.
        mHistory->flush();
        if (!mClosing)
            reportHistoryFailure();
    }
    mFollowRun = false;
    BuildStatementTabs(0);
    // If the connection was lost, the text saved before the run no longer applies and is not put
    // back.
    if (!mConnection.CheckConnectionLost(mStatements))
        mW.statusPanel.setText(mSavedStatus);
    // Refreshed a second time, because the call in setRunningState came before the tabs were
    // rebuilt.
    mHooks.refreshCommands();
    Q_EMIT runFinished();
}

RunHistory *RunController::historyForRun()
{
    if (!mOptions.KeepHistory() || mHistoryFailed)
        return nullptr;
    // Opened once and then kept for later runs.
    if (!mHistory) {
        mHistory = std::make_unique<RunHistory>(RunHistory::DefaultPath());
        if (!mHistory->open(mOptions.HistoryDays())) {
            reportHistoryFailure();
            return nullptr;
        }
    }
    // Later calls skip the opening above, so whether the history still records is asked each time.
    return mHistory->isRecording() ? mHistory.get() : nullptr;
}

void RunController::reportHistoryFailure()
{
    // Needs mHistory to be set. An empty text means there is nothing to report, and the history
    // stays in use.
    const QString failure = mHistory->takeFailure();
    if (failure.isEmpty())
        return;
    // Set before the message, so a call to historyForRun while it is up already gets null.
    mHistoryFailed = true;
    NormalCursor pointer;
    mPrompts.message(&mW.window,
                     QStringLiteral("The run history cannot be kept:\r\n%1\r\n\r\n"
                                    "Scripts run as before, without it.")
                         .arg(failure),
                     QStringLiteral("Run History"), PromptButtons::Ok, PromptIcon::Warning);
}

bool RunController::endRunBeforeClosing()
{
    if (!isRunning())
        return true;
    const PromptAnswer answer =
        mPrompts.message(&mW.window, QStringLiteral("A script is running. Cancel it?"), {},
                         PromptButtons::YesNoCancel, PromptIcon::Question);
    // No and Cancel both let the run go on and keep the window open.
    if (answer != PromptAnswer::Yes)
        return false;
    // An open error prompt is dismissed first, since the run is waiting for its answer.
    if (mErrorDialog && mErrorDialog->isVisible())
        mErrorDialog->reject();
    mRun->stopAndWait();
    return true;
}

} // namespace cvls
