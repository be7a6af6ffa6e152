/*
 * Shows the connection's current string in a read-only box and can put it on the clipboard. The
 * text is taken once, in the constructor, so a connection opened or closed later does not change
 * what is shown. Both ways out of the connection, display and clipboard, pass through
 * StripPassword, so password attributes appear in neither.
 */
#include "dialogs/dlgConnString.h"

#include "connections/ConnectionStrings.h"
#include "execution/Connection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cvls {

// Only a reference to the connection is kept, and the clipboard button reads through it later, so
// the connection must outlive the dialog.
dlgConnString::dlgConnString(const Connection &connection, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                         | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mConnection(connection)
{
    setObjectName(QStringLiteral("dlgConnString"));
    setWindowTitle(QStringLiteral("Connection String"));

    Label1 = new QLabel(QStringLiteral("The current connection string is:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtConnection = new QPlainTextEdit(this);
    txtConnection->setObjectName(QStringLiteral("txtConnection"));
    txtConnection->setReadOnly(true);
    txtConnection->setFrameShape(QFrame::NoFrame);
    txtConnection->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtConnection->setTabChangesFocus(true);
    // Gives the box the colour of a button face, so that it looks like a label rather than a field
    // to type in.
    QPalette face = txtConnection->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    txtConnection->setPalette(face);
    cmdClipboard = new QPushButton(QStringLiteral("Clipboard, then close"), this);
    cmdClipboard->setObjectName(QStringLiteral("cmdClipboard"));
    cmdClipboard->setAutoDefault(false);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Enter closes the dialog without touching the clipboard; the copy button never becomes the
    // default because its autoDefault is off.
    cmdClose->setDefault(true);
    connect(cmdClipboard, &QPushButton::clicked, this, &dlgConnString::cmdClipboard_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdClipboard);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(txtConnection, 1);
    layout->addLayout(buttons);
    // About 6030 x 3195 twips.
    setFixedSize(402, 213);

    // The state is asked first, because a closed connection may still hold a string, and showing
    // that would suggest it is in use.
    txtConnection->setPlainText(mConnection.State() == Connection::adStateOpen
                                    ? StripPassword(mConnection.ConnectionString())
                                    : QStringLiteral("Connection is currently closed."));
    cmdClose->setFocus();
}

// Reads the connection again instead of the text box, so the sentence shown for a closed
// connection is never copied.
void dlgConnString::cmdClipboard_Click()
{
    // Also while closed: the string last given to the connection.
    QGuiApplication::clipboard()->setText(StripPassword(mConnection.ConnectionString()));
    // Copying ends with Accepted and Close with Rejected, so a caller can tell them apart.
    accept();
}

} // namespace cvls
