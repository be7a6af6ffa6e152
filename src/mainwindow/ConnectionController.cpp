#include "mainwindow/ConnectionController.h"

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

ConnectionController::ConnectionController(Connection &connection, clsAppOptions &options,
                                           Prompts &prompts, QLabel &panel, QWidget &owner)
    : QObject(&owner), mConnection(connection), mOptions(options), mPrompts(prompts),
      mPanel(panel), mOwner(owner)
{
    mPanel.setText(kNoConnection);
    mPanel.setToolTip(kNoConnection);
}

bool ConnectionController::isOpen() const
{
    return mConnection.State() == Connection::adStateOpen;
}

void ConnectionController::mnuFileConnect_Click()
{
    if (refused())
        return;
    if (!mConnectDialog)
        mConnectDialog = new dlgOpenConnection(mOptions, mConnection, mPrompts, &mOwner);
    mConnectDialog->setOnOpened(mOnOpened);
    mConnectDialog->Form_Load();
    mPrompts.showModal(*mConnectDialog);
    ShowConnectionState();
    Q_EMIT changed();
}

void ConnectionController::ShowConnectionState()
{
    if (!isOpen()) {
        // The panel keeps saying why until a connection is made.
        if (mConnectionLost)
            return;
        mPanel.setText(kNoConnection);
        mPanel.setToolTip(kNoConnection);
        return;
    }
    mConnectionLost = false;
    const QString type = mOptions.LastConnType();
    const QString prefix = type == u"1"   ? QStringLiteral("File = ")
                           : type == u"2" ? QStringLiteral("Connect String = ")
                                          : QStringLiteral("DSN = ");
    mPanel.setText(prefix + mOptions.LastConnText());
    mPanel.setToolTip(StripPassword(mConnection.ConnectionString()));
}

bool ConnectionController::CheckConnectionLost(const StatementList &statements)
{
    const SQLStatement *failed = nullptr;
    const SQLStatement *lost = nullptr;
    for (const SQLStatement &s : statements) {
        if (s.Status != ssError)
            continue;
        if (!failed)
            failed = &s;
        if (s.Details && IsConnectionLostState(s.Details->sqlstate)) {
            lost = &s;
            break;
        }
    }
    // A server that ends the session says so in its own words (PostgreSQL:
    // 57P01); the driver then reports the connection dead.
    if (!lost && failed && !isOpen())
        lost = failed;
    if (!lost)
        return false;
    // Every later statement would fail the same way: the next Run
    // connects again first.
    mConnection.Close();
    mConnectionLost = true;
    const QString reason = lost->Message.section(u'\n', 0, 0).trimmed();
    mPanel.setText(QStringLiteral("Connection lost: ") + reason);
    mPanel.setToolTip(mPanel.text());
    return true;
}

bool ConnectionController::readyToRun()
{
    // After a lost connection Run offers to connect again, then goes on.
    if (!isOpen() && mConnectionLost)
        mnuFileConnect_Click();
    if (isOpen())
        return true;
    if (!mConnectionLost) {
        mPrompts.message(&mOwner,
                         QStringLiteral("Please open a database connection before trying to "
                                        "execute the script."),
                         QStringLiteral("No connection open"), PromptButtons::Ok,
                         PromptIcon::None);
    }
    return false;
}

void ConnectionController::mnuFileConnectString_Click()
{
    // The connection belongs to the run's thread until it ends.
    if (refused())
        return;
    dlgConnString dialog(mConnection, &mOwner);
    mPrompts.showModal(dialog);
}

} // namespace cvls
