#pragma once

#include "parsing/EditShifts.h"
#include "parsing/ScriptSplitter.h"

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QStatusBar;
class QTimer;
class QToolButton;
class QWidget;

namespace cvls {

class ConnectionController;
class OutputPanes;
class Prompts;
class ResultSet;
class KeptRuns;
class ScriptEditor;
class ScriptRun;
class RunHistory;
class StatementTabStrip;
class StreamingExecutor;
class clsAppOptions;
class dlgSQLError;
struct RunReport;

// The statements and their run: the statement list the last Parse or Run
// made, where each lies in the editor, the tab strip's page and which tab
// shows what, following the running statement, the run itself on its worker
// thread with its executor, the error prompt, Cancel and the report. It owns
// that state; the widgets it fills (editor marks, tabs, output panes, the
// status panel) belong to the window. What it needs of the window's layout
// comes through Hooks.
class RunController : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        ScriptEditor &editor;
        StatementTabStrip &tabs;
        OutputPanes &panes;
        QStatusBar &statusBar;
        QLabel &statusPanel;
        QWidget &window;
    };
    struct Hooks
    {
        std::function<bool()> outputHidden;
        // Shows the output area and lays the window out again.
        std::function<void()> showOutput;
        std::function<void()> refreshCommands;
        // The script's file, empty for a new script: includes are relative to
        // it and the run history records it.
        std::function<QString()> scriptPath;
    };

    RunController(Widgets widgets, Hooks hooks, ConnectionController &connection,
                  clsAppOptions &options, Prompts &prompts);
    ~RunController() override;

    const StatementList &statements() const { return mStatements; }
    qsizetype pageStart() const { return mPageStart; }
    QToolButton *cmdCancel() const { return mCancel; }
    bool isRunning() const;
    // "Running SQL 2 of 8" with the statement's time: "Running SQL 2 of 8 - 00:12".
    static QString RunningStatusText(const QString &progress, qint64 elapsedMs);

    void mnuActionParse_Click();
    void mnuActionRun_Click();
    // Runs the statement at the caret, or the selection as Run does.
    void mnuActionRunStatement_Click();
    // Select the next or previous failed statement of the last run, its tab
    // and its text in the editor.
    void mnuActionNextFailure_Click();
    void mnuActionPreviousFailure_Click();
    bool hasFailures() const { return !mFailures.isEmpty(); }
    void cmdCancel_Click();
    // Output pane buttons (and the View menu through them).
    void PaneButton_Click(int32_t pane);
    // Selects the tab of statement `index`, turning to its page first; what a
    // click on the statement's mark in the editor's gutter does.
    void selectStatementTab(qsizetype index);

    // Asks whether to cancel a run that is going and waits for it to end;
    // false when the user lets it go on.
    bool endRunBeforeClosing();
    // The window is closing: a run that still ends shows no report.
    void setClosing() { mClosing = true; }

    // The results of the last runs (RunController_Kept.cpp), kept while the
    // option says so: the choice above the tabs, null until it is first on.
    QComboBox *cboRuns() const { return mRunChoice; }
    // Follows the option: turned off, the runs kept go and the current one
    // shows again.
    void applyKeptRunsOption();
    // Shows kept run `index` read-only (0: the current one, as before).
    void showKeptRun(qsizetype index);
    qsizetype shownRun() const { return mShownRun; }
    const KeptRuns *keptRuns() const { return mKept.get(); }
    // Smaller limits than 5 runs and 500 MB, for tests; forgets the runs kept.
    void setKeptRunLimits(int runs, qsizetype bytes);
    // Opens the history for recording while it is kept, so that its writer
    // indexes, when idle, what other programs left unindexed.
    void openHistory() { historyForRun(); }

Q_SIGNALS:
    // A run has ended: its report was answered and its tabs are built.
    void runFinished();

private:
    void createCancel();
    // Returns how many statements the text holds (0: nothing to run; -1:
    // the script's commands could not be followed, and the user was told).
    qsizetype ParseScript(bool showTabs);
    void RunScript(bool atCaret = false);
    void setRunningState(bool running);
    void showElapsed();
    void runStarted(qsizetype index, qsizetype count, const QString &text);
    void runStatementDone(qsizetype index, const SQLStatement &record);
    int32_t runPrompt(int32_t currentAction, qsizetype index);
    void runRows(qsizetype index, const std::shared_ptr<const ResultSet> &results, qsizetype rows);
    void runEnded(const RunReport &report, StatementList &statements, int32_t lastAction);
    // The history the next run records in, opened on first use; null when
    // the options say no or the file failed.
    RunHistory *historyForRun();
    void reportHistoryFailure();
    void showRunningStatement(qsizetype index);

    // Tabs and panes (RunController_Tabs.cpp).
    void BuildStatementTabs(qsizetype pageStart);
    void tabs_Click();
    void selectTabQuietly(int tab);
    qsizetype selectedStatement() const;
    void moveCaretToStatement(qsizetype index);
    void showStatementMarks();

    Widgets mW;
    Hooks mHooks;
    ConnectionController &mConnection;
    clsAppOptions &mOptions;
    Prompts &mPrompts;
    QToolButton *mCancel = nullptr;

    StatementList mStatements;
    qsizetype mPageStart = 0;
    bool mBuildingTabs = false;
    // Where the last parsed text began in the editor (the selection start when
    // only a selection was parsed), to find statements in the editor again.
    qsizetype mParsedOffset = 0;
    // Edits made in the editor since the last parse, to find statements again.
    EditShifts mEditsSinceParse;

    std::unique_ptr<StreamingExecutor> mExecutor;
    std::unique_ptr<ScriptRun> mRun;
    std::unique_ptr<dlgSQLError> mErrorDialog;
    std::unique_ptr<RunHistory> mHistory;
    bool mHistoryFailed = false; // said once; no history from then on
    QString mSavedStatus;
    // The running statement's progress text and time, shown each second.
    QTimer *mClock = nullptr;
    QElapsedTimer mStatementTime;
    QString mProgress;
    // The tabs follow the running statement until the user picks one.
    bool mFollowRun = false;
    bool mClosing = false;
    bool mStarting = false;

    // The statement at the caret and the way to each failure
    // (RunController_Statement.cpp).
    struct WholeSplit
    {
        int revision = -1; // of the editor's document; -1: nothing split yet
        QString delimiter;
        bool postfix = false;
        bool commands = false;
        QString scriptPath;
        QString text;
        StatementList statements;
        // With commands: where each statement of the editor's own text
        // starts, and its (first run's) index in statements.
        QList<qsizetype> ownStarts;
        QList<qsizetype> ownFirst;
    };
    // Null when the script's commands could not be followed (the user was told).
    const WholeSplit *wholeScriptSplit();
    qsizetype ParseStatementAtCaret();
    void goToFailure(int step);
    void markFailures();
    // The whole script as last split for the caret, kept while the text
    // and the options it was split with stay the same.
    WholeSplit mWholeSplit;
    // The failed statements of the last run, in order.
    QList<qsizetype> mFailures;
    // The run going (or last run) is one transaction.
    bool mInTransaction = false;

    // The last runs (RunController_Kept.cpp); all null or empty with the
    // option off.
    void keepRun(bool ran, qsizetype found);
    void leaveOlderRun();
    void fillRunChoice();
    std::unique_ptr<KeptRuns> mKept;
    QComboBox *mRunChoice = nullptr;
    bool mFillingChoice = false;
    // The entry shown; 0 is the current one. While an older one shows, the
    // current one's statements wait here.
    qsizetype mShownRun = 0;
    struct CurrentRun
    {
        StatementList statements;
        qsizetype pageStart = 0;
        QList<qsizetype> failures;
    };
    CurrentRun mCurrent;
    int mKeptMaxRuns;
    qsizetype mKeptMaxBytes;
};

} // namespace cvls
