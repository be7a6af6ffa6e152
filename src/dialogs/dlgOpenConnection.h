#pragma once

#include "connections/ConnectionRequest.h"

#include <QDialog>
#include <cstdint>
#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace cvls {

class clsAppOptions;
class Connection;
class Prompts;

// "Open an ODBC Connection": a data source, an Access file or a typed
// connection string, with a user ID and a password. OK opens the program's
// connection and remembers the choice (never the password); the dialog
// itself returns nothing. The window keeps one and loads it before every
// showing.
class dlgOpenConnection : public QDialog
{
    Q_OBJECT
public:
    dlgOpenConnection(clsAppOptions &options, Connection &connection, Prompts &prompts,
                      QWidget *owner = nullptr);

    // Lists the data sources afresh and restores the last choice; whatever
    // an earlier showing left in the boxes is gone, the password included.
    void Form_Load();

    // The checked type (ctDSN, ctFile, ctConnectString), or -1 for none.
    int32_t selectedType() const;
    // Where the focus goes when the dialog comes up.
    QWidget *focusTarget() const { return mFocusTarget; }

    static const QString kFileFilter; // "MS Access (*.mdb)"

    // Told after the connection opened, with what opened it, so that a
    // second connection can be opened the same way (the catalog's); the
    // password is passed on, never kept.
    using OpenedHandler = std::function<void(const ConnectionRequest &request, const QString &userId,
                                             const QString &password)>;
    void setOnOpened(OpenedHandler handler) { mOnOpened = std::move(handler); }

    QRadioButton *radDSN = nullptr;
    QComboBox *cboDSN = nullptr;
    QRadioButton *radFile = nullptr;
    QLineEdit *txtDBFile = nullptr;
    QPushButton *cmdSelectFile = nullptr;
    QRadioButton *radConnString = nullptr;
    QPlainTextEdit *txtConnString = nullptr;
    QLabel *lblUserID = nullptr;
    QLineEdit *txtUserID = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtPassword = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void configureControls();
    void layOutControls();
    void EnableConnectionInputs();
    void selectType(QRadioButton *button);
    void cmdSelectFile_Click();
    void OKButton_Click();
    // The one call that opens the program connection for a request.
    bool OpenRequest(const ConnectionRequest &request, QString *description);
    OpenedHandler mOnOpened;
    void forgetPassword();

    clsAppOptions &mOptions;
    Connection &mConnection;
    Prompts &mPrompts;
    QButtonGroup *mTypes = nullptr;
    QWidget *mFocusTarget = nullptr;
};

} // namespace cvls
