/*
 * Runs the cvls-run program as a child process with --parse-only and checks its exit code,
 * standard output and standard error. Most tests write a small script into the fixture's temporary
 * folder, pass its path to runCli and compare the result, often byte for byte. Two cases go around
 * that helper: one needs a shell to set a memory limit, the other passes file names that a QString
 * cannot carry. Expected positions count characters after comments have been taken out, not bytes
 * of the file.
 */
#include "support/CvlsRunProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Result = cvls::test::CliOutcome;

Result runCli(const QStringList &arguments)
{
    return cvls::test::RunCvlsRun(arguments);
}

// Each test gets a fresh fixture, so its scripts live in a folder of their own that is removed
// afterwards.
class CvlsRunParseOnly : public ::testing::Test
{
protected:
    // Writes the bytes unchanged, so line ends and encoding reach the program exactly as given.
    // The file is flushed and closed when f goes out of scope. A second call with the same name
    // replaces the first script.
    QString script(const QByteArray &bytes, const QString &name = QStringLiteral("s.sql"))
    {
        const QString path = mDir.filePath(name);
        QFile f(path);
        // A fatal ASSERT cannot be used here, because it returns without a value and this function
        // returns a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir mDir;
};

TEST_F(CvlsRunParseOnly, PrintsTheExactJsonShape)
{
    const QString path = script(QByteArray("/* setup */\r\nselect 'caf\xc3\xa9', \"q\\\"\r\ngo\r\n"
                                           "select 2\t")
                                + QByteArray("\x01\0x", 3));
    const Result r = runCli({QStringLiteral("--parse-only"), QStringLiteral("--format"),
                             QStringLiteral("json"), path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    // Without its comment the script begins with a line break of two characters, so the first
    // statement starts at 2. It is 21 characters long with its line end, counting é as one, and
    // the go line adds 4, which puts the second at 27.
    const QByteArray expected =
        "{\"count\": 2, \"statements\": ["
        "{\"index\": 0, \"startPos\": 2, \"status\": \"ok\", \"message\": \"Successfully parsed\", "
        "\"text\": \"select 'caf\xc3\xa9', \\\"q\\\\\\\"\\r\\n\"}, "
        "{\"index\": 1, \"startPos\": 27, \"status\": \"ok\", \"message\": \"Successfully parsed\", "
        "\"text\": \"select 2\\t\\u0001x\"}]}\n";
    EXPECT_EQ(r.out.toStdString(), expected.toStdString());
}

TEST_F(CvlsRunParseOnly, TakesDelimiterAndPostfix)
{
    // With --postfix the delimiter stays at the end of its statement. The second starts at 3,
    // after a, the semicolon and the line break; the line break left at the end makes no third
    // statement. The options are also given in their --name=value form here.
    const QString path = script("a;\nb;\n");
    const Result r = runCli({QStringLiteral("--parse-only"), QStringLiteral("--delimiter=;"),
                             QStringLiteral("--postfix"), QStringLiteral("--format=json"), path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(),
              "{\"count\": 2, \"statements\": ["
              "{\"index\": 0, \"startPos\": 0, \"status\": \"ok\", \"message\": \"Successfully parsed\", \"text\": \"a;\"}, "
              "{\"index\": 1, \"startPos\": 3, \"status\": \"ok\", \"message\": \"Successfully parsed\", \"text\": \"b;\"}]}\n");
}

TEST_F(CvlsRunParseOnly, EmptyScriptGivesTheOneEmptyRecord)
{
    // The comment goes, leaving two blanks and a two-character line end, hence startPos 4. The
    // count is 0 although the array still holds one record, so a reader of this output cannot take
    // the array length as the number of statements.
    const QString path = script("  /* nothing */\r\n");
    const Result r = runCli({QStringLiteral("--parse-only"), QStringLiteral("--format"),
                             QStringLiteral("json"), path});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.toStdString(),
              "{\"count\": 0, \"statements\": [{\"index\": 0, \"startPos\": 4, \"status\": "
              "\"empty\", \"message\": \"\", \"text\": \"\"}]}\n");
}

TEST_F(CvlsRunParseOnly, ReadsWindows1252Files)
{
    // The bytes 0xe9 0x80 are not valid UTF-8, so the file is read as Windows-1252, where they are
    // é and the euro sign. The output is UTF-8 all the same.
    const QString path = script("select '\xe9\x80'");
    const Result r = runCli({QStringLiteral("--parse-only"), QStringLiteral("--format"),
                             QStringLiteral("json"), path});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("\"text\": \"select '\xc3\xa9\xe2\x82\xac'\"")) << r.out.toStdString();
}

TEST_F(CvlsRunParseOnly, PrintsTextBlocks)
{
    const QString path = script("select 1\r\ngo\r\nselect 2");
    // No --format is given, so this is the default output.
    const Result r = runCli({QStringLiteral("--parse-only"), path});
    ASSERT_EQ(r.exitCode, 0);
    // Headings count from 1, unlike the JSON index. The second statement starts at 14: ten
    // characters for the first line and four for go. A text without a line end gets one, and then
    // a blank line follows.
    EXPECT_EQ(r.out.toStdString(), "-- SQL 01 (ok) at 0: Successfully parsed\nselect 1\r\n\n"
                                   "-- SQL 02 (ok) at 14: Successfully parsed\nselect 2\n\n"
                                   "-- 2 statements\n");
}

TEST_F(CvlsRunParseOnly, ExitCodesAndOneLineErrors)
{
    const QString file = script("select 1");
    const QString missing = mDir.filePath(QStringLiteral("missing.sql"));
    struct
    {
        QStringList args;
        int exitCode;
        const char *errorPart; // nullptr: stderr stays empty
    } const cases[] = {
        {{"--help"}, 0, nullptr},
        {{"--parse-only", file}, 0, nullptr},
        {{"--parse-only", "--", file}, 0, nullptr},
        {{}, 2, "nothing to do"},
        {{file}, 2, "nothing to do"},
        {{"--parse-only"}, 2, "no script file"},
        {{"--parse-only", file, file}, 2, "one script file"},
        {{"--parse-only", "--bogus", file}, 2, "unknown option '--bogus'"},
        {{"--parse-only", "--format", "xml", file}, 2, "unknown format 'xml'"},
        {{"--parse-only", file, "--delimiter"}, 2, "needs a value"},
        {{"--parse-only", "--postfix=yes", file}, 2, "takes no value"},
        {{"--parse-only", missing}, 2, "does not exist"},
        {{"--parse-only", mDir.path()}, 2, "folder"},
        {{"--parse-only", file + "/below.sql"}, 2, "does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Result r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        if (!c.errorPart) {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
            // For a successful row only the exit code and the silent error stream matter; its
            // output is covered by other tests.
            continue;
        }
        // A failed call prints nothing on standard output, so a program reading the JSON never
        // gets half a result.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("cvls-run: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.errorPart)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith('\n'));
    }
    // Help that was asked for goes to standard output, not to the error stream.
    const Result help = runCli({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.startsWith("usage: cvls-run")) << help.out.toStdString();
    const Result gone = runCli({QStringLiteral("--parse-only"), missing});
    EXPECT_TRUE(gone.err.contains(missing.toUtf8()));
}

// An endless device read under a memory limit: one line naming the file, exit
// 2, not a crash.
TEST_F(CvlsRunParseOnly, InputTooBigForMemoryIsReported)
{
#ifdef CVLS_SANITIZED
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under the address space limit";
#endif
    QProcess process;
    // The shell receives the program path as $0, which spares quoting it inside the command. The
    // limit is in kilobytes, about one gigabyte. Because of exec the program takes the shell's
    // place, so a crash would show up as an abnormal exit in QProcess rather than as an exit code
    // of the shell.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("ulimit -v 1000000 && exec \"$0\" --parse-only /dev/zero"),
                   QStringLiteral(CVLS_RUN_PATH)});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.startsWith("cvls-run: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("/dev/zero")) << err.toStdString();
    EXPECT_TRUE(err.contains("memory")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
}

// A name that is not valid UTF-8 still reaches its file; one that names
// nothing is reported with its odd bytes shown.
TEST_F(CvlsRunParseOnly, FileNameThatIsNotUtf8)
{
    // The folder is turned into raw bytes so that the names below can be built without passing
    // through a QString.
    const QByteArray dir = QFile::encodeName(mDir.path());
    struct Removed // Qt cannot name these to remove them with the folder
    {
        QByteArray file, folder;
        // Runs on an early return from a failed ASSERT too, and before the fixture removes the
        // temporary folder. If a path was never created, the call for it simply fails.
        ~Removed()
        {
            ::unlink(file.constData());
            ::rmdir(folder.constData());
        }
    } const raw{dir + "/caf\xe9-\xff.sql", dir + "/d\xff"};
    const int fd = ::open(raw.file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Nine bytes for the first line, three for GO and eight for the last statement make 20.
    ASSERT_EQ(::write(fd, "select 1\nGO\nselect 2", 20), 20);
    ::close(fd);
    ASSERT_EQ(::mkdir(raw.folder.constData(), 0700), 0);

    // The name travels apart from the other arguments, as bytes, because a QStringList would not
    // keep the invalid ones.
    const Result r = cvls::test::RunCvlsRunOnRawName(
        {QStringLiteral("--parse-only"), QStringLiteral("--format"), QStringLiteral("json")}, raw.file);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("{\"count\": 2, ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\"text\": \"select 2\"")) << r.out.toStdString();

    struct
    {
        QByteArray name;
        const char *errorPart;
    } const failures[] = {
        {dir + "/gone-\xff.sql", "gone-\\xff.sql\": the file does not exist."},
        {raw.folder, "d\\xff\": it is a folder"},
        {raw.folder + "/below.sql", "does not exist"},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.errorPart);
        const Result f = cvls::test::RunCvlsRunOnRawName({QStringLiteral("--parse-only")}, c.name);
        EXPECT_EQ(f.exitCode, 2);
        EXPECT_TRUE(f.err.contains(c.errorPart)) << f.err.toStdString();
        EXPECT_EQ(f.err.count('\n'), 1) << f.err.toStdString();
    }
}

TEST_F(CvlsRunParseOnly, SampleTourSplits)
{
    const Result r = runCli({QStringLiteral("--parse-only"), QStringLiteral("--format"),
                             QStringLiteral("json"), QStringLiteral(CVLS_SOURCE_DIR "/sample/tour.sql")});
    // Only a count other than zero is required, so the sample script can be changed without
    // touching this test.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("{\"count\": ")) << r.out.toStdString();
    EXPECT_FALSE(r.out.startsWith("{\"count\": 0")) << r.out.toStdString();
}

} // namespace
