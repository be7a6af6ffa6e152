// The main window's commands: menus and toolbar wired to the parts that do
// the work, the command state, the edit commands, Options, Help and About.
#include "mainwindow/frmMain.h"

#include "common/AppError.h"
#include "dialogs/dlgAbout.h"
#include "dialogs/frmOptions.h"
#include "documents/PathParts.h"
#include "execution/Connection.h"
#include "mainwindow/CommandState.h"
#include "mainwindow/KeyboardIndicators.h"
#include "mainwindow/MainCommands.h"
#include "panes/OutputPanes.h"
#include "settings/clsAppOptions.h"
#include "ui/ScriptEditor.h"
#include "ui/HelpWindow.h"
#include "ui/OpenUrl.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <functional>

namespace cvls {

namespace {

// Turns a click on a status bar panel into the window's panel click.
class PanelClicks : public QObject
{
public:
    // One object serves several panels: the callback receives the index that watch() was given for
    // the clicked one.
    PanelClicks(QObject *parent, std::function<void(int)> clicked)
        : QObject(parent), mClicked(std::move(clicked))
    {
    }
    void watch(QWidget *panel, int index)
    {
        // The index is stored on the panel itself as a dynamic property, and eventFilter reads it
        // back from the watched object. Watching a panel again with another index replaces the
        // first.
        panel->setProperty("panelIndex", index);
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The click counts when the left button is released; a press alone or another button does
        // nothing here.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            mClicked(watched->property("panelIndex").toInt());
            // True ends the event here, so the label does not see this release. All other events
            // return false and go on to the panel as usual.
            return true;
        }
        return false;
    }

private:
    std::function<void(int)> mClicked;
};

} // namespace

// Needs the controls and all parts to exist, because it connects to their pointers directly. Where
// a part does the work, the part itself is the receiver, so the menu path skips the window's
// forwarding methods of the same names; the toolbar path uses them.
void frmMain::wireCommands()
{
    MainCommands *c = mCommands;
    const std::pair<QAction *, void (frmMain::*)()> items[] = {
        {c->mnuFileExit, &frmMain::mnuFileExit_Click},
        {c->mnuEditUndo, &frmMain::mnuEditUndo_Click},
        {c->mnuEditRedo, &frmMain::mnuEditRedo_Click},
        {c->mnuEditCut, &frmMain::mnuEditCut_Click},
        {c->mnuEditCopy, &frmMain::mnuEditCopy_Click},
        {c->mnuEditPaste, &frmMain::mnuEditPaste_Click},
        {c->mnuEditDelete, &frmMain::mnuEditDelete_Click},
        {c->mnuEditSelectAll, &frmMain::mnuEditSelectAll_Click},
        {c->mnuViewHideOutput, &frmMain::mnuViewHideOutput_Click},
        {c->mnuViewSQLPane, &frmMain::mnuViewSQLPane_Click},
        {c->mnuViewGridPane, &frmMain::mnuViewGridPane_Click},
        {c->mnuViewMsgPane, &frmMain::mnuViewMsgPane_Click},
        {c->mnuToolsOptions, &frmMain::mnuToolsOptions_Click},
        {c->mnuHelpHelp, &frmMain::mnuHelpHelp_Click},
        {c->mnuHelpOnline, &frmMain::mnuHelpOnline_Click},
        {c->mnuHelpAbout, &frmMain::mnuHelpAbout_Click},
    };
    for (const auto &[action, command] : items)
        connect(action, &QAction::triggered, this, command);
    ScriptDocument *d = mDocument;
    // A second table is needed because a pointer to a ScriptDocument method has another type than
    // one to a frmMain method.
    const std::pair<QAction *, void (ScriptDocument::*)()> documentItems[] = {
        {c->mnuFileNew, &ScriptDocument::mnuFileNew_Click},
        {c->mnuFileOpen, &ScriptDocument::mnuFileOpen_Click},
        {c->mnuFileSave, &ScriptDocument::mnuFileSave_Click},
        {c->mnuFileSaveAs, &ScriptDocument::mnuFileSaveAs_Click},
        {c->mnuEditFind, &ScriptDocument::mnuEditFind_Click},
        {c->mnuEditFindNext, &ScriptDocument::mnuEditFindNext_Click},
        {c->mnuEditFindPrevious, &ScriptDocument::mnuEditFindPrevious_Click},
        {c->mnuEditReplace, &ScriptDocument::mnuEditReplace_Click},
    };
    for (const auto &[action, command] : documentItems)
        connect(action, &QAction::triggered, d, command);
    // Starts at 1 because item 0 is the separator. The index is captured by value, so each item
    // keeps its own number after the loop has gone on, and d as the context ends the connection
    // with the document.
    for (int i = 1; i <= 4; ++i)
        connect(c->mnuFileMRU[i], &QAction::triggered, d, [d, i] { d->mnuFileMRU_Click(i); });
    ConnectionController *k = mConnectionPart;
    connect(c->mnuFileConnect, &QAction::triggered, k, &ConnectionController::mnuFileConnect_Click);
    connect(c->mnuFileConnectString, &QAction::triggered, k,
            &ConnectionController::mnuFileConnectString_Click);
    connect(c->mnuActionParse, &QAction::triggered, mRun, &RunController::mnuActionParse_Click);
    connect(c->mnuActionRun, &QAction::triggered, mRun, &RunController::mnuActionRun_Click);
    connect(c->mnuActionRunStatement, &QAction::triggered, mRun,
            &RunController::mnuActionRunStatement_Click);
    connect(c->mnuActionNextFailure, &QAction::triggered, mRun,
            &RunController::mnuActionNextFailure_Click);
    connect(c->mnuActionPreviousFailure, &QAction::triggered, mRun,
            &RunController::mnuActionPreviousFailure_Click);
    connect(c, &MainCommands::toolbarButtonClicked, this, &frmMain::Toolbar1_ButtonClick);

    // The window is the parent and so deletes the filter; the lambda's captured window therefore
    // outlives it as an object.
    auto *clicks = new PanelClicks(this, [this](int index) { StatusBar1_PanelClick(index); });
    for (int i = 0; i < 3; ++i)
        clicks->watch(mStatusPanels[i], i);
    mKeyboard = new KeyboardIndicators(mEditor, mStatusPanels[1], mStatusPanels[2], this);
}

// Accepts 0 to 4; an index such as -1 or 5 gives null instead of reading beyond the array.
QAction *frmMain::recentFileItem(int index) const
{
    return index >= 0 && index <= 4 ? mCommands->mnuFileMRU[index] : nullptr;
}

void frmMain::Toolbar1_ButtonClick(const QString &key)
{
    // The buttons run their commands whatever the state of the menu items.
    static const std::pair<const char *, void (frmMain::*)()> commandsByKey[] = {
        {"NEW", &frmMain::mnuFileNew_Click},
        {"OPEN", &frmMain::mnuFileOpen_Click},
        {"SAVE", &frmMain::mnuFileSave_Click},
        {"CUT", &frmMain::mnuEditCut_Click},
        {"COPY", &frmMain::mnuEditCopy_Click},
        {"PASTE", &frmMain::mnuEditPaste_Click},
        {"FIND", &frmMain::mnuEditFind_Click},
        {"CONNECT", &frmMain::mnuFileConnect_Click},
        {"PARSE", &frmMain::mnuActionParse_Click},
        {"RUN", &frmMain::mnuActionRun_Click},
        {"HIDE", &frmMain::mnuViewHideOutput_Click},
        {"PANESQL", &frmMain::mnuViewSQLPane_Click},
        {"PANEDATA", &frmMain::mnuViewGridPane_Click},
        {"PANEMSG", &frmMain::mnuViewMsgPane_Click},
        {"HELP", &frmMain::mnuHelpHelp_Click},
        {"RUNSTATEMENT", &frmMain::mnuActionRunStatement_Click},
    };
    // Keys are compared exactly, including case, so "run" would not match "RUN". The first match
    // runs and ends the search; an unknown key does nothing.
    for (const auto &[name, command] : commandsByKey) {
        if (key == QLatin1String(name)) {
            (this->*command)();
            return;
        }
    }
}

// Collects the inputs from the editor, the clipboard, the document and the run, lets
// ComputeCommandState decide, and has the command set show the result. Nothing is remembered
// between calls, so it can be called at any time once the document part exists.
void frmMain::RefreshCommandState()
{
    // Per keystroke and caret move: the editor's length and selection only,
    // never its text, and the file system once.
    CommandInputs in;
    in.editorEmpty = mEditor->document()->isEmpty();
    const QTextCursor cursor = mEditor->textCursor();
    // The end is never before the start, whichever way the text was selected: an anchor at 12 and
    // a caret at 5 give 12 - 5 = 7. Without a selection the length is 0.
    in.selectionLength = cursor.selectionEnd() - cursor.selectionStart();
    // Without a clipboard or data on it, the input keeps its initial value.
    if (const QClipboard *clipboard = QApplication::clipboard())
        if (const QMimeData *data = clipboard->mimeData())
            in.clipboardHasText = !data->text().isEmpty();
    in.undoAvailable = mEditor->document()->isUndoAvailable();
    in.redoAvailable = mEditor->document()->isRedoAvailable();
    in.fileExists = FileExists(mDocument->fileName());
    in.outputHidden = mOutputHidden;
    in.selectedPane = mPanes->selectedPane();
    // mRun is null until createParts has made the run and again once the destructor has deleted
    // it; both then count as not running and without failures.
    in.running = mRun && mRun->isRunning();
    in.hasFailures = mRun && mRun->hasFailures();
    mCommands->apply(ComputeCommandState(in));
}

// ---- Edit commands: always on the script editor -------------------------

void frmMain::mnuFileExit_Click()
{
    // close() returns false when closeEvent refused, for instance because the run was not ended.
    // The window then stays in use, so its commands are brought up to date.
    if (!close())
        RefreshCommandState();
}

void frmMain::StatusBar1_PanelClick(int index)
{
    // Only the connection panel reacts; clicks on the two keyboard panels end here without effect.
    if (index == 0)
        mConnectionPart->mnuFileConnectString_Click();
}

void frmMain::mnuEditUndo_Click()
{
    // The focus moves to the editor first, so the user sees the caret in the place the command
    // changes, even when it was chosen from another pane.
    mEditor->setFocus();
    mEditor->undo();
}

void frmMain::mnuEditRedo_Click()
{
    mEditor->setFocus();
    mEditor->redo();
}

void frmMain::mnuEditCut_Click()
{
    // The toolbar calls this whatever the state of the menu item, so the selection is tested here
    // too. Without one, the focus stays where it was.
    if (!mEditor->textCursor().hasSelection())
        return;
    mEditor->setFocus();
    mEditor->cut();
}

void frmMain::mnuEditCopy_Click()
{
    // As for Cut, an empty selection leaves the focus alone.
    if (!mEditor->textCursor().hasSelection())
        return;
    mEditor->setFocus();
    mEditor->copy();
}

void frmMain::mnuEditPaste_Click()
{
    mEditor->setFocus();
    mEditor->paste();
}

void frmMain::mnuEditDelete_Click()
{
    mEditor->setFocus();
    // The selection, or the character after the caret.
    QTextCursor cursor = mEditor->textCursor();
    // With the caret at the end of the script and nothing selected, there is no character to
    // remove and the text stays the same.
    cursor.deleteChar();
    // textCursor() returned a copy, so it is handed back to put the editor's own caret where the
    // deletion left it.
    mEditor->setTextCursor(cursor);
}

void frmMain::mnuEditSelectAll_Click()
{
    // Unlike the other edit commands, this one does not move the focus to the editor.
    mEditor->selectAll();
}

// ---- Tools and Help --------------------------------------------------------

void frmMain::mnuToolsOptions_Click()
{
    // The options are shared by reference with the run, so they are not edited while it works.
    if (isRunning())
        return;
    // A new font shown in the panes is no change of the script.
    mDocument->setIgnoringChanges(true);
    try {
        frmOptions dialog(mOptions, mPrompts, this);
        // When State() is 0 the choice is offered without asking further; supportsTransactions()
        // is consulted only for other states.
        dialog.setTransactionsAvailable(mConnection.State() == 0 || mConnection.supportsTransactions());
        mPrompts.showModal(dialog);
        // After Cancel neither the editor nor the kept runs are touched.
        if (!dialog.IsCancelled()) {
            applyEditorOptions();
            mRun->applyKeptRunsOption();
        }
    } catch (const AppError &e) {
        // Changes count again before the failure is reported, so the message is not shown with the
        // document still ignoring them. The same call after the block serves the normal path and
        // changes nothing here.
        mDocument->setIgnoringChanges(false);
        mDocument->reportFailure(e);
    }
    mDocument->setIgnoringChanges(false);
}

void frmMain::applyEditorOptions()
{
    mEditor->setHighlighting(mOptions.SyntaxHighlighting());
    mEditor->setDelimiter(mOptions.Delimitor());
}

void frmMain::mnuHelpHelp_Click()
{
    showHelpWindow(this);
}

void frmMain::mnuHelpOnline_Click()
{
    OpenURL(MakerWebSite());
}

void frmMain::mnuHelpAbout_Click()
{
    // The dialog lives on the stack, so it exists only until showModal() returns.
    dlgAbout dialog(this);
    mPrompts.showModal(dialog);
}

} // namespace cvls
