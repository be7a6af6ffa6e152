#pragma once

#include "documents/ScriptFile.h"
#include "layout/PaneLayout.h"
#include "parsing/ScriptSplitter.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;

namespace cvls {

class clsAppOptions;
class Connection;
class MainCommands;
class OutputPanes;
class Prompts;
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
    QPlainTextEdit *rtbSQLScript = nullptr;
    SplitterBar *picSeperator = nullptr;
    StatementTabStrip *tabs = nullptr;
    OutputPanes *Frame1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel[3] = {};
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

    // ---- Connections (frmMain_Connections.cpp) ----
    void mnuFileConnect_Click();
    void mnuFileConnectString_Click();
    // index 0 is the connection panel.
    void StatusBar1_PanelClick(int index);
    class dlgOpenConnection *connectDialog() const { return mConnectDialog; }
private:
    void ShowConnectionState();
    class dlgOpenConnection *mConnectDialog = nullptr;
public:
    // ---- end of connections ----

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
    void ParseScript(bool showTabs);
    void RunScript();
    void BuildStatementTabs(qsizetype pageStart);
    void tabs_Click();
    void PaneButton_Click(int32_t pane);
    qsizetype selectedStatement() const;
    void moveCaretToStatement(qsizetype index);
    void setStatusText(const QString &text);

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
    // When the progress text was last painted and what that took (ns).
    QElapsedTimer mStatusPainted;
    qint64 mStatusPaintCost = 0;

    PaneGeometry mGeometry;
};

} // namespace cvls
