#pragma once

#include "layout/PaneLayout.h"
#include "mainwindow/ConnectionController.h"
#include "mainwindow/RunController.h"
#include "mainwindow/ScriptDocument.h"
#include "ui/ScriptEditor.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace cvls {

class clsAppOptions;
class Connection;
class HistoryPanel;
class KeyboardIndicators;
class MainCommands;
class OutputPanes;
class Prompts;
class ScriptEditor;
class SchemaDock;
class ScriptFontBinding;
class SplitterBar;
class StatementTabStrip;

// The main window and the program's composition root. It builds the
// controls and the three parts that hold the window's state (the script
// document, the run, the connection), wires menus and toolbar to them, and
// keeps only the layout: where the panes lie, whether the output shows.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    // commandLine: the whole argument text, taken as one path.
    frmMain(clsAppOptions &options, Connection &connection, Prompts &prompts,
            const QString &commandLine = {}, QWidget *parent = nullptr);
    ~frmMain() override;

    // The parts.
    ScriptDocument &document() const { return *mDocument; }
    RunController &run() const { return *mRun; }
    ConnectionController &connectionPart() const { return *mConnectionPart; }
    SchemaDock &schema() const { return *mSchema; }

    // The controls, for the tests and tools that look at them.
    QToolBar *Toolbar1() const { return mToolbar; }
    ScriptEditor *rtbSQLScript() const { return mEditor; }
    SplitterBar *picSeperator() const { return mSplitter; }
    StatementTabStrip *tabs() const { return mTabs; }
    OutputPanes *Frame1() const { return mPanes; }
    QStatusBar *StatusBar1() const { return mStatusBar; }
    // 0 the connection (and a run's progress), 1 "INS", 2 "CAPS".
    QLabel *StatusPanel(int index) const { return mStatusPanels[index]; }
    QToolButton *cmdCancel() const { return mRun->cmdCancel(); }
    MainCommands *commands() const { return mCommands; }
    HistoryPanel *historyPanel() const { return mHistoryPanel; }
    // mnuFileMRU(index): 0 the hidden separator, 1..4 the recent files.
    QAction *recentFileItem(int index) const;

    // Commands, as the menus and toolbar run them; each part does the work
    // of its own (frmMain_Commands.cpp).
    void mnuFileNew_Click() { mDocument->mnuFileNew_Click(); }
    void mnuFileOpen_Click() { mDocument->mnuFileOpen_Click(); }
    void mnuFileSave_Click() { mDocument->mnuFileSave_Click(); }
    void mnuFileSaveAs_Click() { mDocument->mnuFileSaveAs_Click(); }
    void mnuFileMRU_Click(int index) { mDocument->mnuFileMRU_Click(index); }
    void mnuFileConnect_Click() { mConnectionPart->mnuFileConnect_Click(); }
    void mnuFileConnectString_Click() { mConnectionPart->mnuFileConnectString_Click(); }
    void mnuFileExit_Click();
    void mnuEditUndo_Click();
    void mnuEditRedo_Click();
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void mnuEditDelete_Click();
    void mnuEditSelectAll_Click();
    void mnuEditFind_Click() { mDocument->mnuEditFind_Click(); }
    void mnuEditFindNext_Click() { mDocument->mnuEditFindNext_Click(); }
    void mnuEditFindPrevious_Click() { mDocument->mnuEditFindPrevious_Click(); }
    void mnuEditReplace_Click() { mDocument->mnuEditReplace_Click(); }
    void mnuViewHideOutput_Click();
    void mnuViewSQLPane_Click();
    void mnuViewGridPane_Click();
    void mnuViewMsgPane_Click();
    void mnuActionParse_Click() { mRun->mnuActionParse_Click(); }
    void mnuActionRun_Click() { mRun->mnuActionRun_Click(); }
    void mnuActionRunStatement_Click() { mRun->mnuActionRunStatement_Click(); }
    void mnuToolsOptions_Click();
    void mnuHelpHelp_Click();
    void mnuHelpOnline_Click();
    void mnuHelpAbout_Click();
    void Toolbar1_ButtonClick(const QString &key);
    // index 0 the connection panel, 1 "INS", 2 "CAPS".
    void StatusBar1_PanelClick(int index);
    void cmdCancel_Click() { mRun->cmdCancel_Click(); }
    void RefreshCommandState();

    // State, for the tests (each part holds its own).
    bool isRunning() const { return mRun->isRunning(); }
    const StatementList &statements() const { return mRun->statements(); }
    qsizetype pageStart() const { return mRun->pageStart(); }
    QString fileName() const { return mDocument->fileName(); }
    bool isModified() const { return mDocument->isModified(); }
    bool isIgnoringChanges() const { return mDocument->isIgnoringChanges(); }
    ScriptEncoding scriptEncoding() const { return mDocument->scriptEncoding(); }
    QString searchText() const { return mDocument->searchText(); }
    qsizetype searchStart() const { return mDocument->searchStart(); }
    void SaveIfDirty() { mDocument->SaveIfDirty(); }
    void RefreshRecentFilesMenu() { mDocument->RefreshRecentFilesMenu(); }
    class dlgOpenConnection *connectDialog() const { return mConnectionPart->connectDialog(); }
    bool connectionLost() const { return mConnectionPart->connectionLost(); }
    bool outputHidden() const { return mOutputHidden; }
    bool isDragging() const { return mDragging; }
    const PaneGeometry &paneGeometry() const { return mGeometry; }
    LayoutMetrics layoutMetrics() const;

    // Applies the editor's options (highlighting on or off, the delimiter to
    // mark); run it again after the Options dialog changed them.
    void applyEditorOptions();
    void selectStatementTab(qsizetype index) { mRun->selectStatementTab(index); }

Q_SIGNALS:
    // A run has ended: its report was answered and its tabs are built.
    void runFinished();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Start-up and shut-down (frmMain.cpp).
    void StartUp(const QString &commandLine);
    void createControls();
    void createStatusPanels();
    void createParts();
    void createHistoryPanel(); // frmMain_History.cpp
    void wireCommands();
    void placeWindow();
    void placeSplitterAtStart();
    void setTabOrder();
    // Keyboard moves (frmMain_Keyboard.cpp).
    void createKeyboardShortcuts();
    void stepStatementTab(int step);
    QList<QWidget *> focusAreas() const;
    void moveFocusArea(bool forward);
    void OnFirstActivation();
    void SizeChanged();
    void SaveOptions();
    void UpdateCaption();

    // Layout (frmMain_Layout.cpp).
    void ArrangePanes(ArrangeReason reason);
    void applyGeometry();
    void placeDockedBars();
    void picSeperator_MouseDown();
    void picSeperator_MouseMove(double yPixels);
    void picSeperator_MouseUp();
    void showPane(int32_t pane);
    void showOutput();

    clsAppOptions &mOptions;
    Connection &mConnection;
    Prompts &mPrompts;

    QWidget *mClient = nullptr;
    QToolBar *mToolbar = nullptr;
    ScriptEditor *mEditor = nullptr;
    SplitterBar *mSplitter = nullptr;
    StatementTabStrip *mTabs = nullptr;
    OutputPanes *mPanes = nullptr;
    QStatusBar *mStatusBar = nullptr;
    QLabel *mStatusPanels[3] = {};
    HistoryPanel *mHistoryPanel = nullptr;
    MainCommands *mCommands = nullptr;
    KeyboardIndicators *mKeyboard = nullptr;
    std::unique_ptr<ScriptFontBinding> mFontBinding;

    ScriptDocument *mDocument = nullptr;
    ConnectionController *mConnectionPart = nullptr;
    RunController *mRun = nullptr;
    SchemaDock *mSchema = nullptr;

    PaneGeometry mGeometry;
    bool mOutputHidden = true;
    bool mDragging = false;
    bool mInitialized = false;
    bool mFirstActive = false;
    bool mOptionsSaved = false;
};

} // namespace cvls
