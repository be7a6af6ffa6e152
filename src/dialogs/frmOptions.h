#pragma once

#include <QDialog>
#include <QLocale>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace cvls {

class clsAppOptions;
class TwipPlacer;
class Prompts;

// "Font Name = '<name>' Font Size = '<size>'", the size with up to four
// decimals, no trailing zeros and the locale's decimal separator.
QString FontDescription(const QString &name, double size, const QLocale &locale = QLocale());

// "Application Options": the editor font, the two behaviour switches, the
// delimiter settings and the file association. The four settings are
// committed by OK only; a font chosen here takes effect at once and stays.
class frmOptions : public QDialog
{
    Q_OBJECT
public:
    frmOptions(clsAppOptions &options, Prompts &prompts, QWidget *owner = nullptr);

    // True unless the dialog was closed with OK.
    bool IsCancelled() const { return mIsCancelled; }
    // Whether the open connection has transactions (true when none is
    // open: the option then waits for the next one). Without them the
    // transaction option is shown off-limits and OK leaves it as it was.
    void setTransactionsAvailable(bool available);

    QCheckBox *chkAutoOpenFile = nullptr;
    QCheckBox *chkMovetoSQLOnTabClick = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *txtDelimitor = nullptr;
    QCheckBox *chkPostfixDelimitor = nullptr;
    QCheckBox *chkSyntaxHighlighting = nullptr;
    QCheckBox *chkCompleteWhileTyping = nullptr;
    QCheckBox *chkKeepLastRuns = nullptr;
    // Seconds per statement, 0 for no limit.
    QLabel *lblQueryTimeout = nullptr;
    QSpinBox *spnQueryTimeout = nullptr;
    QCheckBox *chkOneTransaction = nullptr;
    QLabel *lblTransactionNote = nullptr;
    QCheckBox *chkScriptCommands = nullptr;
    QCheckBox *chkListFailures = nullptr;
    QCheckBox *chkKeepHistory = nullptr;
    QLabel *lblHistoryDays = nullptr;
    QSpinBox *spnHistoryDays = nullptr;
    QPushButton *cmdAssoc = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtFont = nullptr;
    QPushButton *cmdFont = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdOK = nullptr;

private:
    void placeAddedOptions(const TwipPlacer &t);
    void loadOptions();
    // Pixels the font box (and the dialog) grew beyond the design.
    int mFontBoxExtra = 0;
    void cmdOK_Click();
    void cmdFont_Click();
    void cmdAssoc_Click();
    void showFontDescription();
    void fitFontDescription();

    clsAppOptions &mOptions;
    Prompts &mPrompts;
    bool mIsCancelled = true;
};

} // namespace cvls
