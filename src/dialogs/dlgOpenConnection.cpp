/*
 * Lets the user name a database in one of three ways and opens it through the shared Connection.
 * Form_Load fills the boxes from the options and notes which widget should take the focus, so it
 * belongs before the showing; showEvent then applies that focus. OK turns the boxes into a
 * ConnectionRequest, stores the choice in the options and tries to open it. Success ends the
 * dialog, while a failure is reported and leaves it up for another try. Both accept and reject
 * pass through done, which empties the password and connection string boxes.
 */
#include "dialogs/dlgOpenConnection.h"

#include "common/AppError.h"
#include "connections/DataSources.h"
#include "execution/Connection.h"
#include "settings/clsAppOptions.h"
#include "ui/Prompts.h"
#include "ui/WaitCursor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace cvls {

const QString dlgOpenConnection::kFileFilter = QStringLiteral("MS Access (*.mdb)");

namespace {

// The secrets of a request as they may come back in a driver's message: the
// password box and any password typed into the string, plain and quoted.
QString withoutSecrets(QString text, const QString &password, const ConnectionRequest &request)
{
    QStringList secrets{password};
    if (request.type == ctConnectString) {
        for (QStringView key : {u"PWD", u"Password"}) {
            const QString typed = AttributeValue(request.source, key);
            // Both forms are listed because a message may echo the value as typed or as it stands
            // quoted inside the string.
            secrets << typed << QuoteAttributeValue(typed);
        }
    }
    // Longest first, so a quoted form goes before the plain text inside it.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // Empty secrets have to be skipped: QString::replace with an empty search text inserts the
    // marker around each character, so "no" would become "***n***o***".
    for (const QString &secret : secrets)
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    return text;
}

} // namespace

dlgOpenConnection::dlgOpenConnection(clsAppOptions &options, Connection &connection,
                                     Prompts &prompts, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                         | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mOptions(options), mConnection(connection), mPrompts(prompts)
{
    setObjectName(QStringLiteral("dlgOpenConnection"));
    setWindowTitle(QStringLiteral("Open an ODBC Connection"));

    // The controls must exist before the other steps, which use the member pointers without
    // checking them.
    createControls();
    configureControls();
    // The button ids are the request types themselves, so checkedId can go to BuildConnection
    // without a lookup.
    mTypes = new QButtonGroup(this);
    mTypes->addButton(radDSN, ctDSN);
    mTypes->addButton(radFile, ctFile);
    mTypes->addButton(radConnString, ctConnectString);
    // A switch fires toggled twice, for the button that goes off and the one that comes on; the
    // slot reads the current state each time, so the last call settles it.
    for (QRadioButton *b : {radDSN, radFile, radConnString})
        connect(b, &QRadioButton::toggled, this, &dlgOpenConnection::EnableConnectionInputs);
    connect(cmdSelectFile, &QPushButton::clicked, this, &dlgOpenConnection::cmdSelectFile_Click);
    connect(OKButton, &QPushButton::clicked, this, &dlgOpenConnection::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    layOutControls();
    // No toggled signal has fired yet, so the first pass is made by hand; with no type checked it
    // disables all three kinds of input.
    EnableConnectionInputs();
}

void dlgOpenConnection::createControls()
{
    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    // Each control has the dialog as its parent, so Qt deletes it with the dialog and the member
    // pointers own nothing.
    radDSN = new QRadioButton(QStringLiteral("DSN"), this);
    cboDSN = new QComboBox(this);
    radFile = new QRadioButton(QStringLiteral("Select Access mdb"), this);
    txtDBFile = new QLineEdit(this);
    cmdSelectFile = new QPushButton(QStringLiteral("..."), this);
    radConnString = new QRadioButton(QStringLiteral("Connect String"), this);
    txtConnString = new QPlainTextEdit(this);
    lblUserID = new QLabel(QStringLiteral("User ID"), this);
    txtUserID = new QLineEdit(this);
    Label1 = new QLabel(QStringLiteral("Password"), this);
    txtPassword = new QLineEdit(this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    named(radDSN, "radDSN");
    named(cboDSN, "cboDSN");
    named(radFile, "radFile");
    named(txtDBFile, "txtDBFile");
    named(cmdSelectFile, "cmdSelectFile");
    named(radConnString, "radConnString");
    named(txtConnString, "txtConnString");
    named(lblUserID, "lblUserID");
    named(txtUserID, "txtUserID");
    named(Label1, "Label1");
    named(txtPassword, "txtPassword");
    named(OKButton, "OKButton");
    named(CancelButton, "CancelButton");
}

void dlgOpenConnection::configureControls()
{
    cboDSN->setEditable(false);
    cboDSN->setMinimumWidth(240);
    // Long lists open as a scrolling list, not a menu as tall as the screen.
    cboDSN->setStyleSheet(QStringLiteral("combobox-popup: 0;"));
    cboDSN->setMaxVisibleItems(16);
    // The path comes from the file picker or from the remembered text, not from typing.
    txtDBFile->setReadOnly(true);
    txtDBFile->setEnabled(false);
    // Measured from the font, so the three dots fit at other font sizes too; 24 pixels are left
    // for the button's edges.
    cmdSelectFile->setFixedWidth(cmdSelectFile->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    // Tab moves on to the next control instead of putting a tab character into the string.
    txtConnString->setTabChangesFocus(true);
    // Three text lines high, plus 12 pixels for the frame and margins.
    txtConnString->setFixedHeight(txtConnString->fontMetrics().lineSpacing() * 3 + 12);
    // Without this the dialog's eventFilter would not see the keys pressed in this box.
    txtConnString->installEventFilter(this);
    lblUserID->setBuddy(txtUserID);
    Label1->setBuddy(txtPassword);
    txtPassword->setEchoMode(QLineEdit::Password);
    // Character code 42 is the asterisk, which the style sheet sets as the mask character.
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // The hints ask input methods not to show, store, predict or capitalise what is typed here.
    txtPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData
                                     | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    txtPassword->setContextMenuPolicy(Qt::NoContextMenu);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
}

void dlgOpenConnection::layOutControls()
{
    auto *grid = new QGridLayout;
    grid->addWidget(radDSN, 0, 0);
    // Spans columns 1 and 2, which the file row below divides between the path box and its browse
    // button.
    grid->addWidget(cboDSN, 0, 1, 1, 2);
    grid->addWidget(radFile, 1, 0);
    grid->addWidget(txtDBFile, 1, 1);
    grid->addWidget(cmdSelectFile, 1, 2);
    grid->addWidget(radConnString, 2, 0);
    grid->addWidget(txtConnString, 3, 0, 1, 3);
    grid->addWidget(lblUserID, 4, 0);
    grid->addWidget(txtUserID, 4, 1, 1, 2);
    grid->addWidget(Label1, 5, 0);
    grid->addWidget(txtPassword, 5, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(OKButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // setTabOrder links two widgets at a time, so the chain must be built from front to back: the
    // 11 entries give 10 calls, each starting at the widget where the previous one ended.
    QWidget *order[] = {radDSN, radFile, radConnString, cboDSN, txtDBFile, cmdSelectFile,
                        txtConnString, txtUserID, txtPassword, OKButton, CancelButton};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

int32_t dlgOpenConnection::selectedType() const
{
    return mTypes->checkedId();
}

void dlgOpenConnection::Form_Load()
{
    const QStringList sources = GetDataSourceNameList();
    QStringList names;
    names.reserve(sources.size());
    // Walked from the back, with blank names dropped: a list of A, blank, B is offered as B, A.
    for (auto it = sources.crbegin(); it != sources.crend(); ++it)
        if (!it->trimmed().isEmpty())
            names.append(*it);
    cboDSN->clear();
    cboDSN->addItems(names);
    if (cboDSN->count() > 0)
        cboDSN->setCurrentIndex(0);

    // An exclusive group cannot show "nothing checked"; lift it while clearing.
    mTypes->setExclusive(false);
    for (QAbstractButton *b : mTypes->buttons())
        b->setChecked(false);
    mTypes->setExclusive(true);
    txtDBFile->clear();
    txtConnString->clear();
    txtUserID->clear();
    forgetPassword();
    EnableConnectionInputs();

    const QString type = mOptions.LastConnType();
    const QString text = mOptions.LastConnText();
    // OKButton_Click stores the type as number text. Anything other than "0" or "1", an empty
    // setting included, is taken as a connection string.
    if (type == u"0") {
        selectType(radDSN);
        // The remembered text needs only to begin an entry, and the first such entry wins. Without
        // a match the selection made above stays.
        const int match = cboDSN->findText(text, Qt::MatchStartsWith);
        if (match >= 0)
            cboDSN->setCurrentIndex(match);
        mFocusTarget = radDSN;
    } else if (type == u"1") {
        selectType(radFile);
        txtDBFile->setText(text);
        mFocusTarget = txtDBFile;
    } else {
        selectType(radConnString);
        txtConnString->setPlainText(text);
        mFocusTarget = txtConnString;
    }
    txtUserID->setText(mOptions.LastConnUserID());
    // A dialog already on screen gets no further showEvent, so the focus is set here; otherwise
    // showEvent does it.
    if (isVisible())
        mFocusTarget->setFocus();
}

void dlgOpenConnection::selectType(QRadioButton *button)
{
    button->setChecked(true);
    // setChecked emits nothing when the button is already checked, so the inputs are brought into
    // line by a direct call.
    EnableConnectionInputs();
}

// Each input follows its own radio button. User ID and password are left alone because OpenRequest
// passes them on for all three types.
void dlgOpenConnection::EnableConnectionInputs()
{
    cboDSN->setEnabled(radDSN->isChecked());
    txtDBFile->setEnabled(radFile->isChecked());
    cmdSelectFile->setEnabled(radFile->isChecked());
    txtConnString->setEnabled(radConnString->isChecked());
}

void dlgOpenConnection::showEvent(QShowEvent *event)
{
    // The target is null until Form_Load has run, and then Qt's own choice of focus stands.
    QDialog::showEvent(event);
    if (mFocusTarget)
        mFocusTarget->setFocus();
}

void dlgOpenConnection::done(int result)
{
    // The next showing loads afresh; until then the kept dialog holds no
    // password, neither in its box nor typed into the string.
    forgetPassword();
    txtConnString->clear();
    QDialog::done(result);
}

bool dlgOpenConnection::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the connection string box presses OK, as in the other boxes;
    // Ctrl+Enter still starts a new line.
    if (watched == txtConnString && event->type() == QEvent::KeyPress) {
        // The cast holds because the event type was tested just before.
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & Qt::ControlModifier)) {
            // click() takes the same path as the mouse, and returning true keeps the key from the
            // text box, which would otherwise add a line. Shift+Enter counts as plain Enter here.
            OKButton->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void dlgOpenConnection::cmdSelectFile_Click()
{
    FileDialogRequest request;
    request.filter = kFileFilter;
    QString path;
    // A picker that fails is treated like one that was cancelled: the path already in the box
    // stays.
    try {
        path = mPrompts.openFile(this, request);
    } catch (const AppError &) {
        return;
    }
    if (!path.isEmpty())
        txtDBFile->setText(path);
}

void dlgOpenConnection::OKButton_Click()
{
    mConnection.Close();
    const int32_t type = selectedType();
    // -1 means no type is checked; the dialog stays open.
    if (type < 0)
        return;
    // Declared outside the try block because the report at the end needs both, also when
    // BuildConnection throws before request is assigned.
    ConnectionRequest request;
    QString description;
    bool opened = false;
    try {
        // Building may fail with a reason of its own (no driver installed).
        request = BuildConnection(type, cboDSN->currentText(), txtDBFile->text(),
                                  txtConnString->toPlainText());
        // A request that is not to proceed ends the attempt without a message, and the options
        // keep their earlier values.
        if (!request.proceed)
            return;
        // Stored before the attempt, so a choice that fails to open is still offered next time.
        mOptions.setLastConnType(QString::number(request.type));
        mOptions.setLastConnText(request.rememberedText);
        mOptions.setLastConnUserID(txtUserID->text());
        // Lives until the end of the try block, so it is gone before mOnOpened runs or a message
        // appears.
        WaitCursor wait;
        opened = OpenRequest(request, &description);
    } catch (const AppError &e) {
        description = e.description();
    }
    if (opened) {
        // This must come before accept, because done clears the password box that the handler's
        // argument is read from.
        if (mOnOpened)
            mOnOpened(request, txtUserID->text(), txtPassword->text());
        accept();
        return;
    }
    // A failure without a usable text still gets a sentence, so the user never sees an empty
    // message.
    if (description.trimmed().isEmpty())
        description = QStringLiteral("The connection could not be opened.");
    mPrompts.inform(this, withoutSecrets(description, txtPassword->text(), request));
}

bool dlgOpenConnection::OpenRequest(const ConnectionRequest &request, QString *description)
{
    // Set ahead of both ways of opening, so a changed timeout counts for this very attempt.
    mConnection.setLoginTimeout(mOptions.LoginTimeout());
    // A data source goes by its name, which then reaches that data source
    // even when it holds characters a connection string would have to quote.
    if (request.type == ctDSN)
        return mConnection.OpenDataSource(request.source, txtUserID->text(), txtPassword->text(),
                                          description);
    // The Access file and the typed string meet here, since both are opened by the string in the
    // request.
    return mConnection.Open(request.connectionString, txtUserID->text(), txtPassword->text(),
                            description);
}

void dlgOpenConnection::forgetPassword()
{
    txtPassword->clear();
}

} // namespace cvls
