// cvls-run against a throw-away PostgreSQL cluster: what a server adds to a
// run (notices, rows affected, several result sets, statements that can be
// cancelled and timed out).
#include "support/CvlsRunProcess.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using cvls::test::OdbcSandbox;
using cvls::test::PostgresServer;

namespace {

using Outcome = cvls::test::CliOutcome;

// Runs the cvls-run program against a PostgreSQL server and checks its exit code, stdout and
// stderr in the JSON, text and CSV formats. Tests write a script with script(), add the connection
// arguments with on() and pass the result to run(), which hands back the finished outcome. Tests
// that send a signal start the program through their own QProcess, since they need its process id
// while a statement is still running. They first wait until the server, or a listening socket,
// shows that the program has reached the wanted point. Both ways use one environment, which
// carries the password.
class CvlsRunPostgres : public cvls::test::ServerSuite<PostgresServer, ::testing::Test>
{
protected:
    // Without a usable server the tests are reported as skipped, with the server's reason, and not
    // as failed. GTEST_SKIP returns from SetUp, and the test body is then not entered.
    void SetUp() override
    {
        if (!server->isRunning()) {
            GTEST_SKIP() << "PostgreSQL not available: " << server->skipReason().toStdString();
        }
        // The password travels in the environment and on() passes just the variable's name, so the
        // two spellings must stay equal and this must happen before a process starts.
        mEnv.insert(QStringLiteral("CVLS_TEST_PG_PW"), server->password());
    }

    // Stores the bytes as they are, with no conversion. The QFile is closed when the function
    // returns, which flushes it, so a program started afterwards reads the whole text.
    QString script(const QByteArray &text)
    {
        // Counting up before use gives script-1.sql, script-2.sql and so on, so a test can hold
        // several scripts without one overwriting another.
        const QString path = odbc.workDir() + QStringLiteral("/script-%1.sql").arg(++mScripts);
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // Puts the connection arguments in front of the test's own. A test that must reach some other
    // server, as the connect test does, has to spell out its arguments instead.
    QStringList on(const QStringList &more) const
    {
        return QStringList{QStringLiteral("--connect"), server->connectionString(), QStringLiteral("--user"),
                           server->user(), QStringLiteral("--password-env"), QStringLiteral("CVLS_TEST_PG_PW")}
            + more;
    }
    Outcome run(const QStringList &args) { return cvls::test::RunCvlsRun(args, mEnv); }
    // Test bodies are subclasses of the fixture and mEnv is private, so tests that start their own
    // QProcess get the environment with the password here.
    const QProcessEnvironment &env() const { return mEnv; }
    // True once a statement holding text runs on the server (the driver may
    // have wrapped it, in a cursor for one).
    static bool serverRuns(const QString &text) { return server->runsStatement(text); }
    // Polls until the server runs the statement; false after 20 s.
    static bool waitUntilServerRuns(const QString &text) { return server->waitUntilRuns(text); }

    OdbcSandbox odbc;

private:
    // Members are initialised in the order they are declared, so this copy of the environment is
    // taken after odbc was constructed and includes what that may have set.
    QProcessEnvironment mEnv = QProcessEnvironment::systemEnvironment();
    int mScripts = 0;
};


// Text that is not exactly one JSON document, trailing text included, is recorded as a failure,
// but the caller goes on with an empty object. Its lookups then give defaults, for example an
// array of size 0, which the size checks that follow catch.
QJsonObject jsonOf(const QByteArray &out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
    return doc.object();
}

} // namespace

// Runs one script three times, once for each format. The table is temporary and so ends with its
// session, which lets every run create it again.
TEST_F(CvlsRunPostgres, DetailsOfEachStatement)
{
    // The GO lines make five statements. The fourth holds two selects in one batch to get two
    // result sets, and the fifth is misspelt so that it fails with a syntax error.
    const QString path = script("create temporary table t(a integer)\nGO\n"
                                "insert into t values (1), (2), (3)\nGO\n"
                                "drop table if exists not_there\nGO\n"
                                "select a from t order by a; select 'x' as b, null as c\nGO\n"
                                "selec 1\n");
    const Outcome json = run(on({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--on-error"),
                                 QStringLiteral("continue"), path}));
    ASSERT_EQ(json.exitCode, 1) << json.err.toStdString();
    const QJsonArray statements = jsonOf(json.out).value("statements").toArray();
    ASSERT_EQ(statements.size(), 5) << json.out.toStdString();
    for (const QJsonValue &s : statements) {
        // The default of -1 makes a missing key fail this check, while a statement that took 0 ms
        // passes.
        EXPECT_GE(s.toObject().value("elapsedMs").toInteger(-1), 0);
        EXPECT_TRUE(s.toObject().value("notices").isArray());
        EXPECT_TRUE(s.toObject().value("resultSets").isArray());
    }
    EXPECT_EQ(statements[1].toObject().value("rowsAffected").toInteger(-1), 3);
    const QJsonArray notices = statements[2].toObject().value("notices").toArray();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].toString().contains(QLatin1String("\"not_there\" does not exist, skipping")))
        << notices[0].toString().toStdString();
    const QJsonArray sets = statements[3].toObject().value("resultSets").toArray();
    ASSERT_EQ(sets.size(), 2);
    // Values are written as JSON strings even for an integer column; a null value, as in the
    // second set, is a JSON null.
    EXPECT_EQ(QJsonDocument(sets[0].toObject().value("rows").toArray()).toJson(QJsonDocument::Compact),
              "[[\"1\"],[\"2\"],[\"3\"]]");
    EXPECT_EQ(sets[1].toObject().value("columns").toArray().size(), 2);
    EXPECT_EQ(QJsonDocument(sets[1].toObject().value("rows").toArray()).toJson(QJsonDocument::Compact),
              "[[\"x\",null]]");
    const QJsonObject failed = statements[4].toObject();
    EXPECT_EQ(failed.value("status").toString(), QLatin1String("error"));
    // 42601 is PostgreSQL's code for a syntax error.
    EXPECT_EQ(failed.value("sqlstate").toString(), QLatin1String("42601"));
    EXPECT_TRUE(failed.contains("nativeCode"));
    // A statement that succeeded has no such key at all, rather than an empty one.
    EXPECT_FALSE(statements[3].toObject().contains("sqlstate"));

    // Text: every result set as a table, the notice as a comment line, the
    // rows an insert changed.
    const Outcome text = run(on({QStringLiteral("--on-error"), QStringLiteral("continue"), path}));
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(text.out.contains("-- SQL 02 (ok): Ran Successfully\n(3 rows affected)\n")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("-- SQL 03 (ok): Ran Successfully\n-- ")) << text.out.toStdString();
    // A column is as wide as its longest cell: c is 4 wide because of NULL, so the rule under it
    // has 5 dashes, one for the space after the bar, and b, 1 wide, has 2.
    EXPECT_TRUE(text.out.contains("-- SQL 04 (rows): Ran Successfully\na\n-\n1\n2\n3\n(3 rows)\n"
                                  "b | c\n--+-----\nx | NULL\n(1 row)\n-- SQL 05 (error): "))
        << text.out.toStdString();

    // CSV: stdout keeps rows only, each result set with its header; the
    // notice goes to stderr beside the failures.
    const Outcome csv = run(on({QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--on-error"),
                                QStringLiteral("continue"), path}));
    EXPECT_EQ(csv.exitCode, 1);
    // Statements without a result set leave nothing here. A blank line parts the two sets, and the
    // null in c becomes an empty field after the comma.
    EXPECT_EQ(csv.out.toStdString(), "a\r\n1\r\n2\r\n3\r\n\r\nb,c\r\nx,\r\n");
    // These messages count statements from 1, so this is the entry at index 2 of the JSON array.
    EXPECT_TRUE(csv.err.contains("cvls-run: statement 3: notice: ")) << csv.err.toStdString();
    EXPECT_TRUE(csv.err.contains("cvls-run: statement 5: ")) << csv.err.toStdString();
}

// A signal while the server sleeps: the statement is cancelled through the
// driver, the run ends right after it with everything that ran printed, the
// cancelled statement included, and the exit status names the signal.
// Long text comes from this driver as UTF-16 pieces, which may cut a pair
// of surrogates: the character is written whole, in a value gathered (under
// a megabyte) or streamed (quoted).
TEST_F(CvlsRunPostgres, CsvWritesLongValuesWhole)
{
    // The leading 'a' takes one UTF-16 unit and each emoji two, so in the first value the pairs
    // start at units 1, 3, 5, and a piece with an even number of units ends inside a pair. In
    // UTF-8 the first value has 1 + 200000 * 4 = 800001 bytes, the second 1 + 300000 * 5 =
    // 1500001, one on each side of a megabyte.
    const QString path = script("select 'a' || repeat('\xf0\x9f\x98\x80', 200000) as gathered,"
                                " 'a' || repeat('\xf0\x9f\x98\x80\"', 300000) as streamed");
    const Outcome o = run(on({QStringLiteral("--format"), QStringLiteral("csv"), path}));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    // The gathered value contains nothing that needs quoting and stays bare; in the streamed one
    // each quote is doubled inside the outer pair.
    const QByteArray expected = "gathered,streamed\r\na" + QByteArray("\xf0\x9f\x98\x80").repeated(200000) + ",\"a"
        + QByteArray("\xf0\x9f\x98\x80\"\"").repeated(300000) + "\"\r\n";
    // Comparing the sizes first, and the contents as a plain bool, keeps a mismatch from printing
    // about 2.6 MB twice.
    ASSERT_EQ(o.out.size(), expected.size());
    EXPECT_TRUE(o.out == expected);
}

// The signal is sent once the server reports the sleep as running, so statement 1 is complete and
// statement 3 has not begun. That fixes what each format must contain.
TEST_F(CvlsRunPostgres, ASignalCancelsTheRunningStatement)
{
    const QString path = script("select 1 as a\nGO\nselect pg_sleep(30)\nGO\nselect 3 as c\n");
    struct
    {
        const char *format;
        int signal;
    } const cases[] = {{"json", SIGINT}, {"text", SIGTERM}, {"csv", SIGINT}};
    for (const auto &c : cases) {
        const char *name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(std::string(c.format) + " " + name);
        QProcess process;
        process.setProcessEnvironment(env());
        // run() returns when the program has ended, which is too late to send it a signal.
        process.start(QStringLiteral(CVLS_RUN_PATH), on({QStringLiteral("--format"), QString::fromLatin1(c.format), path}));
        ASSERT_TRUE(process.waitForStarted(10000));
        // A signal sent earlier could arrive during the connect, where the output is a different
        // one.
        ASSERT_TRUE(waitUntilServerRuns(QStringLiteral("pg_sleep(30)"))) << "the statement never ran";
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(process.processId()), c.signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        // Well under the watcher's own grace time (3 s), after which it
        // would end the process without the cancelled statement's outcome.
        EXPECT_LT(clock.elapsed(), 2500);
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        // NormalExit means the program returned a status itself; a process killed by the signal's
        // default action would be a CrashExit.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // 130 for SIGINT (2) and 143 for SIGTERM (15), as a shell reports them.
        EXPECT_EQ(process.exitCode(), 128 + c.signal) << err.toStdString();
        EXPECT_TRUE(err.endsWith(QByteArray("cvls-run: interrupted by ") + name + '\n')) << err.toStdString();
        // The cancel must have reached the server: a client that had merely gone away could leave
        // the sleep running there.
        EXPECT_FALSE(serverRuns(QStringLiteral("pg_sleep(30)")));
        const QByteArray cancelled = "canceling statement due to user request";
        // The cancelled statement is in none of the counts, neither executed nor failed, although
        // its own entry has the status error.
        const QByteArray report = "1 SQL statements were executed.\n1 SQL statements were successful.\n"
                                  "0 SQL statements had errors.\nThe run was cancelled during statement 2 of 3.\n";
        if (QByteArray(c.format) == "json") {
            const QJsonObject doc = jsonOf(out);
            const QJsonArray statements = doc.value("statements").toArray();
            // One entry for the finished select and one for the cancelled sleep; the third
            // statement gets none.
            ASSERT_EQ(statements.size(), 2) << out.toStdString();
            const QJsonObject second = statements[1].toObject();
            EXPECT_EQ(second.value("status").toString(), QLatin1String("error"));
            EXPECT_TRUE(second.value("message").toString().contains(QLatin1String(cancelled))) << out.toStdString();
            EXPECT_TRUE(second.value("cancelled").toBool()) << out.toStdString();
            EXPECT_EQ(doc.value("executed").toInt(), 1);
            EXPECT_EQ(doc.value("errors").toInt(), 0);
            EXPECT_EQ(doc.value("aborted").toBool(), true);
            // stoppedAt counts from 0 and the sentence in stopReason from 1, so index 1 is
            // statement 2.
            EXPECT_EQ(doc.value("stoppedAt").toInt(), 1);
            EXPECT_EQ(doc.value("stopReason").toString(), QStringLiteral("The run was cancelled during statement 2 of 3."));
            EXPECT_EQ(doc.value("interrupted").toString(), QLatin1String(name));
        } else if (QByteArray(c.format) == "text") {
            EXPECT_TRUE(out.startsWith("-- SQL 01 (rows): Ran Successfully\na\n-\n1\n(1 row)\n-- SQL 02 (error): "))
                << out.toStdString();
            EXPECT_TRUE(out.contains(cancelled)) << out.toStdString();
            EXPECT_TRUE(out.endsWith(report)) << out.toStdString();
        } else {
            // The cancelled statement leaves no header and no blank line in stdout; its failure
            // and the report are on stderr.
            EXPECT_EQ(out.toStdString(), "a\r\n1\r\n");
            EXPECT_TRUE(err.contains("cvls-run: statement 2: ")) << err.toStdString();
            EXPECT_TRUE(err.contains(cancelled)) << err.toStdString();
            EXPECT_TRUE(err.contains(report)) << err.toStdString();
        }
    }
}

// A statement that runs past --timeout fails with the driver's reason; the
// run then goes on or stops as for any failure.
TEST_F(CvlsRunPostgres, TimeoutFailsTheStatement)
{
    const QString path = script("select pg_sleep(20)\nGO\nselect 2 as b\n");
    QElapsedTimer clock;
    clock.start();
    const Outcome continued = run(on({QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("--format"),
                                      QStringLiteral("json"), QStringLiteral("--on-error"), QStringLiteral("continue"),
                                      path}));
    // The sleep alone takes 20 s, so this holds only if the limit of 1 s cut it short. The rest of
    // the margin is for starting and connecting.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(continued.exitCode, 1) << continued.err.toStdString();
    const QJsonObject doc = jsonOf(continued.out);
    const QJsonArray statements = doc.value("statements").toArray();
    ASSERT_EQ(statements.size(), 2) << continued.out.toStdString();
    const QJsonObject first = statements[0].toObject();
    EXPECT_EQ(first.value("status").toString(), QLatin1String("error"));
    EXPECT_TRUE(first.value("message").toString().contains(QLatin1String("timeout"))) << continued.out.toStdString();
    EXPECT_TRUE(first.value("timedOut").toBool()) << continued.out.toStdString();
    // The connection must still be usable after the timeout for the second statement to return
    // rows.
    EXPECT_EQ(statements[1].toObject().value("status").toString(), QLatin1String("rows"));
    EXPECT_EQ(doc.value("errors").toInt(), 1);

    // The same script without --on-error: the run stops at the first failure, and the output is
    // text.
    const Outcome aborted = run(on({QStringLiteral("--timeout"), QStringLiteral("1"), path}));
    EXPECT_EQ(aborted.exitCode, 1);
    EXPECT_TRUE(aborted.out.contains("The run was aborted at statement 1 of 2, which failed: ")) << aborted.out.toStdString();
    EXPECT_FALSE(aborted.out.contains("-- SQL 02")) << aborted.out.toStdString();

    // No limit without the option: the same statement is not stopped early.
    const Outcome unlimited = run(on({script("select pg_sleep(2)\n")}));
    // The sleep of 2 s is longer than the 1 s limit used above.
    EXPECT_EQ(unlimited.exitCode, 0) << unlimited.out.toStdString();
}

// A signal while the server is frozen (its processes stopped): the
// driver's cancel waits on it for good, the process still ends within a few
// seconds, and the JSON document is closed.
TEST_F(CvlsRunPostgres, ASignalEndsTheRunWhileTheServerIsFrozen)
{
    const QString path = script("select 1 as a\nGO\nselect pg_sleep(30)\nGO\nselect 3 as c\n");
    QProcess process;
    process.setProcessEnvironment(env());
    process.start(QStringLiteral(CVLS_RUN_PATH), on({QStringLiteral("--format"), QStringLiteral("json"), path}));
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(waitUntilServerRuns(QStringLiteral("pg_sleep(30)"))) << "the statement never ran";
    QString pid;
    // The query's own text contains the pattern it looks for, so its own backend has to be left
    // out or two rows would come back.
    ASSERT_TRUE(server->runSql(QStringLiteral("select pid from pg_stat_activity where state = 'active' "
                                              "and pid <> pg_backend_pid() and query like '%pg_sleep(30)%'"),
                               &pid));
    const pid_t backend = pid_t(pid.trimmed().toInt());
    // toInt() gives 0 when the text is not a single number, and kill() with 0 would stop the
    // test's own process group.
    ASSERT_GT(backend, 0) << pid.toStdString();
    // The server that forked it takes the driver's cancel request: frozen
    // too, the request waits for an answer that never comes.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(backend));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    // The second field of the stat line is the command name in parentheses, which may itself
    // contain spaces, so the split starts after the last ')'. From "123 (postgres) S 100 ..." this
    // leaves "S 100 ...", where index 1 is the parent's process id.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    ASSERT_GE(fields.size(), 2);
    const pid_t postmaster = pid_t(fields[1].toInt());
    // Process 1 as the parent would mean the backend had been orphaned, and that one must not be
    // stopped.
    ASSERT_GT(postmaster, 1);
    // Undoes the freeze however the test is left, an early return from an ASSERT included. It is
    // created before the first SIGSTOP so that no stopped process can be left behind.
    struct Thawed
    {
        pid_t backend, postmaster;
        ~Thawed()
        {
            ::kill(postmaster, SIGCONT);
            ::kill(backend, SIGCONT);
            // Both processes have to be running again before this, since a stopped server could
            // not answer the call. It also ends the sleep, whose client is gone.
            server->runSql(QStringLiteral("select pg_terminate_backend(%1)").arg(backend));
        }
    } const thawed{backend, postmaster};
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
    ASSERT_EQ(::kill(postmaster, SIGSTOP), 0);

    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(process.processId()), SIGINT);
    EXPECT_TRUE(process.waitForFinished(10000)) << "still running after the signal";
    // The wait above allows more than this bound, so a run that ends late is told apart from one
    // that hangs.
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130);
    const QJsonObject doc = jsonOf(process.readAllStandardOutput());
    EXPECT_EQ(doc.value("interrupted").toString(), QLatin1String("SIGINT"));
    // Only the finished select: with the server frozen, no outcome for the sleeping statement ever
    // came back to be written.
    EXPECT_EQ(doc.value("statements").toArray().size(), 1);
    EXPECT_TRUE(process.readAllStandardError().endsWith("cvls-run: interrupted by SIGINT\n"));
}

// A signal while the connection is being made (a server that accepts and
// never answers): nothing ran, and JSON is still one whole document.
TEST_F(CvlsRunPostgres, ASignalDuringTheConnectClosesTheJson)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Closes the descriptor on every way out of the test; used for the listener and again for the
    // accepted connection.
    struct Closed
    {
        int fd;
        ~Closed() { ::close(fd); }
    } const closedListener{listener};
    // The port stays 0 here, so bind() picks a free one, and getsockname() below writes it back in
    // network byte order, hence the ntohs() later.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size), 0);

    const QString path = script("select 1\nGO\nselect 2\n");
    QProcess process;
    process.setProcessEnvironment(env());
    // The arguments are written out because on() would lead to the real server.
    process.start(QStringLiteral(CVLS_RUN_PATH),
                  {QStringLiteral("--connect"),
                   QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=x").arg(ntohs(address.sin_port)),
                   QStringLiteral("--format"), QStringLiteral("json"), path});
    ASSERT_TRUE(process.waitForStarted(10000));
    pollfd waiting{listener, POLLIN, 0};
    // A readable listener means a connection is waiting, so the signal cannot come before the
    // driver has started to connect.
    ASSERT_EQ(::poll(&waiting, 1, 20000), 1) << "the driver never connected";
    // Kept open and never written to, so the driver goes on waiting for the server's first answer.
    const Closed accepted{::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)};
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 130);
    // The script was already split, hence a count of 2, but no statement was started, so there is
    // no stoppedAt or stopReason.
    EXPECT_EQ(process.readAllStandardOutput().toStdString(),
              "{\"count\": 2, \"statements\": [], \"executed\": 0, \"successful\": 0, \"errors\": 0, "
              "\"aborted\": true, \"interrupted\": \"SIGINT\"}\n");
    EXPECT_EQ(process.readAllStandardError().toStdString(), "cvls-run: interrupted by SIGINT\n");
}
