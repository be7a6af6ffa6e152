#pragma once

#include "connections/ConnectionRequest.h"
#include "parsing/ScriptSplitter.h"

#include <QObject>
#include <functional>

class QLabel;
class QWidget;

namespace cvls {

class Connection;
class Prompts;
class clsAppOptions;
class dlgOpenConnection;

// The window's connection: the one Connection the runs use, the status
// panel that tells what it is connected to (or why it is not), the Connect
// and Current Connect String commands, and the state after the server went
// away. The panel also shows a run's progress; this part writes it only
// when the connection changes.
class ConnectionController : public QObject
{
    Q_OBJECT
public:
    ConnectionController(Connection &connection, clsAppOptions &options, Prompts &prompts,
                         QLabel &panel, QWidget &owner);

    // The commands ask this first and do nothing while it says no (a run
    // holds the connection).
    void setMayUseConnection(std::function<bool()> allowed) { mMayUse = std::move(allowed); }

    Connection &connection() const { return mConnection; }
    // Handed to the Connect dialog: told whenever it opened the connection.
    void setOnOpened(std::function<void(const ConnectionRequest &, const QString &, const QString &)> handler)
    {
        mOnOpened = std::move(handler);
    }
    bool isOpen() const;
    dlgOpenConnection *connectDialog() const { return mConnectDialog; }

    void mnuFileConnect_Click();
    void mnuFileConnectString_Click();
    void ShowConnectionState();

    // After a run: a statement that failed because the link to the server
    // went away closes the connection and says so in the panel. True then.
    bool CheckConnectionLost(const StatementList &statements);
    bool connectionLost() const { return mConnectionLost; }
    // Before a run: true when the connection is open, after connecting
    // again through the dialog when it was lost; otherwise says why not.
    bool readyToRun();

Q_SIGNALS:
    void changed();

private:
    bool refused() const { return mMayUse && !mMayUse(); }

    Connection &mConnection;
    clsAppOptions &mOptions;
    Prompts &mPrompts;
    QLabel &mPanel;
    QWidget &mOwner;
    std::function<bool()> mMayUse;
    dlgOpenConnection *mConnectDialog = nullptr; // a child of the window
    bool mConnectionLost = false;
    std::function<void(const ConnectionRequest &, const QString &, const QString &)> mOnOpened;
};

} // namespace cvls
