// The connection dialog on its own: what a showing lists and restores, and
// what OK does with each type of input, against real drivers in the sandbox.
#include "WindowFixture.h"

#include "connections/ConnectionStrings.h"
#include "dialogs/dlgOpenConnection.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace cvls;
using namespace cvls::test;

namespace {

// QDialog uses 0 for Rejected and 1 for Accepted, so a result still at -1 after a click means that
// the dialog did not close.
constexpr int kStillOpen = -1;

// An empty result means no such file; the OK test then makes no copies of it and passes over the
// cases that need them.
QString fruitMdb()
{
    const QString path = QStringLiteral(CVLS_TEST_DATA_DIR "/fruit.mdb");
    return QFileInfo::exists(path) ? path : QString();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as failure. The file is flushed and closed when f goes out of scope, so
    // it is complete once the caller goes on.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Drives the dialog without a window around it. A test sets what is remembered, calls load(),
// clicks the real widgets, and then reads the dialog's result, the connection, the options and the
// recorded prompts.
class ConnectDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options = std::make_unique<clsAppOptions>(clsAppOptions::Mode::ReadOnly);
    }

    // Loads the dialog as the Connect command does before each showing.
    dlgOpenConnection &load()
    {
        // Built once and then reused, so a second load() in a test also shows what one showing
        // might leave behind for the next.
        if (!dialog)
            dialog = std::make_unique<dlgOpenConnection>(*options, connection, prompts);
        dialog->Form_Load();
        // A reused dialog still holds its last result. After an accepted case, a failing one would
        // read Accepted although OK had left the dialog open.
        dialog->setResult(kStillOpen);
        return *dialog;
    }

    // Needs load() first; until then there is no dialog to read.
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < dialog->cboDSN->count(); ++i)
            names << dialog->cboDSN->itemText(i);
        return names;
    }

    QString sqliteDsn(const QString &name)
    {
        odbc.addDsn(name, QStringLiteral("SQLite3"), {{QStringLiteral("Database"), odbc.newSqliteDatabase()}});
        return name;
    }

    // The type goes in as text, "0", "1" or "2", the form in which the options hold it, so a test
    // can also pass a value that is no valid type.
    void remember(const char *type, const QString &text, const QString &user = {})
    {
        options->setLastConnType(QString::fromLatin1(type));
        options->setLastConnText(text);
        options->setLastConnUserID(user);
    }

    QStringList messages() const
    {
        QStringList out;
        // The prompts also record file dialogs, so the message boxes are picked out by kind.
        for (const PromptCall &c : prompts.callsOf(QStringLiteral("message")))
            out << c.text;
        return out;
    }

    // Members are destroyed in reverse order: the dialog goes before the options, connection and
    // prompts it was given, and the sandbox with its databases goes last.
    OdbcSandbox odbc;
    std::unique_ptr<clsAppOptions> options;
    Connection connection;
    ScriptedPrompts prompts;
    std::unique_ptr<dlgOpenConnection> dialog;
};

} // namespace

// With nothing remembered the dialog falls back to the data source type and the top entry. Alpha,
// Beta and Gamma are added in that order and listed as Gamma, Beta, Alpha, so the top entry is the
// one added last.
TEST_F(ConnectDialog, FirstRunListsNamesInReverseAndSelectsTheFirstDataSource)
{
    for (const char *name : {"Alpha", "Beta", "Gamma"})
        sqliteDsn(QString::fromLatin1(name));
    dlgOpenConnection &d = load();

    EXPECT_EQ(d.windowTitle(), "Open an ODBC Connection");
    EXPECT_EQ(listed(), QStringList({"Gamma", "Beta", "Alpha"}));
    EXPECT_EQ(d.selectedType(), ctDSN);
    EXPECT_EQ(d.cboDSN->currentText(), "Gamma");
    EXPECT_TRUE(d.txtUserID->text().isEmpty());
    EXPECT_TRUE(d.txtPassword->text().isEmpty());
    EXPECT_EQ(d.txtPassword->echoMode(), QLineEdit::Password);
    // For a data source the focus goes to the type button and not to the list.
    EXPECT_EQ(d.focusTarget(), d.radDSN);
    // Just the input that belongs to the chosen type can be used; the other types' inputs are
    // disabled.
    EXPECT_TRUE(d.cboDSN->isEnabled());
    EXPECT_FALSE(d.txtDBFile->isEnabled());
    EXPECT_FALSE(d.cmdSelectFile->isEnabled());
    EXPECT_FALSE(d.txtConnString->isEnabled());
    EXPECT_TRUE(d.OKButton->isDefault());
}

// Each case remembers a type, a text and a user ID, loads a new dialog and compares every input
// with what the case expects.
TEST_F(ConnectDialog, RestoresTheRememberedChoice)
{
    struct Case
    {
        const char *type;
        QString text;
        int32_t checked;
        QString selected; // cboDSN
        QString file, typed;
    };
    // Enumerated Sales first: listed as SALES2, Sales.
    sqliteDsn(QStringLiteral("Sales"));
    sqliteDsn(QStringLiteral("SALES2"));
    // SALES2, the top entry, is expected throughout: for "Sales", which it begins with when case
    // is ignored, for "sales2", for a name not in the list, and for the types that use no data
    // source. The last case has a type out of range, 7, which is taken as a connection string.
    const Case cases[] = {
        {"0", "Sales", ctDSN, "SALES2", {}, {}},
        {"0", "sales2", ctDSN, "SALES2", {}, {}},
        {"0", "Nowhere", ctDSN, "SALES2", {}, {}},
        {"1", "/data/DATA.MDB", ctFile, "SALES2", "/data/DATA.MDB", {}},
        {"2", "Driver=SQLite3;Database=/x.db", ctConnectString, "SALES2", {}, "Driver=SQLite3;Database=/x.db"},
        {"7", "Driver=X", ctConnectString, "SALES2", {}, "Driver=X"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        options = std::make_unique<clsAppOptions>(clsAppOptions::Mode::ReadOnly);
        // Makes load() build a new dialog on the new options, with no text left over from the case
        // before.
        dialog.reset();
        remember(c.type, c.text, QStringLiteral("bob"));
        dlgOpenConnection &d = load();
        EXPECT_EQ(listed(), QStringList({"SALES2", "Sales"}));
        EXPECT_EQ(d.selectedType(), c.checked);
        EXPECT_EQ(d.cboDSN->currentText(), c.selected);
        EXPECT_EQ(d.txtDBFile->text(), c.file);
        EXPECT_EQ(d.txtConnString->toPlainText(), c.typed);
        EXPECT_EQ(d.txtUserID->text(), "bob");
        // The user ID comes back but the password does not: it is not among the things remembered.
        EXPECT_TRUE(d.txtPassword->text().isEmpty());
        // Indexed by type. The file and string types put the focus straight into their input, the
        // data source type on its button.
        QWidget *focus[] = {d.radDSN, d.txtDBFile, d.txtConnString};
        EXPECT_EQ(d.focusTarget(), focus[c.checked]);
        EXPECT_EQ(d.cboDSN->isEnabled(), c.checked == ctDSN);
        EXPECT_EQ(d.txtDBFile->isEnabled(), c.checked == ctFile);
        EXPECT_EQ(d.cmdSelectFile->isEnabled(), c.checked == ctFile);
        EXPECT_EQ(d.txtConnString->isEnabled(), c.checked == ctConnectString);
    }
}

// Checks the order in which Tab visits the inputs, then that a click on a type button moves the
// enabled state at once, without a new load.
TEST_F(ConnectDialog, TabOrderAndTheInputsFollowingTheTypeButtons)
{
    dlgOpenConnection &d = load();
    const QList<QWidget *> expected = {d.radDSN, d.radFile, d.radConnString, d.cboDSN,
                                       d.txtDBFile, d.cmdSelectFile, d.txtConnString,
                                       d.txtUserID, d.txtPassword, d.OKButton, d.CancelButton};
    QList<QWidget *> order;
    QWidget *w = d.radDSN;
    // The focus chain is a ring, so the walk ends when it is back at the first button. It also
    // passes widgets that Qt creates inside others, and those are left out of the comparison.
    do {
        if (expected.contains(w) && !order.contains(w))
            order << w;
        w = w->nextInFocusChain();
    } while (w != d.radDSN);
    EXPECT_EQ(order, expected);

    d.radFile->click();
    EXPECT_FALSE(d.cboDSN->isEnabled());
    EXPECT_TRUE(d.txtDBFile->isEnabled());
    // Enabled but read-only: a user gets a path into it through the file button, not by typing.
    EXPECT_TRUE(d.txtDBFile->isReadOnly());
    EXPECT_TRUE(d.cmdSelectFile->isEnabled());
    d.radConnString->click();
    EXPECT_FALSE(d.txtDBFile->isEnabled());
    EXPECT_TRUE(d.txtConnString->isEnabled());
}

// Changes every kind of input, cancels, and loads the same dialog again. What was typed must be
// gone and what was remembered must be back.
TEST_F(ConnectDialog, EveryShowingStartsAfresh)
{
    remember("2", QStringLiteral("Driver=SQLite3;Database=/remembered.db"));
    dlgOpenConnection &d = load();
    d.txtConnString->setPlainText(QStringLiteral("typed but not used"));
    d.txtPassword->setText(QStringLiteral("secret"));
    d.txtUserID->setText(QStringLiteral("someone"));
    d.radFile->click();
    d.CancelButton->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // Already empty on closing, before the next load, so the password does not stay in a hidden
    // dialog.
    EXPECT_TRUE(d.txtPassword->text().isEmpty());

    // The same object is loaded again, so the reference d stays valid.
    load();
    EXPECT_EQ(d.selectedType(), ctConnectString);
    EXPECT_EQ(d.txtConnString->toPlainText(), "Driver=SQLite3;Database=/remembered.db");
    // No user ID was remembered, so "someone" gives way to an empty box.
    EXPECT_TRUE(d.txtUserID->text().isEmpty());
    EXPECT_TRUE(d.txtPassword->text().isEmpty());
    // The file button was on when the dialog was cancelled, yet the type is still "2" and not "1":
    // Cancel stores nothing.
    EXPECT_EQ(options->LastConnType(), "2");
}

TEST_F(ConnectDialog, FileButtonOffersAccessFilesAndKeepsThePathOnCancel)
{
    remember("1", QStringLiteral("/old/path.mdb"));
    dlgOpenConnection &d = load();
    // Answers for the file dialog, used in order; nullopt stands for Cancel.
    prompts.files = {QStringLiteral("/picked/DATA.MDB"), std::nullopt};
    d.cmdSelectFile->click();
    EXPECT_EQ(d.txtDBFile->text(), "/picked/DATA.MDB");
    d.cmdSelectFile->click(); // cancelled
    EXPECT_EQ(d.txtDBFile->text(), "/picked/DATA.MDB");
    const QList<PromptCall> asked = prompts.callsOf(QStringLiteral("openFile"));
    // Fatal, because the records are indexed next.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].filter, "MS Access (*.mdb)");
    EXPECT_TRUE(asked[0].text.isEmpty());
}

namespace {

// One OK: the inputs, then what the dialog, the connection and the options
// show afterwards.
struct OkCase
{
    const char *what;
    int32_t type;
    QString input; // data source name, file name in the work folder, or typed text
    QString user;
    // Decides which half of the checks applies: a closed dialog with no message, or an open one
    // with exactly one.
    bool opened;
    QString remembered; // LastConnText afterwards; "@" is the file's path
    QString messageHas;  // part of the one message box, when the open fails (any text when empty)
};

} // namespace

TEST_F(ConnectDialog, OkBuildsRemembersOpensAndClosesOrShowsTheReason)
{
    sqliteDsn(QStringLiteral("Sales"));
    // The name is registered, but its driver library does not exist, so the failure comes from
    // loading the driver and not from looking up the name.
    odbc.addDsn(QStringLiteral("NoLibrary"), QStringLiteral("/nonexistent/libnothing.so"));
    const QString work = odbc.workDir();
    ASSERT_TRUE(writeFile(work + QStringLiteral("/data.txt"), "plain text"));
    // The right extension on 4096 bytes that are no database: the file is there, but opening it
    // must fail.
    ASSERT_TRUE(writeFile(work + QStringLiteral("/NOTACCESS.MDB"), QByteArray(4096, 'x')));
    const QString fruit = fruitMdb();
    if (!fruit.isEmpty()) {
        QFile::copy(fruit, work + QStringLiteral("/DATA.MDB"));
        // These characters have a meaning in a connection string, so the path cannot go into one
        // as it stands.
        QFile::copy(fruit, work + QStringLiteral("/odd;name{x}=y.mdb"));
    }
    const QString sqlite = OdbcSandbox::sqliteConnectionString(odbc.newSqliteDatabase());

    const OkCase cases[] = {
        {"data source", ctDSN, "Sales", "bob", true, "Sales", {}},
        {"DATA.MDB upper case", ctFile, "DATA.MDB", {}, true, "@", {}},
        // MDBTools reads no braces, and says nothing about it.
        {"path with ; { } =", ctFile, "odd;name{x}=y.mdb", {}, false, "@", {}},
        {"typed string", ctConnectString, sqlite, {}, true, sqlite, {}},
        {"another extension", ctFile, "data.txt", {}, false, "@", "Data source name not found"},
        {"no Access file", ctFile, "NOTACCESS.MDB", {}, false, "@", {}},
        {"driver library missing", ctDSN, "NoLibrary", {}, false, "NoLibrary", "libnothing.so"},
        {"unknown driver", ctConnectString, "Driver={No Such Driver};Database=x", {}, false,
         "Driver={No Such Driver};Database=x", "No Such Driver"},
    };
    for (const OkCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = work + u'/' + c.input;
        if (c.type == ctFile && !QFileInfo::exists(path))
            continue; // copies of fruit.mdb, when it could be fetched
        // The case's input reaches the dialog as the remembered one, restored by load(); just the
        // user ID and password are typed. "earlier" is there to show what a blank user ID does.
        remember(c.type == ctDSN ? "0" : c.type == ctFile ? "1" : "2",
                 c.type == ctFile ? path : c.input, QStringLiteral("earlier"));
        // The checks below count the messages of one case, so those of the case before have to go.
        prompts.calls.clear();
        dlgOpenConnection &d = load();
        d.txtUserID->setText(c.user);
        // Failing cases get a password that can be recognised, so that it can be looked for in the
        // message.
        d.txtPassword->setText(c.opened ? QString() : QStringLiteral("pw-not-shown"));
        const QString userBefore = d.txtUserID->text();
        d.OKButton->click();

        EXPECT_EQ(connection.State() == Connection::adStateOpen, c.opened);
        EXPECT_EQ(options->LastConnType(), QString::number(c.type));
        // The path is known only at run time, so "@" stands for it: for DATA.MDB the expected text
        // is the work folder, a slash and DATA.MDB. The replacement works on a copy and leaves the
        // case as it is.
        EXPECT_EQ(options->LastConnText(), QString(c.remembered).replace(QStringLiteral("@"), path));
        // A blank user ID keeps the remembered one.
        EXPECT_EQ(options->LastConnUserID(), c.user.isEmpty() ? QStringLiteral("earlier") : c.user);
        if (c.opened) {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_TRUE(prompts.calls.isEmpty()) << messages().join(u'\n').toStdString();
            if (c.type == ctFile) {
                // The upper case extension must pick the Access driver just as .mdb would.
                EXPECT_TRUE(connection.ConnectionString().contains(u"Driver={Microsoft Access Driver (*.mdb)}"));
            }
        } else {
            EXPECT_EQ(d.result(), kStillOpen) << "the dialog closed";
            ASSERT_EQ(prompts.calls.size(), 1);
            EXPECT_EQ(prompts.calls[0].buttons, PromptButtons::Ok);
            EXPECT_TRUE(prompts.calls[0].title.isEmpty()); // the application title
            // Every text contains the empty string, so for a case with no expected words this is
            // the check that a reason was given at all.
            EXPECT_FALSE(prompts.calls[0].text.trimmed().isEmpty());
            EXPECT_TRUE(prompts.calls[0].text.contains(c.messageHas)) << prompts.calls[0].text.toStdString();
            EXPECT_FALSE(prompts.calls[0].text.contains(u"pw-not-shown"));
            // Left as it was, for a correction.
            EXPECT_EQ(d.selectedType(), c.type);
            EXPECT_EQ(d.txtUserID->text(), userBefore);
            EXPECT_EQ(d.txtPassword->text(), "pw-not-shown");
        }
        // The next case must start closed; its state check would otherwise see this case's
        // connection.
        connection.Close();
    }
}

// OK with nothing usable to connect to: the open connection is closed, but no message comes,
// nothing new is remembered, and the dialog stays.
TEST_F(ConnectDialog, MissingInputStopsQuietlyAfterClosingTheConnection)
{
    struct Case
    {
        const char *what;
        const char *type;
        QString text;
    };
    // No data source is registered in this test, so the first case has an empty list. The third
    // shows that spaces alone count as blank.
    const Case cases[] = {
        {"no data sources", "0", {}},
        {"file gone", "1", QStringLiteral("/nonexistent/gone.mdb")},
        {"blank string", "2", QStringLiteral("   ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        options = std::make_unique<clsAppOptions>(clsAppOptions::Mode::ReadOnly);
        dialog.reset();
        remember("2", QStringLiteral("Driver=Before"), QStringLiteral("before"));
        QString error;
        // Something has to be open first, or finding the connection closed after OK would say
        // nothing.
        ASSERT_TRUE(connection.Open(OdbcSandbox::sqliteConnectionString(odbc.newSqliteDatabase()), {}, {}, &error))
            << error.toStdString();
        // No user ID is given this time, and "before" is still expected at the end.
        remember(c.type, QStringLiteral("kept"));
        dlgOpenConnection &d = load();
        // The string_view makes this compare the characters; with two plain char pointers it would
        // compare addresses.
        if (c.type == std::string_view("1"))
            d.txtDBFile->setText(c.text);
        else if (c.type == std::string_view("2"))
            d.txtConnString->setPlainText(c.text);
        // OK gives up before it stores the user ID, so this value must not turn up in the options.
        d.txtUserID->setText(QStringLiteral("changed"));
        d.OKButton->click();
        EXPECT_EQ(connection.State(), Connection::adStateClosed);
        EXPECT_TRUE(prompts.calls.isEmpty());
        EXPECT_EQ(d.result(), kStillOpen);
        EXPECT_EQ(options->LastConnType(), QString::fromLatin1(c.type));
        EXPECT_EQ(options->LastConnText(), "kept");
        EXPECT_EQ(options->LastConnUserID(), "before");
    }
}
