// Placeholders for commands whose bodies come with the files, find and
// connection work; this file goes when they arrive.
#include "mainwindow/frmMain.h"

namespace cvls {

void frmMain::mnuFileNew_Click() {}
void frmMain::mnuFileOpen_Click() {}
void frmMain::mnuFileSave_Click() {}
void frmMain::mnuFileSaveAs_Click() {}
void frmMain::mnuFileConnect_Click() {}
void frmMain::mnuFileConnectString_Click() {}
void frmMain::mnuFileMRU_Click(int) {}
void frmMain::mnuFileExit_Click() {}
void frmMain::mnuEditFind_Click() {}
void frmMain::mnuEditFindNext_Click() {}
void frmMain::StatusBar1_PanelClick(int) {}

} // namespace cvls
