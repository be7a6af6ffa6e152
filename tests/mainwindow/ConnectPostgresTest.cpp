// Connecting through the dialog to a real server: a user and a password with
// ';' and '}' in them, a script run on the connection, and the password
// looked for everywhere it must never be. And a server that never answers.
#include "WindowFixture.h"

#include "connections/ConnectionStrings.h"
#include "dialogs/dlgConnString.h"
#include "dialogs/dlgOpenConnection.h"
#include "execution/ErrorAction.h"
#include "execution/ResultSet.h"
#include "settings/SettingsStore.h"

#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cvls;
using namespace cvls::test;

namespace {

// Sends everything written to stderr into a file until destroyed.
class StderrCapture
{
public:
    // Works on the file descriptor and not on a stream object, so output from C libraries and
    // drivers in this process is caught too.
    StderrCapture()
    {
        mFile.open();
        // Text still buffered from before belongs to the old destination and must go out before
        // the switch.
        fflush(stderr);
        mSaved = ::dup(STDERR_FILENO);
        ::dup2(mFile.handle(), STDERR_FILENO);
    }
    // Puts stderr back even when a failed ASSERT leaves the test before text() is called.
    ~StderrCapture() { restore(); }
    QString text()
    {
        // Ends the capture; whatever is written after this call goes to the real stderr.
        restore();
        // Both descriptors share one file position, which the writes have moved to the end.
        mFile.seek(0);
        return QString::fromUtf8(mFile.readAll());
    }

private:
    void restore()
    {
        // Makes a second call do nothing, as when the destructor runs after text().
        if (mSaved < 0)
            return;
        // While the descriptor still points to the file, so that the last buffered output lands in
        // it.
        fflush(stderr);
        ::dup2(mSaved, STDERR_FILENO);
        ::close(mSaved);
        mSaved = -1;
    }
    QTemporaryFile mFile;
    int mSaved = -1;
};

// Connects to a real PostgreSQL server through the window. Without one the tests are skipped, not
// failed.
class ConnectPostgres : public cvls::test::ServerSuite<PostgresServer, WindowTest>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        sandbox();
        if (!server->isRunning()) {
            // A skip here keeps the test body from running, but TearDown still runs and has to
            // cope with a window that was never opened.
            GTEST_SKIP() << "PostgreSQL not available: " << server->skipReason().toStdString();
        }
    }
    void TearDown() override
    {
        window.reset();
        connection.Close();
        QFile::remove(RegStoreFilePath());
    }

    // User and password go into their own boxes, not into the text. When the open fails the dialog
    // stays up and, with no further action queued, is then cancelled.
    void connectTyped(const QString &text, const QString &user, const QString &password)
    {
        prompts.connectActions.push_back([=](dlgOpenConnection &d) {
            d.radConnString->click();
            d.txtConnString->setPlainText(text);
            d.txtUserID->setText(user);
            d.txtPassword->setText(password);
            d.OKButton->click();
        });
        window->mnuFileConnect_Click();
    }
};


// Every text the dialog holds, in any of its boxes.
QStringList dialogTexts(dlgOpenConnection &d)
{
    QStringList out;
    // findChildren searches all levels, so a box inside a group is included, and so is one added
    // to the dialog later.
    for (QLineEdit *e : d.findChildren<QLineEdit *>())
        out << e->text();
    for (QPlainTextEdit *e : d.findChildren<QPlainTextEdit *>())
        out << e->toPlainText();
    for (int i = 0; i < d.cboDSN->count(); ++i)
        out << d.cboDSN->itemText(i);
    return out;
}

} // namespace

TEST_F(ConnectPostgres, PasswordWithSemicolonAndBraceConnectsRunsAndIsNowhere)
{
    const QString user = QStringLiteral("dialog user");
    // Characters that end or open something in a connection string. If they were not quoted
    // properly, the server would get a different password and refuse it.
    const QString password = QStringLiteral("Pa;ss}wo{rd=7");
    ASSERT_TRUE(server->createRole(user, password));
    options = std::make_unique<clsAppOptions>(clsAppOptions::Mode::ReadWrite);
    // Starts before the window opens, so both attempts and the script are covered.
    StderrCapture err;
    openWindow();

    // A wrong password first: the server's reason, then a second try.
    connectTyped(server->connectionString(), user, password + QStringLiteral("-wrong"));
    // The wrong password contains the right one, so a leak from this refused attempt is caught by
    // the search at the end as well.
    const QList<PromptCall> refused = prompts.callsOf(QStringLiteral("message"));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].text.contains(u"password authentication failed")) << refused[0].text.toStdString();
    connectTyped(server->connectionString(), user, password);
    ASSERT_EQ(connection.State(), Connection::adStateOpen)
        << prompts.calls.value(prompts.calls.size() - 1).text.toStdString();

    // The first batch shows who is logged in; the second fails on purpose, to get a server error
    // message to search.
    setScript(QStringLiteral("SELECT current_user AS who\nGO\nSELECT 1 / 0\nGO\n"));
    // The answer to the error prompt has to be queued before the script runs.
    prompts.actions.push_back(eaContinue);
    runScript();
    const StatementList &list = window->statements();
    ASSERT_EQ(list.size(), 2);
    // Fatal, because the next line reads the result set.
    ASSERT_EQ(list[0].Status, ssRows);
    EXPECT_EQ(list[0].Results->value(0, 0).toString(), user);
    EXPECT_EQ(list[1].Status, ssError);

    prompts.connStringActions.push_back([](dlgConnString &s) { s.cmdClipboard->click(); });
    window->StatusBar1_PanelClick(0);
    options->Save();
    QFile settings(RegStoreFilePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(settings.readAll());
    // Taken after the last step that might write something, since it also stops the capture.
    const QString stderrText = err.text();

    EXPECT_EQ(window->StatusPanel(0)->text(), "Connect String = " + server->connectionString());
    QStringList places = {stored,
                          window->StatusPanel(0)->text(),
                          window->StatusPanel(0)->toolTip(),
                          prompts.connStringTexts.value(0),
                          QGuiApplication::clipboard()->text(),
                          stderrText,
                          list[1].Message};
    places << dialogTexts(*window->connectDialog());
    for (const PromptCall &c : prompts.calls)
        places << c.text << c.title;
    // This and the next check show that the places really hold the connection string; empty ones
    // would pass the search for nothing.
    ASSERT_FALSE(prompts.connStringTexts.value(0).isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"127.0.0.1")) << QGuiApplication::clipboard()->text().toStdString();
    for (const QString &place : places) {
        // The pieces lie on either side of the '}'. With that brace doubled by quoting, a text
        // would not contain the whole password but would still contain "Pa;ss".
        for (const QString &piece : {password, QStringLiteral("Pa;ss"), QStringLiteral("wo{rd")})
            EXPECT_FALSE(place.contains(piece)) << piece.toStdString() << " in " << place.toStdString();
    }
}

namespace {

// A TCP port that takes connections and never says a word.
class SilentServer
{
public:
    // Listens but does not accept. The system completes the TCP handshake for waiting clients by
    // itself, so a driver gets its connection and then waits for an answer.
    SilentServer()
    {
        mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one; getsockname then tells which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The calls run in this order and stop at the first failure, which leaves the port at 0.
        if (mSocket < 0 || ::bind(mSocket, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(mSocket, 8) != 0
            || ::getsockname(mSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        // The address holds the port in network byte order.
        mPort = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (mSocket >= 0)
            ::close(mSocket);
    }
    // 0 means that the setup failed, so a test checks for it first.
    int port() const { return mPort; }

private:
    int mSocket = -1;
    int mPort = 0;
};

} // namespace

TEST_F(WindowTest, ServerThatNeverAnswersGivesUpAfterTheLoginTimeout)
{
    sandbox();
    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    // Has to be stored before the options are created below, as they take the timeout from there.
    SetRegValues(HKEY_CURRENT_USER,
                 {{kOptionsKey.toString(), QStringLiteral("LoginTimeout"), RegValue(int32_t(2))}});
    options = std::make_unique<clsAppOptions>(clsAppOptions::Mode::ReadOnly);
    QFile::remove(RegStoreFilePath());
    // Confirms that the stored value was read; with another timeout the time limit below would
    // mean nothing.
    ASSERT_EQ(options->LoginTimeout(), 2);
    openWindow();

    // Capturing by reference is enough here: the action runs inside the Connect command below,
    // while the server still exists.
    prompts.connectActions.push_back([&](dlgOpenConnection &d) {
        d.radConnString->click();
        d.txtConnString->setPlainText(
            QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=x").arg(silent.port()));
        d.txtUserID->setText(QStringLiteral("someone"));
        d.txtPassword->setText(QStringLiteral("pw"));
        // Started just before OK, so that the time covers the connection attempt alone.
        QElapsedTimer clock;
        clock.start();
        d.OKButton->click();
        // Two seconds asked; far less than the driver's own wait (none).
        EXPECT_LT(clock.elapsed(), 12000);
        EXPECT_EQ(d.result(), -1) << "the dialog closed";
    });
    window->mnuFileConnect_Click();
    EXPECT_EQ(connection.State(), Connection::adStateClosed);
    const QList<PromptCall> shown = prompts.callsOf(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 1);
    // The reason must be the timeout: a refused connection would also be quick, but would not test
    // the waiting.
    EXPECT_TRUE(shown[0].text.contains(u"timeout expired")) << shown[0].text.toStdString();
    EXPECT_EQ(window->StatusPanel(0)->text(), "No current ODBC data connection");
}
