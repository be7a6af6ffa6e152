#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace cvls {

class Connection;

// "Connection String": shows the program connection's string without its
// password attributes and copies it to the clipboard on request. A new one
// is made for every showing.
class dlgConnString : public QDialog
{
    Q_OBJECT
public:
    explicit dlgConnString(const Connection &connection, QWidget *owner = nullptr);

    QLabel *Label1 = nullptr;
    QPlainTextEdit *txtConnection = nullptr;
    QPushButton *cmdClipboard = nullptr;
    QPushButton *cmdClose = nullptr;

private:
    void cmdClipboard_Click();

    const Connection &mConnection;
};

} // namespace cvls
