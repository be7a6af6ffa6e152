#pragma once

#include <QtGlobal>
#include <cstdint>

namespace cvls {

// What the enabled, checked and pressed states are computed from.
struct CommandInputs
{
    bool editorEmpty = true;
    qsizetype selectionLength = 0;
    bool clipboardHasText = false;
    bool undoAvailable = false; // the editor's undo and redo history
    bool redoAvailable = false;
    bool fileExists = false; // FileExists(mFileName)
    bool outputHidden = true;
    int32_t selectedPane = -1; // OutputPane of the selected pane button
    // A run holds the connection and the statement list: the commands that
    // would replace the script, use the connection or start another run are
    // off until it ends.
    bool running = false;
    // The last run left failed statements to go to.
    bool hasFailures = false;
};

// The result: one flag per menu item or toolbar button that code ever
// changes. Everything else stays enabled.
struct CommandState
{
    bool mnuFileNew = true;
    bool mnuFileOpen = true;
    bool mnuFileMRU = true; // the four recent files
    bool mnuFileSave = false;
    bool mnuFileSaveAs = false;
    bool mnuFileConnect = true;
    bool mnuFileConnectString = true;
    bool mnuEditCopy = false;
    bool mnuEditCut = false;
    bool mnuEditPaste = false;
    bool mnuEditUndo = false;
    bool mnuEditRedo = false;
    bool mnuViewHideOutput = false; // checked
    bool mnuViewSQLPane = false;    // checked
    bool mnuViewGridPane = false;   // checked
    bool mnuViewMsgPane = false;    // checked
    bool mnuActionRun = false;
    bool mnuActionParse = false;
    bool mnuToolsOptions = true;
    bool toolNew = true;
    bool toolOpen = true;
    bool toolConnect = true;
    bool toolParse = true;
    bool toolHide = false;     // pressed
    bool toolPaneSQL = false;  // pressed
    bool toolPaneData = false; // pressed
    bool toolPaneMsg = false;  // pressed
    bool toolRun = false;      // enabled
    bool mnuActionRunStatement = false;
    bool mnuActionNextFailure = false;
    bool mnuActionPreviousFailure = false;
    bool toolRunStatement = false;
};

// The one place that decides which commands are on.
CommandState ComputeCommandState(const CommandInputs &in);

} // namespace cvls
