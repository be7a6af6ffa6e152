#include "dialogs/dlgSQLError.h"

#include "execution/ErrorAction.h"

#include <QButtonGroup>
#include <QGroupBox>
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

    fraAction = new QGroupBox(QStringLiteral("Action"), this);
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

    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, &dlgSQLError::cmdClose_Click);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraAction);
    layout->addWidget(cmdClose, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void dlgSQLError::setUserAction(int32_t action)
{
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
    for (QAbstractButton *b : mGroup->buttons())
        b->setChecked(b == select);
    mGroup->setExclusive(true);
}

void dlgSQLError::setSupportsTransactions(bool supported)
{
    radRollback->setEnabled(supported);
}

void dlgSQLError::cmdClose_Click()
{
    for (QRadioButton *b : {radRollback, radAbort, radContinue, radIgnore}) {
        if (b->isChecked()) {
            mUserAction = mGroup->id(b);
            break;
        }
    }
    accept();
}

} // namespace cvls
