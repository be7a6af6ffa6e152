#include "dialogs/dlgFind.h"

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

    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    cmdFind = new QPushButton(QStringLiteral("&Find Next"), this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdFind->setDefault(true);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdFind, &QPushButton::clicked, this, &dlgFind::cmdFind_Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdFind);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setVerticalSpacing(6);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(txtSearchString, 0, 1);
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);

    // About 4155 x 945 twips, never smaller than its contents.
    const QSize hint = sizeHint();
    setFixedSize(qMax(hint.width(), 277), qMax(hint.height(), 63));
}

void dlgFind::showEvent(QShowEvent *event)
{
    txtSearchString->setText(mSearchString);
    txtSearchString->selectAll();
    txtSearchString->setFocus();
    QDialog::showEvent(event);
}

void dlgFind::cmdFind_Click()
{
    mSearchString = txtSearchString->text();
    mIsCancelled = false;
    accept();
}

} // namespace cvls
