// The Connect and Current Connect String commands and the connection panel.
#include "mainwindow/frmMain.h"

#include "connections/ConnectionStrings.h"
#include "dialogs/dlgConnString.h"
#include "dialogs/dlgOpenConnection.h"
#include "execution/Connection.h"
#include "execution/StatementExecutor.h"
#include "settings/clsAppOptions.h"
#include "ui/Prompts.h"

#include <QLabel>

namespace cvls {

namespace {
const QString kNoConnection = QStringLiteral("No current ODBC data connection");

// The link to the server is gone: communication failure, connection not
// open, link failure.
bool IsConnectionLostState(const QString &sqlstate)
{
    return sqlstate == u"08S01" || sqlstate == u"08003" || sqlstate == u"08007";
}
} // namespace

void frmMain::mnuFileConnect_Click()
{
    if (refusedDuringRun())
        return;
    if (!mConnectDialog)
        mConnectDialog = new dlgOpenConnection(mOptions, mConnection, mPrompts, this);
    mConnectDialog->Form_Load();
    mPrompts.showModal(*mConnectDialog);
    ShowConnectionState();
    RefreshCommandState();
}

void frmMain::ShowConnectionState()
{
    QLabel *panel = StatusPanel[0];
    if (mConnection.State() != Connection::adStateOpen) {
        // The panel keeps saying why until a connection is made.
        if (mConnectionLost)
            return;
        panel->setText(kNoConnection);
        panel->setToolTip(kNoConnection);
        return;
    }
    const QString type = mOptions.LastConnType();
    const QString prefix = type == u"1"   ? QStringLiteral("File = ")
                           : type == u"2" ? QStringLiteral("Connect String = ")
                                          : QStringLiteral("DSN = ");
    mConnectionLost = false;
    panel->setText(prefix + mOptions.LastConnText());
    panel->setToolTip(StripPassword(mConnection.ConnectionString()));
}

bool frmMain::CheckConnectionLost()
{
    for (const SQLStatement &s : std::as_const(mStatements)) {
        if (s.Status != ssError || !s.Details || !IsConnectionLostState(s.Details->sqlstate))
            continue;
        // Every later statement would fail the same way: the next Run
        // connects again first.
        mConnection.Close();
        mConnectionLost = true;
        const QString reason = s.Message.section(u'\n', 0, 0).trimmed();
        StatusPanel[0]->setText(QStringLiteral("Connection lost: ") + reason);
        StatusPanel[0]->setToolTip(StatusPanel[0]->text());
        return true;
    }
    return false;
}

void frmMain::mnuFileConnectString_Click()
{
    // The connection belongs to the run's thread until it ends.
    if (refusedDuringRun())
        return;
    dlgConnString dialog(mConnection, this);
    mPrompts.showModal(dialog);
}

void frmMain::StatusBar1_PanelClick(int index)
{
    if (index == 0)
        mnuFileConnectString_Click();
}

} // namespace cvls
