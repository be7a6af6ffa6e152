/*
 * Collects search and replacement text with two options, and leaves the searching to its owner.
 * One set of widgets serves two modes: finding closes the dialog with a result, while replacing
 * keeps it open and sends signals. The search text lives in a member that is copied into the box
 * at each showing and taken back only when an action button is pressed. Switching the mode hides
 * or shows the replace widgets and then fits the fixed size to what is left.
 */
#include "dialogs/dlgFind.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace cvls {

dlgFind::dlgFind(QWidget *owner)
    : QDialog(owner,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
            | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlgFind"));
    setWindowTitle(QStringLiteral("Find"));

    Label1 = new QLabel(QStringLiteral("Find what"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtSearchString = new QLineEdit(this);
    txtSearchString->setObjectName(QStringLiteral("txtSearchString"));
    Label1->setBuddy(txtSearchString);
    lblReplace = new QLabel(QStringLiteral("Re&place with"), this);
    lblReplace->setObjectName(QStringLiteral("lblReplace"));
    txtReplaceString = new QLineEdit(this);
    txtReplaceString->setObjectName(QStringLiteral("txtReplaceString"));
    // The buddy makes Alt+P in the label move the focus to the field.
    lblReplace->setBuddy(txtReplaceString);
    chkMatchCase = new QCheckBox(QStringLiteral("&Match case"), this);
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    chkWholeWord = new QCheckBox(QStringLiteral("&Whole word"), this);
    chkWholeWord->setObjectName(QStringLiteral("chkWholeWord"));

    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Only Find Next may answer Enter, so autoDefault is off for the other buttons; otherwise the
    // focused one would take over.
    cmdCancel->setAutoDefault(false);
    cmdFind = new QPushButton(QStringLiteral("&Find Next"), this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdFind->setDefault(true);
    cmdReplace = new QPushButton(QStringLiteral("&Replace"), this);
    cmdReplace->setObjectName(QStringLiteral("cmdReplace"));
    cmdReplace->setAutoDefault(false);
    cmdReplaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
    cmdReplaceAll->setObjectName(QStringLiteral("cmdReplaceAll"));
    cmdReplaceAll->setAutoDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdFind, &QPushButton::clicked, this, &dlgFind::cmdFind_Click);
    // The text is stored before the signal goes out, because a directly connected slot may ask for
    // SearchString() at once. The dialog stays open.
    connect(cmdReplace, &QPushButton::clicked, this, [this] {
        mSearchString = txtSearchString->text();
        Q_EMIT replaceRequested();
    });
    connect(cmdReplaceAll, &QPushButton::clicked, this, [this] {
        mSearchString = txtSearchString->text();
        Q_EMIT replaceAllRequested();
    });

    auto *checks = new QHBoxLayout;
    checks->addWidget(chkMatchCase);
    checks->addWidget(chkWholeWord);
    checks->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdFind);
    buttons->addWidget(cmdReplace);
    buttons->addWidget(cmdReplaceAll);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setVerticalSpacing(6);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(txtSearchString, 0, 1);
    layout->addWidget(lblReplace, 1, 0);
    layout->addWidget(txtReplaceString, 1, 1);
    // Spans both columns, so the check boxes do not widen the label column.
    layout->addLayout(checks, 2, 0, 1, 2);
    layout->addLayout(buttons, 3, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    // Has to come last: it hides widgets and measures the layout, so all of them must exist by
    // now.
    setReplaceMode(false);
}

void dlgFind::setReplaceMode(bool replace)
{
    mReplaceMode = replace;
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    // The casts give the list one element type, as a braced list of different widget pointers
    // would not compile.
    for (QWidget *w : {static_cast<QWidget *>(lblReplace), static_cast<QWidget *>(txtReplaceString),
                       static_cast<QWidget *>(cmdReplace), static_cast<QWidget *>(cmdReplaceAll)})
        w->setVisible(replace);
    // Hidden widgets take no room in the layout, so the size is worked out after the visibility
    // has changed.
    fitSize();
}

void dlgFind::fitSize()
{
    // setFixedSize sets both minimum and maximum, so the limits of the last call are lifted before
    // the new size is measured.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Makes the layout recalculate now; otherwise the hint could still count rows that were just
    // hidden or miss ones just shown.
    if (layout())
        layout()->activate();
    // About 4155 x 945 twips for Find, never smaller than its contents.
    const QSize hint = sizeHint();
    // At 15 twips a pixel, 4155 x 945 is 277 x 63. A hint of 320 x 50 thus gives 320 x 63.
    setFixedSize(qMax(hint.width(), 277), qMax(hint.height(), 63));
}

QString dlgFind::ReplaceString() const
{
    return txtReplaceString->text();
}

void dlgFind::setReplaceString(const QString &text)
{
    txtReplaceString->setText(text);
}

// Read from the check boxes at the time of the call, so in replace mode a change between two
// clicks counts at once.
SearchSettings dlgFind::settings() const
{
    SearchSettings s;
    s.matchCase = chkMatchCase->isChecked();
    s.wholeWord = chkWholeWord->isChecked();
    return s;
}

void dlgFind::setSettings(const SearchSettings &settings)
{
    chkMatchCase->setChecked(settings.matchCase);
    chkWholeWord->setChecked(settings.wholeWord);
}

void dlgFind::showEvent(QShowEvent *event)
{
    // Text typed and then cancelled was never stored, so the next showing brings back the last
    // text used or set. The replacement field is not reset.
    txtSearchString->setText(mSearchString);
    // With everything selected, typing replaces the old text and Enter searches for it again.
    txtSearchString->selectAll();
    txtSearchString->setFocus();
    QDialog::showEvent(event);
}

void dlgFind::cmdFind_Click()
{
    mSearchString = txtSearchString->text();
    // Set before accept() or the signal, so whoever reacts to either already sees the search as
    // confirmed.
    mIsCancelled = false;
    // In replace mode the owner searches while the dialog stays open. Otherwise accept() closes it
    // and the owner reads the text afterwards.
    if (mReplaceMode)
        Q_EMIT findNextRequested();
    else
        accept();
}

} // namespace cvls
