// The Connect command in the window: the one reused dialog, the connection
// panel, the connection string dialog, and where a password never goes.
#include "WindowFixture.h"

#include "connections/ConnectionStrings.h"
#include "dialogs/dlgConnString.h"
#include "dialogs/dlgOpenConnection.h"
#include "settings/SettingsStore.h"

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace cvls;
using namespace cvls::test;

namespace {

// Panel 0 shows this as its text and as its tool tip for as long as nothing is open.
const QString kNoConnection = QStringLiteral("No current ODBC data connection");

// Gives an empty string when the file is absent, so a caller tests for empty before using the
// path.
QString fruitMdb()
{
    const QString path = QStringLiteral(CVLS_TEST_DATA_DIR "/fruit.mdb");
    return QFileInfo::exists(path) ? path : QString();
}

// Tests queue what the user does, then run a command. The scripted prompts play one queued action
// for each dialog shown, and with an empty queue the dialog counts as cancelled. What is left on
// the panel, in the connection and in the prompt records is then checked.
class ConnectCommand : public WindowTest
{
protected:
    void TearDown() override
    {
        window.reset();
        connection.Close();
        // A test that saves its options writes this file; left in place, the next test could start
        // with a remembered connection.
        QFile::remove(RegStoreFilePath());
        // Names such as Sales are registered again by the tests that need them.
        sandbox().clearDsns();
    }

    QString sqliteDsn(const QString &name)
    {
        // Every name gets a new database of its own, so two data sources share no file.
        sandbox().addDsn(name, QStringLiteral("SQLite3"),
                         {{QStringLiteral("Database"), sandbox().newSqliteDatabase()}});
        return name;
    }

    // Queues what the user does in the next connection dialog.
    void nextConnect(std::function<void(dlgOpenConnection &)> action)
    {
        // This only queues. The action has to be in place before the command that shows the
        // dialog, or that showing is cancelled.
        prompts.connectActions.push_back(std::move(action));
    }

    // Connect (F2) with these inputs and OK; Cancel follows when it fails.
    void connectWith(int32_t type, const QString &input, const QString &user = {},
                     const QString &password = {})
    {
        // The inputs are captured by value because the action is stored in the queue and runs from
        // there, inside the dialog.
        nextConnect([=](dlgOpenConnection &d) {
            // Indexed by the type, which works because ctDSN, ctFile and ctConnectString are 0, 1
            // and 2, in the order of the buttons.
            QRadioButton *buttons[] = {d.radDSN, d.radFile, d.radConnString};
            buttons[type]->click();
            if (type == ctDSN)
                d.cboDSN->setCurrentIndex(d.cboDSN->findText(input, Qt::MatchExactly));
            else if (type == ctFile)
                d.txtDBFile->setText(input);
            else
                d.txtConnString->setPlainText(input);
            // Both boxes are written even with the empty defaults, so a user ID restored from an
            // earlier connection does not slip into this one.
            d.txtUserID->setText(user);
            d.txtPassword->setText(password);
            d.OKButton->click();
        });
        // The queued action has run and the dialog is gone by the time this returns, so callers
        // can check the outcome at once.
        window->mnuFileConnect_Click();
    }

    QString panelText() const { return window->StatusPanel(0)->text(); }
    QString panelTip() const { return window->StatusPanel(0)->toolTip(); }
};

} // namespace

TEST_F(ConnectCommand, PanelAfterEachKindOfConnection)
{
    struct Case
    {
        const char *what;
        int32_t type;
        QString input;
        QString panel;
    };
    // Registered before the window opens, so the dialog finds the name when it fills its list.
    sqliteDsn(QStringLiteral("Sales"));
    const QString db = sandbox().newSqliteDatabase();
    // The password is an attribute of the typed string itself. The panel must show the string
    // without it: "X;PWD=typed-secret" becomes "Connect String = X".
    const QString typed = OdbcSandbox::sqliteConnectionString(db) + QStringLiteral(";PWD=typed-secret");
    const QString fruit = fruitMdb();
    const Case cases[] = {
        {"data source", ctDSN, "Sales", "DSN = Sales"},
        {"file", ctFile, fruit, "File = " + fruit},
        {"typed string", ctConnectString, typed, "Connect String = " + OdbcSandbox::sqliteConnectionString(db)},
    };
    frmMain &w = openWindow();
    EXPECT_EQ(panelText(), kNoConnection);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.input.isEmpty())
            continue; // fruit.mdb could not be fetched
        connectWith(c.type, c.input);
        // Fatal, since the texts checked below only mean something for an open connection.
        ASSERT_EQ(connection.State(), Connection::adStateOpen);
        EXPECT_EQ(panelText(), c.panel);
        // The tip follows the string the connection reports, which need not be the one that was
        // typed.
        EXPECT_EQ(panelTip(), StripPassword(connection.ConnectionString()));
        // This and the next check back up the comparison above, which would also hold if both
        // sides were empty or both still had the password.
        EXPECT_FALSE(panelTip().isEmpty());
        EXPECT_FALSE(panelTip().contains(u"typed-secret"));
    }
    EXPECT_EQ(prompts.connectShowings, 4);
    // Connection dialogs are counted apart from these calls, so an empty list means that no
    // message box came up.
    EXPECT_TRUE(prompts.calls.isEmpty());
    (void)w;
}

// Three ways to end without a new connection: Cancel with nothing open, Cancel with a connection
// open, and an OK that fails. Only the last one changes what was there before.
TEST_F(ConnectCommand, CancelAndFailedReconnectShowNoConnection)
{
    sqliteDsn(QStringLiteral("Sales"));
    openWindow();
    window->mnuFileConnect_Click(); // cancelled
    EXPECT_EQ(panelText(), kNoConnection);
    EXPECT_EQ(panelTip(), kNoConnection);

    connectWith(ctDSN, QStringLiteral("Sales"));
    EXPECT_EQ(panelText(), "DSN = Sales");
    // Cancel keeps an open connection as it is.
    window->mnuFileConnect_Click();
    EXPECT_EQ(connection.State(), Connection::adStateOpen);
    EXPECT_EQ(panelText(), "DSN = Sales");

    // OK closes the old connection first; the new one fails; then Cancel.
    connectWith(ctConnectString, QStringLiteral("Driver={No Such Driver};Database=x"));
    // The count covers the whole test, so neither Cancel nor the successful open may have shown a
    // message.
    EXPECT_EQ(prompts.callsOf(QStringLiteral("message")).size(), 1);
    // The Sales connection was closed for the attempt and is not brought back when the attempt
    // fails.
    EXPECT_EQ(connection.State(), Connection::adStateClosed);
    EXPECT_EQ(panelText(), kNoConnection);
    EXPECT_EQ(panelTip(), kNoConnection);
}

TEST_F(ConnectCommand, OneDialogForTheWholeRunAndTheFirstActivationOnlyOnce)
{
    sqliteDsn(QStringLiteral("Sales"));
    frmMain &w = openWindow();
    // The first showing comes with the window's first activation, so the test waits for that
    // before it looks for the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    dlgOpenConnection *first = w.connectDialog();
    ASSERT_NE(first, nullptr);
    // As the Qt parent, the window also owns the dialog and deletes it.
    EXPECT_EQ(first->parentWidget(), &w);
    EXPECT_EQ(prompts.connectShowings, 1);

    // Another window, and back: no second dialog.
    QWidget other;
    // A second top-level window takes the activation away, so that the main window can be
    // activated a second time.
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Lets events posted by the activation run first; a late second showing would otherwise escape
    // the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.connectShowings, 1);

    w.mnuFileConnect_Click();
    // The same pointer with a higher count: the command shows the existing dialog again instead of
    // building another.
    EXPECT_EQ(w.connectDialog(), first);
    EXPECT_EQ(prompts.connectShowings, 2);
}

TEST_F(ConnectCommand, PanelClickAndCurrentConnectString)
{
    openWindow();
    // Closed, before any open.
    prompts.connStringActions.push_back([](dlgConnString &d) {
        EXPECT_EQ(d.windowTitle(), "Connection String");
        EXPECT_EQ(d.Label1->text(), "The current connection string is:");
        EXPECT_EQ(d.cmdClipboard->text(), "Clipboard, then close");
        EXPECT_EQ(d.cmdClose->text(), "&Close");
        EXPECT_TRUE(d.cmdClose->isDefault());
        EXPECT_TRUE(d.txtConnection->isReadOnly());
        d.cmdClipboard->click();
    });
    // A known text beforehand, so that the check after the click shows whether the button wrote to
    // the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    window->StatusBar1_PanelClick(0);
    ASSERT_EQ(prompts.connStringTexts, QStringList({"Connection is currently closed."}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");

    // Panel 0 alone answers a click. These two open nothing, so the count stays at 1.
    window->StatusBar1_PanelClick(1);
    window->StatusBar1_PanelClick(2);
    EXPECT_EQ(prompts.connStringTexts.size(), 1);

    // A failed open: still closed, but the clipboard gets the string last
    // given, without its password.
    connectWith(ctConnectString, QStringLiteral("Driver={No Such Driver};PWD=hidden;Database=x"));
    prompts.connStringActions.push_back([](dlgConnString &d) { d.cmdClipboard->click(); });
    // The menu command leads to the same dialog as the click on panel 0.
    window->mnuFileConnectString_Click();
    EXPECT_EQ(prompts.connStringTexts.last(), "Connection is currently closed.");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Driver={No Such Driver};Database=x");

    // Open: the string the connection reports; Close leaves the clipboard.
    const QString db = sandbox().newSqliteDatabase();
    connectWith(ctConnectString, OdbcSandbox::sqliteConnectionString(db));
    ASSERT_EQ(connection.State(), Connection::adStateOpen);
    // No action is queued for this showing, so nobody presses the clipboard button.
    window->StatusBar1_PanelClick(0);
    EXPECT_EQ(prompts.connStringTexts.last(), StripPassword(connection.ConnectionString()));
    // Ties the text to the database just opened, as the comparison above would also accept an
    // empty string on both sides.
    EXPECT_TRUE(prompts.connStringTexts.last().contains(db));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Driver={No Such Driver};Database=x");
}

TEST_F(ConnectCommand, TypedPasswordAttributeIsNowhere)
{
    // Save below has to write the settings file. The options are replaced before the window opens,
    // so that it works with these.
    options = std::make_unique<clsAppOptions>(clsAppOptions::Mode::ReadWrite);
    // With ';' and '}' inside, the value has to be quoted. A strip that stopped at the first ';'
    // would leave the second half behind, which is why "Secret" is also looked for alone.
    const QString secret = QStringLiteral("Typed;Secret}9");
    const QString db = sandbox().newSqliteDatabase();
    const QString typed = OdbcSandbox::sqliteConnectionString(db) + QStringLiteral(";PWD=")
        + QuoteAttributeValue(secret);
    openWindow();
    // (The dialog's password needs no braces: SQLite's driver does not read
    // them, so one with ';' or '}' is refused for a typed string.)
    connectWith(ctConnectString, typed, QStringLiteral("alice"), QStringLiteral("Box Pass-word"));
    // value(0) gives an empty record when no message was shown, so the failure text can be built
    // either way.
    ASSERT_EQ(connection.State(), Connection::adStateOpen)
        << prompts.calls.value(0).text.toStdString();
    // The window keeps its dialog after it closes, so the boxes can still be read below.
    dlgOpenConnection &d = *window->connectDialog();

    prompts.connStringActions.push_back([](dlgConnString &s) { s.cmdClipboard->click(); });
    window->StatusBar1_PanelClick(0);
    // Must come before the file is read, since the search covers what was really stored.
    options->Save();
    QFile settings(RegStoreFilePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(settings.readAll());
    // Shows that this connection reached the file. Without it, finding no password there would
    // prove nothing.
    ASSERT_TRUE(stored.contains(u"alice"));

    const QStringList places = {
        stored, panelText(), panelTip(), prompts.connStringTexts.value(0),
        QGuiApplication::clipboard()->text(), options->LastConnText(),
        d.txtConnString->toPlainText(), d.txtPassword->text(), d.txtUserID->text(),
    };
    for (const QString &place : places) {
        // Whole passwords and fragments, from both the typed string and the password box, so that
        // a partly removed one is found too.
        for (const QString &word : {secret, QStringLiteral("Secret"), QStringLiteral("Box Pass-word"),
                                    QStringLiteral("Pass")}) {
            EXPECT_FALSE(place.contains(word)) << word.toStdString() << " in " << place.toStdString();
        }
        // The attribute has to go together with its value: not even an empty "PWD=" may stay.
        EXPECT_FALSE(place.contains(u"PWD", Qt::CaseInsensitive)) << place.toStdString();
    }
    // The rest of the string survives unchanged, so the password was cut out and the text not
    // simply blanked.
    EXPECT_EQ(panelText(), "Connect String = " + OdbcSandbox::sqliteConnectionString(db));
}
