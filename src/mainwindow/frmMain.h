#pragma once

#include "documents/ScriptFile.h"
#include "layout/PaneLayout.h"
#include "parsing/EditShifts.h"
#include "parsing/ScriptSplitter.h"
#include "ui/ScriptEditor.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace cvls {

class AppError;
class clsAppOptions;
struct FileDialogRequest;
class Connection;
class MainCommands;
class OutputPanes;
class Prompts;
class ScriptRun;
class StreamingExecutor;
class dlgSQLError;
class ResultSet;
struct RunReport;
class KeyboardIndicators;
class ScriptFontBinding;
class SplitterBar;
class StatementTabStrip;

// The main window and the program's composition root. It owns the statement
// list and the window state; layout, tabs, panes, commands and the run live in
// their own small classes and files, wired together here.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    // commandLine: the whole argument text, taken as one path.
    frmMain(clsAppOptions &options, Connection &connection, Prompts &prompts,
            const QString &commandLine = {}, QWidget *parent = nullptr);
    ~frmMain() override;

    // Controls.
    QToolBar *Toolbar1 = nullptr;
    ScriptEditor *rtbSQLScript = nullptr;
    SplitterBar *picSeperator = nullptr;
    StatementTabStrip *tabs = nullptr;
    OutputPanes *Frame1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel[3] = {};
    // Shown in the status bar while a run is going (Esc does the same).
    QToolButton *cmdCancel = nullptr;
    MainCommands *commands = nullptr;

    // Commands, as the menus and toolbar run them.
    void mnuActionParse_Click();
    void mnuActionRun_Click();
    void mnuViewHideOutput_Click();
    void mnuViewSQLPane_Click();
    void mnuViewGridPane_Click();
    void mnuViewMsgPane_Click();
    void Toolbar1_ButtonClick(const QString &key);
    void RefreshCommandState();
    // A run goes on while the window answers; Cancel stops it.
    bool isRunning() const;
    void cmdCancel_Click();

    // ---- Commands: menus, toolbar, edit commands, options, help ----------
    // (frmMain_Commands.cpp; the File, Find and Connect bodies live with
    // their own areas.)
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileConnect_Click();
    void mnuFileConnectString_Click();
    void mnuFileMRU_Click(int index); // 1..4
    void mnuFileExit_Click();
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void mnuEditDelete_Click();
    void mnuEditSelectAll_Click();
    void mnuEditFind_Click();
    void mnuEditFindNext_Click();
    void mnuToolsOptions_Click();
    void mnuHelpHelp_Click();
    void mnuHelpOnline_Click();
    void mnuHelpAbout_Click();
    // index 0 the connection panel, 1 "INS", 2 "CAPS".
    void StatusBar1_PanelClick(int index);
    // mnuFileMRU(index): 0 the hidden separator, 1..4 the recent files.
    QAction *recentFileItem(int index) const;
    bool isIgnoringChanges() const { return mIgnoreChange; }
    // ---- end of commands ----------------------------------------------

    // State, for the tests and the commands of other parts.
    const StatementList &statements() const { return mStatements; }
    QString fileName() const { return mFileName; }
    bool isModified() const { return mModified; }
    bool outputHidden() const { return mOutputHidden; }
    bool isDragging() const { return mDragging; }
    qsizetype pageStart() const { return mPageStart; }
    const PaneGeometry &paneGeometry() const { return mGeometry; }
    LayoutMetrics layoutMetrics() const;

    static const QString kNewFileName; // "##NEWFILE##"

    // ---- Script documents: New, Open, Save, recent files, Find
    // (frmMain_Documents.cpp; the commands are declared above) ----
    // Offers to save a modified script; throws AppError 11 when the user
    // cancels or the save they asked for did not complete.
    void SaveIfDirty();
    void RefreshRecentFilesMenu();
    QString searchText() const { return mSearchText; }
    qsizetype searchStart() const { return mSearchStart; }
    ScriptEncoding scriptEncoding() const { return mScriptEncoding; }
    // ---- end of script documents ----

    // ---- Script editor: highlighting, statement marks (frmMain_Editor.cpp) ----
    // Applies the editor's options (highlighting on or off, the delimiter to
    // mark); run it again after the Options dialog changed them.
    void applyEditorOptions();
    // Selects the tab of statement `index`, turning to its page first; what a
    // click on the statement's mark in the editor's gutter does.
    void selectStatementTab(qsizetype index);

    // ---- Connections (frmMain_Connections.cpp; the commands are declared above) ----
    class dlgOpenConnection *connectDialog() const { return mConnectDialog; }
    // True after a statement failed because the link to the server went
    // away; the connection is closed then and Run connects again first.
    bool connectionLost() const { return mConnectionLost; }
private:
    void ShowConnectionState();
    bool CheckConnectionLost();
    class dlgOpenConnection *mConnectDialog = nullptr;
    bool mConnectionLost = false;
public:
    // ---- end of connections ----

Q_SIGNALS:
    // A run has ended: its report was answered and its tabs are built.
    void runFinished();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Start-up and shut-down.
    void StartUp(const QString &commandLine);
    void createControls();
    void wireCommands();
    void placeWindow();
    void placeSplitterAtStart();
    void CreateRecentFileMenuItems();
    void OpenFirstScript(const QString &commandLine);
    void OpenScriptFile(const QString &path);
    void setTabOrder();
    void OnFirstActivation();
    void SizeChanged();
    bool QueryUnload();
    void SaveOptions();
    void UpdateCaption();
    void rtbSQLScript_Change();

    // Layout.
    void ArrangePanes(ArrangeReason reason);
    void applyGeometry();
    void placeDockedBars();
    void picSeperator_MouseDown();
    void picSeperator_MouseMove(double yPixels);
    void picSeperator_MouseUp();
    void showPane(int32_t pane);

    // Statements and output (frmMain_Output.cpp).
    // Returns how many statements the text holds (0: nothing to run).
    qsizetype ParseScript(bool showTabs);
    void RunScript();
    void BuildStatementTabs(qsizetype pageStart);
    void tabs_Click();
    void PaneButton_Click(int32_t pane);
    qsizetype selectedStatement() const;
    void moveCaretToStatement(qsizetype index);
    void setStatusText(const QString &text);
    // The run (frmMain_Run.cpp).
    void createRun();
    void runStarted(qsizetype index, qsizetype count, const QString &text);
    void runStatementDone(qsizetype index, const SQLStatement &record);
    int32_t runPrompt(int32_t currentAction, qsizetype index);
    void runEnded(const RunReport &report, StatementList &statements, int32_t lastAction);
    void showRunningStatement(qsizetype index);
    void runRows(qsizetype index, const std::shared_ptr<const ResultSet> &results, qsizetype rows);
    void setRunningState(bool running);
    // True (and nothing done) when a run is going: for the commands that
    // would disturb it.
    bool refusedDuringRun() const;
    // Asks whether to cancel a run that is going and waits for it to end;
    // false when the user lets it go on.
    bool endRunBeforeClosing();
    // Script editor (frmMain_Editor.cpp): a mark at each parsed statement.
    void showStatementMarks();

    clsAppOptions &mOptions;
    Connection &mConnection;
    Prompts &mPrompts;
    QWidget *mClient = nullptr;
    std::unique_ptr<ScriptFontBinding> mFontBinding;

    StatementList mStatements;
    QString mFileName;
    // How the script's file was written, to write it back the same way.
    ScriptEncoding mScriptEncoding = ScriptEncoding::Utf8;
    bool mScriptBom = false;
    bool mModified = false;
    bool mOutputHidden = true;
    bool mDragging = false;
    bool mInitialized = false;
    bool mIgnoreChange = false;
    bool mFirstActive = false;
    bool mOptionsSaved = false;
    qsizetype mPageStart = 0;
    bool mBuildingTabs = false;
    // Where the last parsed text began in the editor (the selection start when
    // only a selection was parsed), to find statements in the editor again.
    qsizetype mParsedOffset = 0;
    // Edits made in the editor since the last parse, to find statements again.
    EditShifts mEditsSinceParse;
    KeyboardIndicators *mKeyboard = nullptr;

    PaneGeometry mGeometry;

    // The run.
    std::unique_ptr<StreamingExecutor> mExecutor;
    std::unique_ptr<ScriptRun> mRun;
    std::unique_ptr<dlgSQLError> mErrorDialog;
    QString mSavedStatus;
    // The tabs follow the running statement until the user picks one.
    bool mFollowRun = false;
    bool mClosing = false;

    // ---- Script documents (frmMain_Documents.cpp) ----
    bool SaveScript(bool askForName);
    FileDialogRequest scriptFileDialog(const QString &title) const;
    void reportFailure(const AppError &error);
    void FindNextMatch();
    QString mSearchText;
    qsizetype mSearchStart = 0;
    // The name chosen at the previous use of the file dialog.
    QString mDialogFileName;
    // ---- end of script documents ----
};

} // namespace cvls
