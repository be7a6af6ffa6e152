/*
 * Shows a failed statement with its message and offers four ways to go on, held in a button group
 * whose ids are the ErrorAction codes. A caller fills in the texts with setError, may preselect an
 * action and reads UserAction afterwards. Pressing Close copies the checked button's id into
 * mUserAction; leaving by Esc or the title bar does not, so the code set before still stands.
 */
#include "dialogs/dlgSQLError.h"

#include "execution/ErrorAction.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace cvls {

dlgSQLError::dlgSQLError(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlgSQLError"));
    setWindowTitle(QStringLiteral("SQL Error"));

    // Hidden until a failure is set: the dialog then reads top to bottom as
    // what failed, why, and what to do.
    lblStatement = new QLabel(this);
    lblStatement->setObjectName(QStringLiteral("lblStatement"));
    lblStatement->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = lblStatement->font();
    bold.setBold(true);
    lblStatement->setFont(bold);
    lblStatement->hide();
    txtMessage = new QPlainTextEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setReadOnly(true);
    // Must follow setReadOnly, which resets the interaction flags and would drop selection by
    // keyboard.
    txtMessage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtMessage->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Keyboard focus stays with the choices, so Enter still means Close.
    txtMessage->setFocusPolicy(Qt::ClickFocus);
    txtMessage->setTabChangesFocus(true);
    const QFontMetrics metrics(txtMessage->font());
    // Room for six lines of about 56 average characters; a longer message scrolls.
    txtMessage->setFixedSize(metrics.averageCharWidth() * 56, metrics.lineSpacing() * 6 + 12);
    txtMessage->hide();

    fraAction = new QGroupBox(QStringLiteral("Action"), this);
    // A doubled ampersand shows as one, while a single one marks the shortcut letter.
    radRollback = new QRadioButton(QStringLiteral("Abort && &Rollback"), fraAction);
    radAbort = new QRadioButton(QStringLiteral("&Abort"), fraAction);
    radContinue = new QRadioButton(QStringLiteral("Ignore && &Continue"), fraAction);
    radIgnore = new QRadioButton(QStringLiteral("&Ignore All"), fraAction);
    radRollback->setObjectName(QStringLiteral("radRollback"));
    radAbort->setObjectName(QStringLiteral("radAbort"));
    radContinue->setObjectName(QStringLiteral("radContinue"));
    radIgnore->setObjectName(QStringLiteral("radIgnore"));

    mGroup = new QButtonGroup(this);
    mGroup->addButton(radRollback, eaRollback);
    mGroup->addButton(radAbort, eaAbort);
    mGroup->addButton(radContinue, eaContinue);
    mGroup->addButton(radIgnore, eaIgnoreAll);

    auto *frameLayout = new QVBoxLayout(fraAction);
    for (QRadioButton *b : {radRollback, radAbort, radContinue, radIgnore})
        frameLayout->addWidget(b);

    // L, since "Ignore & Continue" has the C.
    cmdClose = new QPushButton(QStringLiteral("C&lose"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, &dlgSQLError::cmdClose_Click);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblStatement);
    layout->addWidget(txtMessage);
    layout->addWidget(fraAction);
    layout->addWidget(cmdClose, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void dlgSQLError::setUserAction(int32_t action)
{
    // Kept even if no button can be selected for it, so UserAction returns this code until Close
    // finds a checked button.
    mUserAction = action;
    QAbstractButton *select = nullptr;
    if (action == eaRollback) {
        if (radRollback->isEnabled())
            select = radRollback;
    } else if (action >= eaAbort && action <= eaIgnoreAll) {
        select = mGroup->button(action);
    }
    // An exclusive group cannot show "nothing selected"; lift it while clearing.
    mGroup->setExclusive(false);
    // With select still null this unchecks all four buttons.
    for (QAbstractButton *b : mGroup->buttons())
        b->setChecked(b == select);
    mGroup->setExclusive(true);
}

void dlgSQLError::setSupportsTransactions(bool supported)
{
    // Call this before setUserAction, which looks at the enabled state; a selection already made
    // is not changed here.
    radRollback->setEnabled(supported);
}

QString dlgSQLError::StatementCaption(qsizetype index, qsizetype count)
{
    // Two digits at least, padded with zeros, and more where needed: index 11 of 120 gives "SQL 12
    // of 120".
    return QStringLiteral("SQL %1 of %2")
        .arg(index + 1, 2, 10, QLatin1Char('0'))
        .arg(count, 2, 10, QLatin1Char('0'));
}

void dlgSQLError::setError(qsizetype index, qsizetype count, const QString &message)
{
    lblStatement->setText(StatementCaption(index, count));
    txtMessage->setPlainText(message);
    // Both were hidden by the constructor; once they show, the fixed-size layout enlarges the
    // dialog to hold them.
    lblStatement->show();
    txtMessage->show();
}

void dlgSQLError::cmdClose_Click()
{
    // The group is exclusive, so the first checked button is the only one. If none is checked,
    // mUserAction keeps its value.
    for (QRadioButton *b : {radRollback, radAbort, radContinue, radIgnore}) {
        if (b->isChecked()) {
            mUserAction = mGroup->id(b);
            break;
        }
    }
    accept();
}

} // namespace cvls
