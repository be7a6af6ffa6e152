/*
 * Turns a snapshot of the window's state into the flags for its menu items and toolbar buttons. It
 * keeps nothing between calls, so the caller has to compute and apply the flags again after an
 * input changes.
 */
#include "mainwindow/CommandState.h"

#include "parsing/ScriptSplitter.h"

namespace cvls {

CommandState ComputeCommandState(const CommandInputs &in)
{
    CommandState s;
    const bool idle = !in.running;
    s.mnuFileNew = s.mnuFileOpen = s.mnuFileMRU = idle;
    s.mnuFileConnect = s.mnuFileConnectString = s.mnuToolsOptions = idle;
    // An emptied script can still be saved over a file that exists.
    s.mnuFileSave = !in.editorEmpty || in.fileExists;
    s.mnuFileSaveAs = in.fileExists;
    s.mnuEditCopy = s.mnuEditCut = in.selectionLength >= 1;
    s.mnuEditPaste = in.clipboardHasText;
    s.mnuEditUndo = in.undoAvailable;
    s.mnuEditRedo = in.redoAvailable;
    s.mnuViewHideOutput = in.outputHidden;
    // With the output hidden no pane is checked, even though selectedPane still names one.
    s.mnuViewSQLPane = !in.outputHidden && in.selectedPane == opSQL;
    s.mnuViewGridPane = !in.outputHidden && in.selectedPane == opData;
    s.mnuViewMsgPane = !in.outputHidden && in.selectedPane == opMessage;
    s.mnuActionRun = s.mnuActionParse = !in.editorEmpty && idle;
    s.toolNew = s.toolOpen = s.toolConnect = s.toolParse = idle;
    s.toolHide = in.outputHidden;
    s.toolPaneSQL = s.mnuViewSQLPane;
    s.toolPaneData = s.mnuViewGridPane;
    s.toolPaneMsg = s.mnuViewMsgPane;
    // Toolbar flags copy the menu flags set above, so those assignments must come first.
    s.toolRun = s.mnuActionRun;
    s.mnuActionRunStatement = s.toolRunStatement = s.mnuActionRun;
    s.mnuActionNextFailure = s.mnuActionPreviousFailure = in.hasFailures && idle;
    return s;
}

} // namespace cvls
