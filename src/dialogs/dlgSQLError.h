#pragma once

#include <QDialog>
#include <QString>
#include <QtGlobal>
#include <cstdint>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace cvls {

// Asks what to do after a statement of a run failed. It only collects the
// choice as an ErrorAction code; the runner acts on it. One instance serves a
// whole run and keeps the last selection between failures.
class dlgSQLError : public QDialog
{
    Q_OBJECT
public:
    explicit dlgSQLError(QWidget *owner = nullptr);

    int32_t UserAction() const noexcept { return mUserAction; }
    // Selects the matching button; a code outside 0..3, or 0 while rollback is
    // disabled, leaves no button selected.
    void setUserAction(int32_t action);
    // Write-only in use: enables the rollback choice.
    void setSupportsTransactions(bool supported);
    // Shows which statement failed (index from 0 of count) and the driver's
    // message above the choices, so the user does not choose blind.
    void setError(qsizetype index, qsizetype count, const QString &message);

    // "SQL 07 of 08": numbered as the statement tabs are.
    static QString StatementCaption(qsizetype index, qsizetype count);

    QLabel *lblStatement = nullptr;
    QPlainTextEdit *txtMessage = nullptr;
    QGroupBox *fraAction = nullptr;
    QRadioButton *radRollback = nullptr;
    QRadioButton *radAbort = nullptr;
    QRadioButton *radContinue = nullptr;
    QRadioButton *radIgnore = nullptr;
    QPushButton *cmdClose = nullptr;

private:
    void cmdClose_Click();

    QButtonGroup *mGroup = nullptr;
    int32_t mUserAction = 0;
};

} // namespace cvls
