// The Connect and Current Connect String commands and the connection panel.
#include "mainwindow/frmMain.h"

#include "connections/ConnectionStrings.h"
#include "dialogs/dlgConnString.h"
#include "dialogs/dlgOpenConnection.h"
#include "execution/Connection.h"
#include "settings/clsAppOptions.h"
#include "ui/Prompts.h"

#include <QLabel>

namespace cvls {

namespace {
const QString kNoConnection = QStringLiteral("No current ODBC data connection");
} // namespace

void frmMain::mnuFileConnect_Click()
{
    if (refusedDuringRun())
        return;
    if (!mConnectDialog)
        mConnectDialog = new dlgOpenConnection(mOptions, mConnection, mPrompts, this);
    mConnectDialog->Form_Load();
    mPrompts.openConnection(*mConnectDialog);
    ShowConnectionState();
    RefreshCommandState();
}

void frmMain::ShowConnectionState()
{
    QLabel *panel = StatusPanel[0];
    if (mConnection.State() != Connection::adStateOpen) {
        panel->setText(kNoConnection);
        panel->setToolTip(kNoConnection);
        return;
    }
    const QString type = mOptions.LastConnType();
    const QString prefix = type == u"1"   ? QStringLiteral("File = ")
                           : type == u"2" ? QStringLiteral("Connect String = ")
                                          : QStringLiteral("DSN = ");
    panel->setText(prefix + mOptions.LastConnText());
    panel->setToolTip(StripPassword(mConnection.ConnectionString()));
}

void frmMain::mnuFileConnectString_Click()
{
    // The connection belongs to the run's thread until it ends.
    if (refusedDuringRun())
        return;
    dlgConnString dialog(mConnection, this);
    mPrompts.connectionString(dialog);
}

void frmMain::StatusBar1_PanelClick(int index)
{
    if (index == 0)
        mnuFileConnectString_Click();
}

} // namespace cvls
