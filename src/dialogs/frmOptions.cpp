/*
 * Formats a font for display and runs the options dialog, which copies the options into its
 * controls when built and writes them back on OK. Controls are placed by hand in design units that
 * TwipPlacer turns into pixels, so a change to one row has to be weighed against the rows below
 * it. The font and the file association stand apart: their own buttons apply them at once, and
 * Cancel does not take them back. mIsCancelled stays true until OK has passed the delimiter check.
 */
#include "dialogs/frmOptions.h"

#include "common/AppError.h"
#include "settings/FileAssociation.h"
#include "settings/XdgPaths.h"
#include "settings/clsAppOptions.h"
#include "ui/Prompts.h"
#include "ui/TwipPlacer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

namespace cvls {

// Writes the size with four decimals and then trims it: 9.75 becomes "9.7500" and then "9.75",
// while 10 becomes "10.0000", "10." and at last "10". Digits and decimal point follow the given
// locale, so a comma locale shows "9,75".
QString FontDescription(const QString &name, double size, const QLocale &locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    QString number = l.toString(size, 'f', 4);
    const QString point = l.decimalPoint();
    // Trimming is for decimals only; without this test a number with no decimal point, such as
    // "10", would lose a zero that counts.
    if (number.contains(point)) {
        // Chopped by the digit's own length, because in some locales a digit takes more than one
        // UTF-16 unit.
        while (number.endsWith(l.zeroDigit()))
            number.chop(l.zeroDigit().size());
        if (number.endsWith(point))
            number.chop(point.size());
    }
    // Joined with + rather than arg, so a percent sign in a font name stays plain text.
    return QStringLiteral("Font Name = '") + name + QStringLiteral("' Font Size = '") + number
           + QStringLiteral("'");
}

frmOptions::frmOptions(clsAppOptions &options, Prompts &prompts, QWidget *owner)
    : QDialog(owner), mOptions(options), mPrompts(prompts)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Application Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    const TwipPlacer t(this);

    chkAutoOpenFile = new QCheckBox(QStringLiteral("Auto open last SQL file"), this);
    // The numbers are left, top, width and height in design units.
    t.place(chkAutoOpenFile, 120, 120, 2415, 255);
    chkMovetoSQLOnTabClick = new QCheckBox(QStringLiteral("Move to SQL when tab is selected."), this);
    t.place(chkMovetoSQLOnTabClick, 120, 480, 3015, 255);

    Frame1 = new QGroupBox(QStringLiteral("Delimitor"), this);
    t.place(Frame1, 120, 840, 3015, 975);
    // Children of Frame1 are placed from the frame's corner, not the dialog's.
    Label2 = new QLabel(QStringLiteral("Delimitor text"), Frame1);
    t.place(Label2, 120, 240, 975, 255);
    txtDelimitor = new QLineEdit(Frame1);
    t.place(txtDelimitor, 1200, 240, 1695, 285);
    Label2->setBuddy(txtDelimitor);
    chkPostfixDelimitor = new QCheckBox(QStringLiteral("Postfix to statement"), Frame1);
    t.place(chkPostfixDelimitor, 1200, 600, 1695, 255);

    cmdAssoc = new QPushButton(QStringLiteral("&Associate *.SQL file extension"), this);
    t.place(cmdAssoc, 120, 1920, 3015, 375);
    Label1 = new QLabel(QStringLiteral("Font"), this);
    t.place(Label1, 120, 2400, 375, 285);
    txtFont = new QLineEdit(this);
    // Display only; the text changes through the button beside it.
    txtFont->setReadOnly(true);
    txtFont->setEnabled(false);
    t.place(txtFont, 480, 2400, 2415, 285);
    cmdFont = new QPushButton(QStringLiteral("..."), this);
    t.place(cmdFont, 2880, 2400, 255, 285);
    // Has to run before loadOptions, which writes into the controls made there. Being created
    // between the font button and Cancel also gives them that place in the tab order.
    placeAddedOptions(t);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    t.place(cmdCancel, 855, 6090, 1095, 375);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    t.place(cmdOK, 2040, 6090, 1095, 375);
    // The buttons end at 6090 + 375 = 6465, which leaves 75 units below them.
    setFixedSize(t.px(3180), t.px(6540));

    // Enter is OK from anywhere, also from the delimiter box; Esc is Cancel.
    for (QPushButton *b : {cmdAssoc, cmdFont, cmdCancel})
        b->setAutoDefault(false);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdFont, &QPushButton::clicked, this, &frmOptions::cmdFont_Click);
    connect(cmdAssoc, &QPushButton::clicked, this, &frmOptions::cmdAssoc_Click);

    loadOptions();
    // Starts out as cancelled, so closing by Esc or the title bar needs no handling of its own.
    mIsCancelled = true;
}

// Below the classic options, so their places stay as they were.
void frmOptions::placeAddedOptions(const TwipPlacer &t)
{
    chkSyntaxHighlighting = new QCheckBox(QStringLiteral("&Highlight SQL in the editor"), this);
    t.place(chkSyntaxHighlighting, 120, 2775, 3015, 255);
    lblQueryTimeout = new QLabel(QStringLiteral("Statement &timeout (s, 0 = none)"), this);
    t.place(lblQueryTimeout, 120, 3120, 2175, 285);
    spnQueryTimeout = new QSpinBox(this);
    // The spin box clamps to this range: a stored value above the maximum is shown, and saved on
    // OK, as the maximum.
    spnQueryTimeout->setRange(0, clsAppOptions::kMaxQueryTimeout);
    t.place(spnQueryTimeout, 2280, 3120, 855, 285);
    lblQueryTimeout->setBuddy(spnQueryTimeout);
    chkOneTransaction = new QCheckBox(QStringLiteral("Run &each script in one transaction"), this);
    t.place(chkOneTransaction, 120, 3495, 3015, 255);
    lblTransactionNote = new QLabel(QStringLiteral("not available for this connection"), this);
    t.place(lblTransactionNote, 360, 3750, 2775, 255);
    // Stays hidden until setTransactionsAvailable is called with false.
    lblTransactionNote->hide();
    chkScriptCommands = new QCheckBox(QStringLiteral("Script &commands (:setvar, :r, $(name))"), this);
    t.place(chkScriptCommands, 120, 4035, 3015, 255);
    chkKeepHistory = new QCheckBox(QStringLiteral("Keep a run histor&y"), this);
    t.place(chkKeepHistory, 120, 4380, 3015, 255);
    lblHistoryDays = new QLabel(QStringLiteral("History &days kept"), this);
    t.place(lblHistoryDays, 120, 4695, 2175, 285);
    spnHistoryDays = new QSpinBox(this);
    // The least is one day; keeping no history is the check box's job.
    spnHistoryDays->setRange(1, clsAppOptions::kMaxHistoryDays);
    t.place(spnHistoryDays, 2280, 4695, 855, 285);
    lblHistoryDays->setBuddy(spnHistoryDays);
    connect(chkKeepHistory, &QCheckBox::toggled, spnHistoryDays, &QWidget::setEnabled);
    chkCompleteWhileTyping = new QCheckBox(QStringLiteral("Offer &names while typing"), this);
    t.place(chkCompleteWhileTyping, 120, 5040, 3015, 255);
    chkListFailures = new QCheckBox(QStringLiteral("List &failures in the report"), this);
    t.place(chkListFailures, 120, 5385, 3015, 255);
    chkKeepLastRuns = new QCheckBox(QStringLiteral("Keep the results of the last r&uns"), this);
    // The last row ends at 5730 + 255 = 5985 and the buttons start at 6090, so one more row means
    // moving the buttons down and raising the dialog height.
    t.place(chkKeepLastRuns, 120, 5730, 3015, 255);
}

void frmOptions::loadOptions()
{
    showFontDescription();
    chkAutoOpenFile->setChecked(mOptions.AutoOpenFile());
    chkMovetoSQLOnTabClick->setChecked(mOptions.MoveToSQLOnTabClick());
    chkPostfixDelimitor->setChecked(mOptions.DelimitorPostfix());
    txtDelimitor->setText(mOptions.Delimitor());
    chkSyntaxHighlighting->setChecked(mOptions.SyntaxHighlighting());
    spnQueryTimeout->setValue(mOptions.QueryTimeout());
    chkOneTransaction->setChecked(mOptions.OneTransactionPerRun());
    chkScriptCommands->setChecked(mOptions.ScriptCommands());
    chkKeepHistory->setChecked(mOptions.KeepHistory());
    spnHistoryDays->setValue(mOptions.HistoryDays());
    // Needed beside the toggled connection: a new check box is unchecked, so loading false changes
    // nothing, emits no signal and would leave the day count enabled.
    spnHistoryDays->setEnabled(mOptions.KeepHistory());
    chkCompleteWhileTyping->setChecked(mOptions.CompleteWhileTyping());
    chkListFailures->setChecked(mOptions.ListFailuresInReport());
    chkKeepLastRuns->setChecked(mOptions.KeepLastRuns());
}

void frmOptions::setTransactionsAvailable(bool available)
{
    // The check mark itself is left as loaded, and cmdOK_Click reads the enabled state to decide
    // whether to save it.
    chkOneTransaction->setEnabled(available);
    lblTransactionNote->setVisible(!available);
    chkOneTransaction->setToolTip(available ? QString()
                                            : QStringLiteral("The driver of the open connection has no "
                                                             "transactions: runs go on without one."));
}

void frmOptions::showFontDescription()
{
    const auto font = mOptions.Font();
    txtFont->setText(FontDescription(font->Name(), font->Size()));
    // Setting the text puts the cursor at its end; moving it back makes a long description show
    // from the font name on.
    txtFont->setCursorPosition(0);
    txtFont->setToolTip(txtFont->text());
    fitFontDescription();
}

void frmOptions::fitFontDescription()
{
    // The designed box holds about 30 characters, fewer than most
    // descriptions; the dialog grows to the right until name and size show
    // in full, and never shrinks below its design.
    const TwipPlacer t(this);
    const QMargins margins = txtFont->textMargins();
    // The 16 pixels are spare room for the frame and the gap around the text.
    const int needed = txtFont->fontMetrics().horizontalAdvance(txtFont->text()) + margins.left()
                       + margins.right() + 16;
    // mFontBoxExtra is the growth so far and acts as a floor. If the designed box is 161 pixels
    // and a text needs 200, extra becomes 39; a later text needing 180 gives max(39, 19) = 39, and
    // nothing moves.
    const int extra = std::max(mFontBoxExtra, needed - t.px(2415));
    if (extra == mFontBoxExtra)
        return;
    mFontBoxExtra = extra;
    // Positions are worked out from the design values plus the whole extra, not from where the
    // controls are now, so repeated growth does not add up twice.
    txtFont->resize(t.px(2415) + extra, txtFont->height());
    cmdFont->move(t.px(2880) + extra, cmdFont->y());
    cmdCancel->move(t.px(855) + extra, cmdCancel->y());
    cmdOK->move(t.px(2040) + extra, cmdOK->y());
    setFixedSize(t.px(3180) + extra, height());
}

void frmOptions::cmdOK_Click()
{
    // Blanks are trimmed for this test only; the delimiter is saved below exactly as typed. On
    // refusal the dialog stays open and nothing has been stored.
    if (txtDelimitor->text().trimmed().isEmpty()) {
        mPrompts.message(this, QStringLiteral("There must be a delimitor entered to proceed."),
                         QStringLiteral("No delimitor"), PromptButtons::Ok,
                         PromptIcon::Information);
        return;
    }
    mIsCancelled = false;
    mOptions.setAutoOpenFile(chkAutoOpenFile->isChecked());
    mOptions.setMoveToSQLOnTabClick(chkMovetoSQLOnTabClick->isChecked());
    mOptions.setDelimitor(txtDelimitor->text());
    mOptions.setDelimitorPostfix(chkPostfixDelimitor->isChecked());
    mOptions.setSyntaxHighlighting(chkSyntaxHighlighting->isChecked());
    mOptions.setQueryTimeout(spnQueryTimeout->value());
    // While the box is disabled for want of transactions the stored setting is left alone, so it
    // still holds for a later connection that has them.
    if (chkOneTransaction->isEnabled())
        mOptions.setOneTransactionPerRun(chkOneTransaction->isChecked());
    mOptions.setScriptCommands(chkScriptCommands->isChecked());
    mOptions.setKeepHistory(chkKeepHistory->isChecked());
    mOptions.setHistoryDays(spnHistoryDays->value());
    mOptions.setCompleteWhileTyping(chkCompleteWhileTyping->isChecked());
    mOptions.setListFailuresInReport(chkListFailures->isChecked());
    mOptions.setKeepLastRuns(chkKeepLastRuns->isChecked());
    accept();
}

void frmOptions::cmdFont_Click()
{
    const auto font = mOptions.Font();
    // The dialog opens on the present font, with its style flags carried over.
    QFont initial(font->Name());
    initial.setPointSizeF(font->Size());
    initial.setBold(font->Bold());
    initial.setItalic(font->Italic());
    initial.setUnderline(font->Underline());
    initial.setStrikeOut(font->Strikethrough());
    QFont chosen;
    // When the chooser throws, the method leaves before any attribute is touched.
    try {
        chosen = mPrompts.chooseFont(this, initial, QStringLiteral("Script Font"));
    } catch (const AppError &) {
        return;
    }
    // Every attribute the font takes is copied, a refused one stays as it
    // was; one change for the panes to follow. The character set is kept.
    FontAttributes a = font->attributes();
    a.Bold = chosen.bold();
    a.Italic = chosen.italic();
    a.Name = chosen.family();
    // Going through float rounds the size to single precision: 8.1 becomes about 8.10000038, which
    // the four decimals of FontDescription still show as 8.1.
    a.Size = double(float(chosen.pointSizeF()));
    a.Strikethrough = chosen.strikeOut();
    a.Underline = chosen.underline();
    font->setAttributes(a);
    // Reads the font back from the options, so the box shows what was really taken, and widens the
    // dialog if the new text needs it.
    showFontDescription();
}

void frmOptions::cmdAssoc_Click()
{
    // Empty means success. A false result and a thrown AppError both fill it, so the two kinds of
    // failure end in the same message below.
    QString failure;
    try {
        if (!AssocFileExt(QStringLiteral(".SQL"), QStringLiteral("Cvls"), applicationTitle(),
                          QCoreApplication::applicationFilePath()))
            failure = QStringLiteral("Not every file of the association could be written: the "
                                     "desktop entry in %1 or the default applications in %2.")
                          .arg(XdgDataHome() + QStringLiteral("/applications"),
                               XdgConfigHome() + QStringLiteral("/mimeapps.list"));
    } catch (const AppError &e) {
        failure = e.description();
    }
    // Silence would leave the user believing it worked.
    if (!failure.isEmpty())
        mPrompts.message(this,
                         QStringLiteral("*.SQL files could not be associated with %1.\n\n%2")
                             .arg(applicationTitle(), failure),
                         QStringLiteral("Associate *.SQL file extension"), PromptButtons::Ok,
                         PromptIcon::Warning);
}

} // namespace cvls
