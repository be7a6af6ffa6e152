// cvls-run running scripts on SQLite in the ODBC sandbox.
#include "SpawnedRun.h"
#include "support/CvlsRunProcess.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

using cvls::test::OdbcSandbox;

namespace {

using Outcome = cvls::test::CliOutcome;

// Runs cvls-run on SQLite databases in an ODBC sandbox and compares its exit code and output,
// often byte for byte. Most tests write a script with script(), add the connection to the
// arguments with on() and call run(), which waits for the end. Tests about signals or about output
// that blocks or fails start the program through QProcess or SpawnedRun, so that they can act
// while it is running. on() uses the current value of db, so the runs of one test share a database
// until the test assigns another.
class CvlsRun : public ::testing::Test
{
protected:
    OdbcSandbox odbc;
    // Needs a constructed odbc, so it has to stay declared after it.
    QString db = odbc.newSqliteDatabase();

    // Writes the bytes unchanged under a new numbered name for each call. The file is closed on
    // return, so its content is complete before a run opens it.
    QString script(const QByteArray &text)
    {
        const QString path = odbc.workDir() + QStringLiteral("/script-%1.sql").arg(++mScripts);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // The default argument is evaluated at each call, so a run gets the environment as it is at
    // that moment, after odbc was constructed.
    Outcome run(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        return cvls::test::RunCvlsRun(args, env);
    }
    QStringList on(const QStringList &more) { return QStringList{QStringLiteral("--connect"), OdbcSandbox::sqliteConnectionString(db)} + more; }

private:
    int mScripts = 0;
};

} // namespace

// The statuses seen here: 0 when everything ran, 1 when a statement failed, 2 when the run could
// not start because of its arguments, its script file or the connection.
TEST_F(CvlsRun, ExitCodes)
{
    // This script creates t without "if not exists", so it can succeed once in this database. The
    // first case runs it; the other cases that name it must end before any statement does.
    const QString good = script("create table t(a)\nGO\ninsert into t values (1)\nGO\nselect a from t\n");
    const QString bad = script("select 1\nGO\nselec 2\nGO\nselect 3\n");
    const QString missing = odbc.workDir() + QStringLiteral("/missing.sql");
    QProcessEnvironment secretEnv = QProcessEnvironment::systemEnvironment();
    // The semicolon would end a value in a connection string, and the word in front of it is easy
    // to find in the output.
    secretEnv.insert(QStringLiteral("CVLS_TEST_PW"), QStringLiteral("Sup3r;Secret"));
    // The --timeout cases reject a word, a negative, a fraction, an empty value and one that is
    // too large with status 2. 0 and 30 are accepted, which shows in the run getting as far as the
    // syntax error, status 1. A null errPart means that no message is looked for.
    struct
    {
        QStringList args;
        int exitCode;
        const char *errPart;
    } const cases[] = {
        {on({good}), 0, nullptr},
        {on({bad}), 1, "syntax error"},
        {on({QStringLiteral("--on-error"), QStringLiteral("continue"), bad}), 1, "syntax error"},
        {on({missing}), 2, "missing.sql"},
        {{QStringLiteral("--dsn"), QStringLiteral("NoSuchSource"), good}, 2, "Data source name not found"},
        {{QStringLiteral("--mdb"), missing, good}, 2, "does not exist"},
        {on({QStringLiteral("--password"), QStringLiteral("x"), good}), 2, "--password-env"},
        {on({QStringLiteral("--password-env"), QStringLiteral("CVLS_NOT_SET_ANYWHERE"), good}), 2, "not set"},
        {on({QStringLiteral("--on-error"), QStringLiteral("maybe"), good}), 2, "abort or continue"},
        {on({QStringLiteral("--timeout"), QStringLiteral("soon"), good}), 2, "--timeout needs a whole number of seconds, 0 or more, not 'soon'"},
        {on({QStringLiteral("--timeout"), QStringLiteral("-1"), good}), 2, "not '-1'"},
        {on({QStringLiteral("--timeout=1.5"), good}), 2, "not '1.5'"},
        {on({QStringLiteral("--timeout="), good}), 2, "not ''"},
        {on({QStringLiteral("--timeout"), QStringLiteral("99999999999"), good}), 2, "not '99999999999'"},
        {on({QStringLiteral("--timeout"), QStringLiteral("0"), bad}), 1, "syntax error"},
        {on({QStringLiteral("--timeout=30"), bad}), 1, "syntax error"},
        {{QStringLiteral("--parse-only"), QStringLiteral("--timeout"), QStringLiteral("3"), good}, 2, "nothing to limit"},
        {{QStringLiteral("--dsn"), QString(), good}, 2, "--dsn needs the name of a data source"},
        {{QStringLiteral("--dsn="), good}, 2, "--dsn needs the name of a data source"},
        {{QStringLiteral("--dsn"), QStringLiteral("a"), QStringLiteral("--connect"), QStringLiteral("b"), good}, 2, "only one"},
        {{QStringLiteral("--dsn"), QStringLiteral("NoSuchSource"), QStringLiteral("--password-env"),
          QStringLiteral("CVLS_TEST_PW"), good}, 2, "IM002"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // Every case gets the password in its environment, though just one names the variable.
        const Outcome o = run(c.args, secretEnv);
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err.toStdString();
        // Looks for the part before the semicolon, so a password cut off there is found as well.
        EXPECT_FALSE(o.err.contains("Sup3r"));
        EXPECT_FALSE(o.out.contains("Sup3r"));
        if (c.errPart) { // statement failures are part of the output, the rest goes to stderr
            // In the text format, which these cases use, a failed statement is reported in stdout
            // with the others, while a run that could not start writes to stderr.
            EXPECT_TRUE((c.exitCode == 1 ? o.out : o.err).contains(c.errPart)) << o.err.toStdString();
        }
        if (c.exitCode == 2) {
            // An error of this kind is exactly one line, with no usage text after it.
            EXPECT_EQ(o.err.count('\n'), 1) << o.err.toStdString();
        }
    }
}

TEST_F(CvlsRun, AbortStopsAfterTheFailureAndContinueRunsAll)
{
    // "if not exists" because the script runs five times on the same database; the failing
    // statement is in the middle so that the one after it shows whether the run went on.
    const QString bad = script("create table if not exists t(a)\nGO\nselec 2\nGO\ninsert into t values (1)\n");
    const Outcome aborted = run(on({QStringLiteral("--format"), QStringLiteral("json"), bad}));
    EXPECT_EQ(aborted.exitCode, 1);
    // The counts stay those of the report; where and why it stopped is beside them.
    EXPECT_TRUE(aborted.out.endsWith("\"executed\": 1, \"successful\": 1, \"errors\": 0, \"aborted\": true, "
                                     "\"stoppedAt\": 1, \"stopReason\": \"The run was aborted at statement 2 of 3, "
                                     "which failed: [SQLite]near \\\"selec\\\": syntax error (1) (SQLSTATE HY000, native error 1)\"}\n"))
        << aborted.out.toStdString();
    // A statement that was not reached has no entry, so its text does not appear.
    EXPECT_FALSE(aborted.out.contains("insert into"));
    const Outcome abortedText = run(on({bad}));
    EXPECT_EQ(abortedText.exitCode, 1);
    EXPECT_TRUE(abortedText.out.endsWith("0 SQL statements had errors.\nThe run was aborted at statement 2 of 3, "
                                         "which failed: [SQLite]near \"selec\": syntax error (1) (SQLSTATE HY000, native error 1)\n"))
        << abortedText.out.toStdString();
    const Outcome abortedCsv = run(on({QStringLiteral("--format"), QStringLiteral("csv"), bad}));
    EXPECT_EQ(abortedCsv.exitCode, 1);
    // In CSV the report goes to stderr, which keeps stdout for rows.
    EXPECT_TRUE(abortedCsv.err.endsWith("0 SQL statements had errors.\nThe run was aborted at statement 2 of 3, "
                                        "which failed: [SQLite]near \"selec\": syntax error (1) (SQLSTATE HY000, native error 1)\n"))
        << abortedCsv.err.toStdString();
    const Outcome continued = run(on({QStringLiteral("--format"), QStringLiteral("json"),
                                      QStringLiteral("--on-error"), QStringLiteral("continue"), bad}));
    EXPECT_EQ(continued.exitCode, 1);
    // When the run goes on, the failed statement does count: 3 executed, made up of 2 successful
    // and 1 error. There is no stoppedAt or stopReason.
    EXPECT_TRUE(continued.out.endsWith("\"executed\": 3, \"successful\": 2, \"errors\": 1, \"aborted\": false}\n"))
        << continued.out.toStdString();
    const Outcome continuedText = run(on({QStringLiteral("--on-error"), QStringLiteral("continue"), bad}));
    // Ending at the counts shows that no sentence about an abort follows them.
    EXPECT_TRUE(continuedText.out.endsWith("1 SQL statements had errors.\n")) << continuedText.out.toStdString();
}

// The time each statement took varies from run to run: each must be there,
// and is then written as 0 so that the rest can be compared whole.
QByteArray withoutTimes(QByteArray json, int expectedTimes)
{
    static const QRegularExpression elapsed(QStringLiteral("\"elapsedMs\": [0-9]+"));
    QString text = QString::fromUtf8(json);
    // Counted before the replacement, because afterwards a missing time would show only as a
    // difference somewhere in the long text.
    EXPECT_EQ(text.count(elapsed), expectedTimes) << json.toStdString();
    text.replace(elapsed, QStringLiteral("\"elapsedMs\": 0"));
    return text.toUtf8();
}

// Compares the whole document, so the order of the keys, the spaces and the final newline are part
// of what is checked.
TEST_F(CvlsRun, JsonShape)
{
    // startPos counts from the start of the script and includes the GO lines: the first statement
    // is 34 characters with its newline and GO adds 3, so the second starts at 37. The second has
    // 43, which puts the third at 37 + 43 + 3 = 83, and the third has 30, which puts the last at
    // 116.
    const QString path = script("create table t(a integer, b text)\nGO\n"
                                "insert into t values (1, 'x\"y'), (2, null)\nGO\n"
                                "select a, b from t order by a\nGO\nselect nope from t");
    const Outcome o = run(on({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--on-error"),
                              QStringLiteral("continue"), path}));
    ASSERT_EQ(o.exitCode, 1) << o.err.toStdString();
    // Some keys depend on the outcome: rowsAffected is there for the insert alone, sqlstate and
    // nativeCode for the failure alone. The text of a statement keeps its line break but not the
    // GO line; the last one has no break because the script ends without one.
    const QByteArray expected =
        "{\"count\": 4, \"statements\": ["
        "{\"index\": 0, \"startPos\": 0, \"status\": \"ok\", \"message\": \"Ran Successfully\", \"text\": \"create table t(a integer, b text)\\n\", "
        "\"elapsedMs\": 0, \"notices\": [], \"resultSets\": []}, "
        "{\"index\": 1, \"startPos\": 37, \"status\": \"ok\", \"message\": \"Ran Successfully\", \"text\": \"insert into t values (1, 'x\\\"y'), (2, null)\\n\", "
        "\"elapsedMs\": 0, \"rowsAffected\": 2, \"notices\": [], \"resultSets\": []}, "
        "{\"index\": 2, \"startPos\": 83, \"status\": \"rows\", \"message\": \"Ran Successfully\", \"text\": \"select a, b from t order by a\\n\", "
        "\"elapsedMs\": 0, \"notices\": [], \"resultSets\": [{"
        "\"columns\": [{\"name\": \"a\", \"definedSize\": 10}, {\"name\": \"b\", \"definedSize\": 65536}], "
        "\"rows\": [[\"1\", \"x\\\"y\"], [\"2\", null]]}]}, "
        "{\"index\": 3, \"startPos\": 116, \"status\": \"error\", \"message\": \"[SQLite]no such column: nope (1) (SQLSTATE HY000, native error 1)\", \"text\": \"select nope from t\", "
        "\"elapsedMs\": 0, \"sqlstate\": \"HY000\", \"nativeCode\": 1, \"notices\": [], \"resultSets\": []}"
        "], \"executed\": 4, \"successful\": 3, \"errors\": 1, \"aborted\": false}\n";
    // Four times are expected, one for each statement, the failed one included.
    EXPECT_EQ(withoutTimes(o.out, 4).toStdString(), expected.toStdString());
}

TEST_F(CvlsRun, CsvQuotingAndBlankLineBetweenResultSets)
{
    // One row for each quoting case: plain text, a comma, quotes, a line break, null and the empty
    // string. The comma in a column name puts the header through the same rules.
    const QString path = script("create table t(a integer, \"b,c\" text)\nGO\n"
                                "insert into t values (1, 'plain'), (2, 'a,b'), (3, 'say \"hi\"'), (4, 'two\nlines'), (5, null), (6, '')\nGO\n"
                                "select * from t order by a\nGO\nselect 'é' as x");
    const Outcome o = run(on({QStringLiteral("--format"), QStringLiteral("csv"), path}));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    // Rows end in CR LF, but the line break inside a value stays the single LF it was. Null and
    // the empty string look the same, as rows 5 and 6 show.
    EXPECT_EQ(o.out.toStdString(),
              "a,\"b,c\"\r\n1,plain\r\n2,\"a,b\"\r\n3,\"say \"\"hi\"\"\"\r\n4,\"two\nlines\"\r\n5,\r\n6,\r\n"
              "\r\nx\r\n\xc3\xa9\r\n");
    // The create and the insert count too, though they leave no trace in stdout.
    EXPECT_TRUE(o.err.contains("4 SQL statements were executed.")) << o.err.toStdString();
}

TEST_F(CvlsRun, TextTableAndReport)
{
    const QString path = script("select 1 as n, 'abc' as longer_name, null as z");
    const Outcome o = run(on({path}));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    // Each column is as wide as its header or its longest value: longer_name has 11 characters, so
    // its rule has 13 dashes with a space on either side, and z is 4 wide because of NULL. The
    // last column is not padded, so its header has no trailing spaces.
    EXPECT_EQ(o.out.toStdString(),
              "-- SQL 01 (rows): Ran Successfully\n"
              "n | longer_name | z\n"
              "--+-------------+-----\n"
              "1 | abc         | NULL\n"
              "(1 row)\n"
              "1 SQL statements were executed.\n1 SQL statements were successful.\n0 SQL statements had errors.\n");
}

// Control characters in the text format: shown escaped, never raw (ESC
// would drive the terminal), and the columns stay aligned on the escaped
// form.
TEST_F(CvlsRun, TextEscapesEveryControlCharacter)
{
    // Covers ESC, a control below 32, DEL, a C1 control (155) and a tab, which has its own short
    // form. 8232 is the Unicode line separator, which does not belong to the control characters.
    const QString path = script("select char(27) || '[31mRED' as v, 'x' as w\n"
                                "union all select char(1) || char(127) || char(155) || 'a' || char(9), 'y'\n"
                                "union all select 'plain', char(8232)\n");
    const Outcome o = run(on({path}));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    // The second value is the widest when escaped: three codes of 4 characters, the 'a' and the 2
    // of \t make 15, so the rule has 16 dashes. The first takes 11 and is padded by 4. The line
    // separator comes out unchanged as its three UTF-8 bytes.
    EXPECT_EQ(o.out.toStdString(),
              "-- SQL 01 (rows): Ran Successfully\n"
              "v               | w\n"
              "----------------+--\n"
              "\\x1b[31mRED     | x\n"
              "\\x01\\x7f\\x9ba\\t | y\n"
              "plain           | \xe2\x80\xa8\n"
              "(3 rows)\n"
              "1 SQL statements were executed.\n1 SQL statements were successful.\n0 SQL statements had errors.\n");
}

// Lists the data sources and then connects through one of them, so a name that is listed is also
// shown to be usable with --dsn.
TEST_F(CvlsRun, ListsTheSandboxDataSources)
{
    odbc.addDsn(QStringLiteral("Alpha"), QStringLiteral("SQLite3"), {{QStringLiteral("Database"), db}});
    odbc.addDsn(QStringLiteral("Fruit"), QStringLiteral("Microsoft Access Driver (*.mdb)"));
    const Outcome o = run({QStringLiteral("--list-dsn")});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    // An exact match: a data source from outside the sandbox would add a line here.
    EXPECT_EQ(o.out.toStdString(), "Alpha\tSQLite3\nFruit\tMicrosoft Access Driver (*.mdb)\n");

    const QString path = script("select 5");
    const Outcome viaDsn = run({QStringLiteral("--dsn"), QStringLiteral("Alpha"), QStringLiteral("--format"),
                                QStringLiteral("csv"), path});
    EXPECT_EQ(viaDsn.exitCode, 0) << viaDsn.err.toStdString();
    // SQLite names an unnamed column after its expression, so the header and the value are both 5.
    EXPECT_EQ(viaDsn.out.toStdString(), "5\r\n5\r\n");
}

// The emoji lies outside the 16-bit range and takes two UTF-16 units, so it checks the conversion
// of names and values alike. The last statement fails partway through its rows.
TEST_F(CvlsRun, CsvKeepsEveryCharacterAndStopsAtAFailureMidResult)
{
    // The smallest 64-bit integer has no positive counterpart, so abs() raises an overflow. The
    // case expression yields that number for a = 2, so row 1 is fetched normally and row 3 is not
    // reached.
    const QString path = script("select 'a😀é' as \"c😀\", null as n, 'x,\"日\"' as q\nGO\n"
                                "create table t(a integer)\nGO\ninsert into t values (1), (2), (3)\nGO\n"
                                "select a, abs(case when a = 2 then -9223372036854775807 - 1 else a end) as b from t\n");
    const Outcome o = run(on({QStringLiteral("--format"), QStringLiteral("csv"), path}));
    EXPECT_EQ(o.exitCode, 1) << o.err.toStdString();
    // Rows are written while they are fetched: those before the failing one
    // are out, then the failure is reported.
    EXPECT_EQ(o.out.toStdString(), "c\xf0\x9f\x98\x80,n,q\r\na\xf0\x9f\x98\x80\xc3\xa9,,\"x,\"\"\xe6\x97\xa5\"\"\"\r\n"
                                   "\r\na,b\r\n1,1\r\n");
    // The number counts all statements of the script, including the create and the insert, which
    // gave no rows.
    EXPECT_TRUE(o.err.contains("statement 4: [SQLite]integer overflow")) << o.err.toStdString();
}

// Values long enough to come from the driver in pieces are written in
// pieces too: characters that straddle a piece's end, quotes doubled in every
// piece. Up to a megabyte a value is quoted only where it needs it; a longer
// one is always quoted, so that it is never held whole.
TEST_F(CvlsRun, CsvWritesLongValuesWhole)
{
    // zeroblob(n) is n zero bytes, hex() turns each into "00" and replace() turns each of those
    // into the given text, which makes n copies. In UTF-8, plain has 600000 bytes, accents 400003
    // and quoted 500004, while longer has 1200000 and longer_quoted 1500001, so the last two are
    // above a megabyte.
    const QString path = script("select replace(hex(zeroblob(300000)), '00', 'xy') as plain,\n"
                                "'a' || replace(hex(zeroblob(200001)), '00', '\xc3\xa9') as accents,\n"
                                "'ab\"' || replace(hex(zeroblob(100000)), '00', '\xf0\x9f\x98\x80\"') || ',' as quoted,\n"
                                "replace(hex(zeroblob(600000)), '00', 'xy') as longer,\n"
                                "'a' || replace(hex(zeroblob(300000)), '00', '\xf0\x9f\x98\x80\"') as longer_quoted");
    const Outcome o = run(on({QStringLiteral("--format"), QStringLiteral("csv"), path}));
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    // Of the three shorter values just the one with quotes and a comma is quoted. The fourth
    // consists of letters alone and is quoted for its length.
    const QByteArray expected = "plain,accents,quoted,longer,longer_quoted\r\n" + QByteArray("xy").repeated(300000)
        + ",a" + QByteArray("\xc3\xa9").repeated(200001) + ",\"ab\"\""
        + QByteArray("\xf0\x9f\x98\x80\"\"").repeated(100000) + ",\",\"" + QByteArray("xy").repeated(600000)
        + "\",\"a" + QByteArray("\xf0\x9f\x98\x80\"\"").repeated(300000) + "\"\r\n";
    // The size comes first and the contents are compared as a bool, so a failure does not print
    // several megabytes.
    ASSERT_EQ(o.out.size(), expected.size());
    EXPECT_TRUE(o.out == expected);
}

// A signal while a slow statement blocks in the driver: the statement is
// cancelled, the statements that finished and the cancelled one are out, JSON
// is still one valid document, and the exit status says which signal ended
// the run.
TEST_F(CvlsRun, ASignalKeepsWhatFinished)
{
    // The third statement has to count four billion rows before it can return one, so it is still
    // busy in the driver when the signal arrives. The fourth must not run.
    const QString path = script("select 1 as a\nGO\nselect 2 as b\nGO\n"
                                "with recursive c(x) as (select 1 union all select x + 1 from c where x < 4000000000)\n"
                                "select count(*) from c\nGO\nselect 3 as c\n");
    struct
    {
        const char *format;
        int signal;
        QByteArray secondDone; // the end of the second statement's output
    } const cases[] = {
        {"json", SIGTERM, "[[\"2\"]]}"},
        {"json", SIGINT, "[[\"2\"]]}"},
        {"text", SIGINT, "b\n-\n2\n(1 row)\n"},
        {"csv", SIGTERM, "b\r\n2\r\n"},
    };
    for (const auto &c : cases) {
        const char *name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(std::string(c.format) + " " + name);
        QProcess process;
        process.start(QStringLiteral(CVLS_RUN_PATH), on({QStringLiteral("--format"), QString::fromLatin1(c.format), path}));
        QByteArray out;
        // Each statement's output has to arrive as soon as the statement is done, or this loop
        // would wait in vain. It also stops when nothing comes for 30 s or the program ends; the
        // ASSERT after it then fails.
        while (!out.contains(c.secondDone) && process.waitForReadyRead(30000))
            out += process.readAllStandardOutput();
        ASSERT_TRUE(out.contains(c.secondDone)) << out.toStdString();
        ::kill(pid_t(process.processId()), c.signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        // Added to what the loop has already read, since the comparisons need the output from its
        // first byte.
        out += process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // 130 for SIGINT and 143 for SIGTERM.
        EXPECT_EQ(process.exitCode(), 128 + c.signal) << err.toStdString();
        EXPECT_TRUE(err.endsWith(QByteArray("cvls-run: interrupted by ") + name + '\n')) << err.toStdString();
        const QByteArray report = "2 SQL statements were executed.\n2 SQL statements were successful.\n"
                                  "0 SQL statements had errors.\n";
        if (QByteArray(c.format) == "json") {
            QJsonParseError parseError;
            const QJsonObject doc = QJsonDocument::fromJson(out, &parseError).object();
            ASSERT_EQ(parseError.error, QJsonParseError::NoError) << out.toStdString();
            // count is the number of statements in the script, while the array has entries just
            // for those that were started, 3 of 4.
            EXPECT_EQ(doc.value("count").toInt(), 4);
            const QJsonArray statements = doc.value("statements").toArray();
            ASSERT_EQ(statements.size(), 3) << out.toStdString();
            const QJsonObject cancelled = statements[2].toObject();
            EXPECT_EQ(cancelled.value("status").toString(), QLatin1String("error"));
            EXPECT_TRUE(cancelled.value("cancelled").toBool()) << out.toStdString();
            EXPECT_TRUE(cancelled.value("message").toString().contains(QLatin1String("interrupted")));
            // The cancelled statement has an entry with an error but is left out of executed.
            EXPECT_EQ(doc.value("executed").toInt(), 2);
            EXPECT_EQ(doc.value("successful").toInt(), 2);
            EXPECT_EQ(doc.value("aborted").toBool(), true);
            EXPECT_EQ(doc.value("interrupted").toString(), QLatin1String(name));
            // Index 2, counted from 0, is the statement that the sentence below calls 3 of 4.
            EXPECT_EQ(doc.value("stoppedAt").toInt(), 2);
            EXPECT_EQ(doc.value("stopReason").toString(), QStringLiteral("The run was cancelled during statement 3 of 4."));
        } else if (QByteArray(c.format) == "text") {
            EXPECT_TRUE(out.startsWith("-- SQL 01 (rows): Ran Successfully\na\n-\n1\n(1 row)\n"
                                       "-- SQL 02 (rows): Ran Successfully\nb\n-\n2\n(1 row)\n"))
                << out.toStdString();
            // Code 9 is SQLite's SQLITE_INTERRUPT, the result of a cancelled statement.
            EXPECT_TRUE(out.endsWith(c.secondDone + "-- SQL 03 (error): [SQLite]interrupted (9) (SQLSTATE HY000, native error 9)\n"
                                     + report + "The run was cancelled during statement 3 of 4.\n"))
                << out.toStdString();
        } else {
            // The cancelled statement's header is out when the driver had
            // described its columns before the cancel came.
            const QByteArray finished = "a\r\n1\r\n\r\nb\r\n2\r\n";
            // Either output is right, because the signal may come before or after the header was
            // written. No row may follow it.
            EXPECT_TRUE(out == finished || out == finished + "\r\ncount(*)\r\n") << out.toStdString();
            EXPECT_TRUE(err.contains("cvls-run: statement 3: [SQLite]interrupted")) << err.toStdString();
            EXPECT_TRUE(err.contains(report + "The run was cancelled during statement 3 of 4.\n")) << err.toStdString();
        }
    }
}

// Cancel's promise on the signal path: a SIGINT at varied moments of a run
// of inserts, and the database afterwards holds exactly the rows of the
// statements before the one the run names as stopped (and of that one too
// when the run stopped after it): nothing after it was handed to the driver.
TEST_F(CvlsRun, ASignalStartsNoStatementAfterTheOneItStopped)
{
    // Statement i, counted from 0, inserts the value i. The largest value in the table is
    // therefore the index of the last statement that took effect, which can be compared directly
    // with stoppedAt.
    constexpr int kInserts = 300;
    QByteArray inserts;
    for (int i = 0; i < kInserts; ++i)
        inserts += "insert into log values (" + QByteArray::number(i) + ")\nGO\n";
    const QString path = script(inserts);
    const int delaysMs[] = {0, 1, 2, 4, 8, 15, 30};
    // 14 rounds use each of the seven delays twice.
    for (int round = 0; round < 14; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every round starts with an empty database. Since on() uses db, the create, the inserts
        // and the count below all go to the new one.
        db = odbc.newSqliteDatabase();
        // The table is created in a run of its own; as part of the script it would shift the
        // inserted values against the statement indexes.
        ASSERT_EQ(run(on({script("create table log(i)")})).exitCode, 0);
        QProcess process;
        process.start(QStringLiteral(CVLS_RUN_PATH), on({QStringLiteral("--format"), QStringLiteral("json"), path}));
        // The document's start is out once the run is set up.
        QByteArray out;
        // Waiting for this key keeps the signal out of the connect phase, so even a delay of 0
        // lands in or after the statements.
        while (!out.contains("\"statements\"") && process.waitForReadyRead(30000))
            out += process.readAllStandardOutput();
        ASSERT_TRUE(out.contains("\"statements\"")) << out.toStdString();
        // The moment of the signal is the test's input, not a wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(delaysMs[round % std::size(delaysMs)]));
        ::kill(pid_t(process.processId()), SIGINT);
        ASSERT_TRUE(process.waitForFinished(30000));
        out += process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        QJsonParseError parseError;
        const QJsonObject doc = QJsonDocument::fromJson(out, &parseError).object();
        ASSERT_EQ(parseError.error, QJsonParseError::NoError)
            << out.toStdString() << "\nexit " << process.exitCode() << ": " << err.toStdString();

        // With no rows max(i) is null, and coalesce makes it -1, so count equals top + 1 for an
        // empty table too.
        const Outcome logged = run(on({QStringLiteral("--format"), QStringLiteral("csv"),
                                       script("select count(*) as n, coalesce(max(i), -1) as top from log")}));
        ASSERT_EQ(logged.exitCode, 0) << logged.err.toStdString();
        // The last line of the CSV without its CR LF: "42,41" gives a count of 42 and a top of 41.
        const QList<QByteArray> row = logged.out.trimmed().split('\n').last().trimmed().split(',');
        ASSERT_EQ(row.size(), 2) << logged.out.toStdString();
        const int count = row[0].toInt();
        const int top = row[1].toInt();
        // A gapless prefix of the inserts.
        EXPECT_EQ(count, top + 1);
        if (process.exitCode() == 0) {
            EXPECT_EQ(count, kInserts); // the run was over before the signal
            continue;
        }
        EXPECT_EQ(process.exitCode(), 128 + SIGINT) << err.toStdString();
        // A signal during the last statement, or after it, stops nothing:
        // every insert ran, and the document names no stop.
        if (!doc.contains(QLatin1String("stoppedAt"))) {
            EXPECT_EQ(count, kInserts) << out.toStdString();
            continue;
        }
        EXPECT_EQ(doc.value("interrupted").toString(), QLatin1String("SIGINT"));
        const int stoppedAt = doc.value("stoppedAt").toInt(-1);
        const QString reason = doc.value("stopReason").toString();
        ASSERT_GE(stoppedAt, 0) << out.toStdString();
        // The two wordings differ by one row. With stoppedAt 41, "after" means that insert 41 took
        // effect and top is 41, while "during" means that it did not and top is 40. Stopped during
        // the very first insert, top is -1.
        if (reason.startsWith(QLatin1String("The run was cancelled after"))) {
            EXPECT_EQ(top, stoppedAt);
        } else {
            EXPECT_TRUE(reason.startsWith(QLatin1String("The run was cancelled during"))) << reason.toStdString();
            EXPECT_EQ(top, stoppedAt - 1);
        }
        // A failed EXPECT does not leave the loop, so this ends it and the failing round stays the
        // last one reported.
        if (HasFailure())
            break;
    }
}

// A script whose name is not valid UTF-8 runs.
TEST_F(CvlsRun, RunsAScriptWhoseNameIsNotUtf8)
{
    // The byte fc is ü in Latin-1, but in UTF-8 it cannot stand in front of an 'n'. The name is
    // kept as bytes throughout, because a conversion to QString and back might not return the same
    // byte.
    const QByteArray name = QFile::encodeName(odbc.workDir()) + "/r\xfcn.sql";
    // Removes the file by the same raw bytes on every way out, including the early return of an
    // ASSERT.
    struct Removed
    {
        QByteArray file;
        ~Removed() { ::unlink(file.constData()); }
    } const removed{name};
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // 13 is the length of the statement without a terminating zero.
    ASSERT_EQ(::write(fd, "select 7 as n", 13), 13);
    ::close(fd);
    // The name is passed apart from the other arguments, which are QStrings and could not carry it
    // unchanged.
    const Outcome o = cvls::test::RunCvlsRunOnRawName(on({QStringLiteral("--format"), QStringLiteral("csv")}), name);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_EQ(o.out.toStdString(), "n\r\n7\r\n");
}

// A reader that stops reading: the main thread blocks writing, and a signal
// still ends the process within a few seconds with the signal's status.
TEST_F(CvlsRun, ASignalEndsARunWhoseOutputIsBlocked)
{
    // A few seconds; twice that under ThreadSanitizer, whose slowdown on a
    // loaded machine the watcher's own 3 + 1 seconds do not allow for.
#if defined(__SANITIZE_THREAD__)
    constexpr qint64 kEndsWithinMs = 12000;
#else
    constexpr qint64 kEndsWithinMs = 6000;
#endif
    // Several megabytes of rows first, whatever the format; then a long one.
    const QString path = script("with recursive c(x) as (select 1 union all select x + 1 from c where x < 300000)\n"
                                "select x, 'padding padding' as p from c\nGO\n"
                                "with recursive c(x) as (select 1 union all select x + 1 from c where x < 4000000000)\n"
                                "select x from c\n");
    using cvls::test::SpawnedRun;
    // The case with two signals checks that a second one, sent while the program is already
    // ending, does no harm and decides the status. The first query makes 300000 rows, about 7 MB
    // as CSV, far more than a pipe holds.
    struct
    {
        const char *format;
        std::vector<int> signals;
        SpawnedRun::Out out;
    } const cases[] = {
        {"csv", {SIGINT}, SpawnedRun::Out::Pipe},
        {"csv", {SIGTERM}, SpawnedRun::Out::PipeBoth},
        {"csv", {SIGINT, SIGTERM}, SpawnedRun::Out::Pipe},
        {"json", {SIGTERM}, SpawnedRun::Out::Pipe},
        {"text", {SIGINT}, SpawnedRun::Out::PipeBoth},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.signals.size()) + " signal(s), ends "
                     + std::to_string(int(c.out)));
        SpawnedRun run(on({QStringLiteral("--format"), QString::fromLatin1(c.format), path}), c.out);
        ASSERT_GT(run.pid(), 0);
        // Nobody reads the output, so once it is full the program's next write blocks. The signal
        // must not be sent before that.
        ASSERT_TRUE(run.waitUntilOutIsFull(60000)) << run.err().toStdString();
        QElapsedTimer clock;
        clock.start();
        for (int sig : c.signals)
            ::kill(run.pid(), sig);
        // Waits 2 s longer than the bound checked next, so a late end and no end give different
        // failures.
        EXPECT_TRUE(run.hasEnded(kEndsWithinMs + 2000)) << "still running after the signal";
        EXPECT_LT(clock.elapsed(), kEndsWithinMs);
        // Our own end, not the SIGKILL at the end of the test.
        EXPECT_EQ(run.exitCode(), 128 + c.signals.back());
        // With PipeBoth the closing message is not checked, just the status and the time.
        if (c.out == SpawnedRun::Out::Pipe) {
            EXPECT_TRUE(run.err().endsWith(QByteArray("cvls-run: interrupted by ")
                                           + (c.signals.back() == SIGINT ? "SIGINT" : "SIGTERM") + '\n'));
        }
    }
}

// A user name or password that contains connection string syntax must stay a value. Each one tries
// to name other.db as the database, and the test then looks for any database file in the work
// directory.
TEST_F(CvlsRun, UserIdOrPasswordNeverOpensAnotherDatabase)
{
    odbc.addDsn(QStringLiteral("lite"), QStringLiteral("SQLite3"), {{QStringLiteral("Database"), db}});
    const QString other = odbc.workDir() + QStringLiteral("/other.db");
    // The script runs eight times on the same database, for two data source ways, two values and
    // two kinds of credential, so the create must tolerate an existing table.
    const QString good = script("create table if not exists t(a)\nGO\ninsert into t values (1)\n");
    // One value closes a brace before adding its own Database entry, the other relies on a plain
    // semicolon, so both ways of writing a value are tried.
    const QString hostile[] = {QStringLiteral("{x};Database=") + other + u';', QStringLiteral("x;Database=") + other};
    // Through a data source the run succeeds in spite of the odd credential. With just a driver in
    // the connection string it is refused with status 2 before anything is opened.
    const struct
    {
        QStringList connect;
        int exitCode;
    } ways[] = {
        {{QStringLiteral("--dsn"), QStringLiteral("lite")}, 0},
        {{QStringLiteral("--connect"), QStringLiteral("DSN=lite")}, 0},
        {{QStringLiteral("--connect"), QStringLiteral("Driver=SQLite3")}, 2},
    };
    for (const auto &way : ways) {
        for (const QString &value : hostile) {
            // The same value once as --user and once through the password variable; the trace ends
            // in U or P to tell them apart.
            for (const bool asUser : {true, false}) {
                SCOPED_TRACE((way.connect.join(u' ') + u' ' + value + (asUser ? u'U' : u'P')).toStdString());
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("CVLS_TEST_PW"), value);
                const QStringList credential = asUser ? QStringList{QStringLiteral("--user"), value}
                                                      : QStringList{QStringLiteral("--password-env"),
                                                                    QStringLiteral("CVLS_TEST_PW")};
                const Outcome r = run(way.connect + credential + QStringList{good}, env);
                EXPECT_EQ(r.exitCode, way.exitCode) << r.err.toStdString();
                if (way.exitCode != 0) {
                    EXPECT_TRUE(r.err.contains("does not read braces")) << r.err.toStdString();
                }
                // The wildcard after .db also finds journal files such as other.db-journal. The
                // fixture's own database must not match the pattern, since the data source ways do
                // write to it.
                const QStringList databases = QDir(odbc.workDir()).entryList({QStringLiteral("*.db*")}, QDir::Files);
                EXPECT_TRUE(databases.isEmpty()) << databases.join(u' ').toStdString();
            }
        }
    }
}

// The first failed write stops the run: nothing after it runs (the insert
// is not committed) and the exit status says the output was lost.
TEST_F(CvlsRun, AFailedWriteStopsTheRun)
{
    using cvls::test::SpawnedRun;
    // The table is made in advance with working output, so the script under test contains just the
    // insert whose effect is counted.
    ASSERT_EQ(run(on({script("create table t(a integer)")})).exitCode, 0);
    const QString path = script("select 1 as a\nGO\ninsert into t values (1)\nGO\nselect 2 as b\n");
    // On Linux every write to /dev/full fails with ENOSPC, as on a full disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // Two ways for stdout to fail: a descriptor that refuses each write and one that is not open.
    // The reason is the system's text for the error code.
    struct
    {
        const char *format;
        SpawnedRun::Out out;
        const char *reason;
    } const cases[] = {
        {"text", SpawnedRun::Out::Fd, "No space left on device"},
        {"json", SpawnedRun::Out::Fd, "No space left on device"},
        {"csv", SpawnedRun::Out::Fd, "No space left on device"},
        {"text", SpawnedRun::Out::Closed, "Bad file descriptor"},
        {"json", SpawnedRun::Out::Closed, "Bad file descriptor"},
        {"csv", SpawnedRun::Out::Closed, "Bad file descriptor"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.out == SpawnedRun::Out::Closed ? " closed" : " /dev/full"));
        SpawnedRun spawned(on({QStringLiteral("--format"), QString::fromLatin1(c.format), path}), c.out, full);
        ASSERT_TRUE(spawned.hasEnded(30000));
        const QByteArray err = spawned.err();
        // 3 stands for lost output, apart from 1 for a failed statement and 2 for a run that could
        // not start.
        EXPECT_EQ(spawned.exitCode(), 3) << err.toStdString();
        EXPECT_TRUE(err.endsWith(QByteArray("cvls-run: cannot write the output: ") + c.reason + '\n'))
            << err.toStdString();
        const Outcome count = run(on({QStringLiteral("--format"), QStringLiteral("csv"), script("select count(*) as n from t")}));
        // The select in front of the insert is the first to write, so the failure has to be
        // noticed before the next statement starts. All cases share this table, so one insert that
        // got through would show in the later cases too.
        EXPECT_EQ(count.out.toStdString(), "n\r\n0\r\n");
    }
    ::close(full);
}

// A reader that goes away (head -1) under a parent that ignores SIGPIPE:
// the run ends at once instead of fetching the rest.
TEST_F(CvlsRun, AReaderThatGoesAwayEndsTheRun)
{
    using cvls::test::SpawnedRun;
    // Billions of rows, so the run cannot come to its end within the time allowed below.
    const QString path = script("with recursive c(x) as (select 1 union all select x + 1 from c where x < 4000000000)\n"
                                "select x from c\nGO\nselect 2\n");
    // No descriptor is needed here, hence -1. The last argument has SIGPIPE ignored: a write to
    // the closed pipe then returns an error that the program must handle, instead of killing it.
    SpawnedRun spawned(on({QStringLiteral("--format"), QStringLiteral("csv"), path}), SpawnedRun::Out::Pipe, -1, true);
    // A full pipe means the program is in the middle of writing when its reader goes.
    ASSERT_TRUE(spawned.waitUntilOutIsFull(60000)) << spawned.err().toStdString();
    spawned.closeOut();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(spawned.hasEnded(20000)) << "still running after the reader went away";
    EXPECT_LT(clock.elapsed(), 5000);
    const QByteArray err = spawned.err();
    // The same status and message form as for a full disk, with the system's text for EPIPE.
    EXPECT_EQ(spawned.exitCode(), 3) << err.toStdString();
    EXPECT_TRUE(err.endsWith("cvls-run: cannot write the output: Broken pipe\n")) << err.toStdString();
}

// A script without a statement runs nothing and says so; the exit status is
// that of success.
TEST_F(CvlsRun, AnEmptyScriptRunsNothing)
{
    // An empty file, white space, a block comment, and line comments on both sides of a GO:
    // neither a comment nor a separator makes a statement.
    for (const QByteArray &text : {QByteArray(), QByteArray("  \n\t\n"), QByteArray("/* only a comment */\n"),
                                 QByteArray("-- a line comment\nGO\n  -- and another\n")}) {
        SCOPED_TRACE(text.toStdString());
        const QString path = script(text);
        for (const char *format : {"text", "csv"}) {
            const Outcome o = run(on({QStringLiteral("--format"), QString::fromLatin1(format), path}));
            EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
            // CSV writes no header and text no report when there was nothing to run.
            EXPECT_EQ(o.out.toStdString(), "");
            EXPECT_EQ(o.err.toStdString(), "cvls-run: nothing to run\n");
        }
        const Outcome json = run(on({QStringLiteral("--format"), QStringLiteral("json"), path}));
        EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
        // JSON is still a complete document, so a program that parses it needs no special case.
        // The count of 0 says what the line on stderr says for the other formats.
        EXPECT_EQ(json.out.toStdString(), "{\"count\": 0, \"statements\": [], \"executed\": 0, \"successful\": 0, "
                                          "\"errors\": 0, \"aborted\": false}\n");
        EXPECT_EQ(json.err.toStdString(), "");
    }
}

TEST_F(CvlsRun, TimeoutFailsAStatementTheDriverWouldLetRun)
{
    // Counting four billion rows takes far longer than the limit of 1 s, and no row comes back
    // before the end. The statement therefore has to be stopped while the driver is busy with it.
    const QString slow = script("with recursive c(x) as (select 1 union all select x + 1 from c where x < 4000000000) "
                                "select count(*) from c\nGO\nselect 1\n");
    const Outcome r = run(on({QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("--format"),
                              QStringLiteral("json"), slow}));
    // A timeout counts as a failed statement, so the status is 1, and without --on-error continue
    // the run stops there.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The limit has to be applied without a warning on stderr about the driver.
    EXPECT_FALSE(r.err.contains("warning")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\"timedOut\": true")) << r.out.toStdString();
    // The message states the limit in seconds, with the singular for 1.
    EXPECT_TRUE(r.out.contains("time limit of 1 second")) << r.out.toStdString();
}
