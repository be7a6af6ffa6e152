// Placeholders for commands whose bodies come with the files, find and
// connection work; this file goes when they arrive.
#include "mainwindow/frmMain.h"

namespace cvls {

void frmMain::mnuFileConnect_Click() {}
void frmMain::mnuFileConnectString_Click() {}
void frmMain::StatusBar1_PanelClick(int) {}

} // namespace cvls
