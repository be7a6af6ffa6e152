// cvls-run following a script's commands, on SQLite in the ODBC sandbox.
#include "support/CvlsRunProcess.h"
#include "support/OdbcSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using cvls::test::OdbcSandbox;

namespace {

// Drives cvls-run over small scripts written to a sandbox directory and checks how it handles
// :setvar, :r, GO with a count, :on error and --var. A test writes its scripts with file(), hands
// the main one to run() or straight to RunCvlsRun, then reads the exit code, the error text or the
// JSON output. Several scripts end in a select, so lastRows() shows what reached the database and
// not just what was reported. GoogleTest builds the fixture anew for each test, so each gets its
// own sandbox object and database.
class CvlsRunCommands : public ::testing::Test
{
protected:
    OdbcSandbox odbc;
    // Must stay below odbc: members are initialized in declaration order, and this initializer
    // calls it.
    QString db = odbc.newSqliteDatabase();

    // The name may hold a subdirectory, as in parts/make.sql, which mkpath creates first. The text
    // is written byte for byte, so CRLF endings survive, and f closes the file on return, before a
    // run reads it.
    QString file(const QString &name, const QByteArray &text)
    {
        const QString path = odbc.workDir() + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // The fixed options come first, so a test passes just its extra options and the script path.
    cvls::test::CliOutcome run(const QStringList &args)
    {
        return cvls::test::RunCvlsRun(QStringList{QStringLiteral("--connect"), OdbcSandbox::sqliteConnectionString(db),
                                                  QStringLiteral("--format"), QStringLiteral("json"),
                                                  QStringLiteral("--script-commands")}
                                      + args);
    }
    // A failed check here does not stop the test: output that is no JSON object is recorded as a
    // failure, and an empty object goes back.
    static QJsonObject json(const QByteArray &out)
    {
        const QJsonDocument doc = QJsonDocument::fromJson(out);
        EXPECT_TRUE(doc.isObject()) << out.constData();
        return doc.object();
    }
    // The rows of the last statement's first result set, as "a,b" lines.
    static QStringList lastRows(const QJsonObject &run)
    {
        const QJsonArray statements = run.value(QStringLiteral("statements")).toArray();
        // last() and first() need non-empty arrays, so the script must end in a statement that
        // returns a result set.
        const QJsonArray sets = statements.last().toObject().value(QStringLiteral("resultSets")).toArray();
        QStringList rows;
        for (const QJsonValue &row : sets.first().toObject().value(QStringLiteral("rows")).toArray()) {
            QStringList cells;
            // The detour over QVariant turns numbers into text too; QJsonValue::toString() gives
            // an empty string for a number.
            for (const QJsonValue &cell : row.toArray())
                cells << cell.toVariant().toString();
            rows << cells.join(u',');
        }
        return rows;
    }
};

} // namespace

TEST_F(CvlsRunCommands, VariablesIncludesAndCountsReachTheDatabase)
{
    // The variable set in the included file must still hold in main.sql after the :r line, and the
    // CRLF endings must not end up in its value.
    file(QStringLiteral("parts/make.sql"), ":setvar tab items\r\ncreate table $(tab)(n, who)\r\nGO\r\n");
    // $(TAB) and $(tab) are one variable. The insert stores the row count it finds, 0, then 1,
    // then 2, which shows that GO 3 ran it three times.
    const QString main = file(QStringLiteral("main.sql"),
                              ":r parts/make.sql\n"
                              "insert into $(TAB) values ((select count(*) from $(tab)), '$(who)')\n"
                              "GO 3\n"
                              "select n, who from items order by n\n");
    const auto r = run({QStringLiteral("--var"), QStringLiteral("who=Ann"), main});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(lastRows(json(r.out)), (QStringList{"0,Ann", "1,Ann", "2,Ann"}));
}

TEST_F(CvlsRunCommands, RepeatsAndSubstitutesInOrder)
{
    // SQLite numbers n in order of insertion, so the rows show which value of who was in force at
    // each insert. Substituting one value throughout the script would make all four rows alike.
    const QString main = file(QStringLiteral("main.sql"),
                              ":setvar who first\n"
                              "create table t(n integer primary key, who)\nGO\n"
                              "insert into t(who) values ('$(who)')\nGO 3\n"
                              ":setvar who second\n"
                              "insert into t(who) values ('$(who)')\nGO\n"
                              "select n, who from t order by n\n");
    const auto r = run({main});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject o = json(r.out);
    // Repeats count one by one: 1 create, 3 and 1 inserts and 1 select make 6.
    EXPECT_EQ(o.value(QStringLiteral("count")).toInt(), 6);
    EXPECT_EQ(lastRows(o), (QStringList{"1,first", "2,first", "3,first", "4,second"}));
}

TEST_F(CvlsRunCommands, VarWinsAndUndefinedFailsUnsent)
{
    const QString main = file(QStringLiteral("main.sql"),
                              ":setvar v script\n"
                              "create table t(v)\nGO\n"
                              "insert into t values ('$(v)')\nGO\n"
                              "insert into t values ('$(nothing)')\nGO\n"
                              "select v from t\n");
    // V=given differs in case from the script's v and still wins over its :setvar. With continue
    // the run gets past the undefined variable to the final select.
    const auto r = run({QStringLiteral("--on-error"), QStringLiteral("continue"), QStringLiteral("--var"),
                        QStringLiteral("V=given"), main});
    EXPECT_EQ(r.exitCode, 1);
    const QJsonObject o = json(r.out);
    // Index 2 is the insert with $(nothing), after the create and the first insert.
    const QJsonObject failed = o.value(QStringLiteral("statements")).toArray().at(2).toObject();
    EXPECT_EQ(failed.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    EXPECT_EQ(failed.value(QStringLiteral("message")).toString(),
              QStringLiteral("Variable $(nothing) is not defined: the statement was not sent."));
    EXPECT_EQ(lastRows(o), QStringList{"given"});
}

TEST_F(CvlsRunCommands, OnErrorDecidesOverTheCommandLine)
{
    const char *text = "create table t(n)\nGO\n"
                       ":on error ignore\n"
                       "insert into nowhere values (1)\nGO\n"
                       "insert into t values (1)\nGO\n"
                       ":on error exit\n"
                       "insert into nowhere values (2)\nGO\n"
                       "insert into t values (2)\nGO\n";
    const QString main = file(QStringLiteral("main.sql"), text);
    // If the command line decided, the run would go past the second failure and report five
    // statements instead of four.
    const auto r = run({QStringLiteral("--on-error"), QStringLiteral("continue"), main});
    EXPECT_EQ(r.exitCode, 1);
    const QJsonObject o = json(r.out);
    // Ignored the first failure, stopped at the second.
    EXPECT_EQ(o.value(QStringLiteral("statements")).toArray().size(), 4) << r.out.constData();
    // Two inserts fail, but the one under :on error ignore is not counted.
    EXPECT_EQ(o.value(QStringLiteral("errors")).toInt(), 1) << r.out.constData();
}

TEST_F(CvlsRunCommands, ParseOnlyNamesFileAndLine)
{
    file(QStringLiteral("inc.sql"), "select 2\n");
    const QString main = file(QStringLiteral("main.sql"), "select 1\nGO 2\n:r inc.sql\n");
    // Calls the runner directly because run() would add a connection, and parsing is to work
    // without one.
    const auto r = cvls::test::RunCvlsRun(
        {QStringLiteral("--parse-only"), QStringLiteral("--script-commands"), QStringLiteral("--format=json"), main});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonArray s = json(r.out).value(QStringLiteral("statements")).toArray();
    ASSERT_EQ(s.size(), 3);
    // GO 2 lists select 1 twice, and "run" tells the passes apart. The included statement comes
    // third, with its line counted inside inc.sql.
    EXPECT_EQ(s[1].toObject().value(QStringLiteral("run")).toInt(), 2);
    EXPECT_EQ(s[2].toObject().value(QStringLiteral("file")).toString(), QStringLiteral("inc.sql"));
    EXPECT_EQ(s[2].toObject().value(QStringLiteral("line")).toInt(), 1);

    // Without the option the same file is plain SQL.
    const auto plain = cvls::test::RunCvlsRun({QStringLiteral("--parse-only"), QStringLiteral("--format=json"), main});
    EXPECT_EQ(json(plain.out).value(QStringLiteral("count")).toInt(), 2);
    EXPECT_FALSE(plain.out.contains("\"file\""));
}

TEST_F(CvlsRunCommands, RefusalsAreOneLineWithExitTwo)
{
    file(QStringLiteral("a.sql"), "select 1\n:r missing.sql\n");
    const QString main = file(QStringLiteral("main.sql"), "select 0\nGO\n:r a.sql\n");
    const struct
    {
        QStringList args;
        const char *errPart;
    } cases[] = {
        {{main}, "Cannot include \"missing.sql\" at main.sql, line 3 -> a.sql, line 2:"},
        {{QStringLiteral("--var"), QStringLiteral("no value"), main}, "--var needs NAME=VALUE"},
        {{QStringLiteral("--var=1a=b"), main}, "not '1a=b'"},
    };
    for (const auto &c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.errPart;
        EXPECT_TRUE(r.err.contains(c.errPart)) << r.err.constData();
        // Exactly one newline: the message is a single line with nothing after it.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
    }
}
