// --version and --help of both programs, through the programs as built.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Starts at -1, which remains when the program did not end normally; a test expecting 0 or 2 then
// fails.
struct Outcome
{
    int exitCode = -1;
    QString out, err;
};

Outcome run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Outcome o;
    // A window program that opened its window instead of answering would never end by itself;
    // after 60000 ms it counts as failed and exitCode stays -1.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return o;
    o.exitCode = p.exitCode();
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

// A text console: no display of any kind, so the window program must answer
// before it would need one.
QProcessEnvironment consoleEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform such as offscreen, set for the test run, would let the program start without a
    // display and hide an answer that comes too late.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// One way to ask for the version: the program's path and its complete argument list.
struct VersionCase
{
    const char *program;
    QStringList arguments;
};

class VersionOption : public ::testing::TestWithParam<VersionCase>
{};

TEST_P(VersionOption, PrintsTheProjectVersionAlone)
{
    const VersionCase &c = GetParam();
    const Outcome o = run(QString::fromUtf8(c.program), c.arguments, consoleEnvironment());
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    // Compares the whole output, so an extra line, or a missing line feed at the end, fails. In
    // the case with --parse-only and x.sql this also shows that the version is all that gets
    // printed.
    EXPECT_EQ(o.out, QStringLiteral("Corvalis " CVLS_PROJECT_VERSION "\n"));
    EXPECT_EQ(o.err, QString());
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionOption,
    ::testing::Values(VersionCase{CVLS_PATH, {QStringLiteral("--version")}},
        VersionCase{CVLS_RUN_PATH, {QStringLiteral("--version")}},
        // cvls-run takes it among other options, as it does --help.
        VersionCase{CVLS_RUN_PATH,
            {QStringLiteral("--parse-only"), QStringLiteral("--version"), QStringLiteral("x.sql")}}));

TEST(ProgramOptions, WindowProgramHelpNamesItsCommandLine)
{
    const Outcome o = run(QStringLiteral(CVLS_PATH), {QStringLiteral("--help")}, consoleEnvironment());
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    // The line feed belongs to the comparison, so the first line has to be exactly this, with
    // nothing after [SCRIPT].
    EXPECT_TRUE(o.out.startsWith(QStringLiteral("usage: cvls [SCRIPT]\n"))) << o.out.toStdString();
    EXPECT_TRUE(o.out.contains(QStringLiteral("joined with single blanks")));
    EXPECT_TRUE(o.out.contains(QStringLiteral("--version")));
}

TEST(ProgramOptions, RunnerVersionTakesNoValue)
{
    // The value is joined on with "=", which makes it a usage error: exit code 2, the reason on
    // the error output and no version on the standard output.
    const Outcome o = run(QStringLiteral(CVLS_RUN_PATH), {QStringLiteral("--version=2")},
        consoleEnvironment());
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_TRUE(o.out.isEmpty());
    EXPECT_TRUE(o.err.contains(QStringLiteral("--version takes no value"))) << o.err.toStdString();
}

TEST(ProgramOptions, RunnerHelpListsVersion)
{
    const Outcome o = run(QStringLiteral(CVLS_RUN_PATH), {QStringLiteral("--help")},
        consoleEnvironment());
    ASSERT_EQ(o.exitCode, 0);
    EXPECT_TRUE(o.out.contains(QStringLiteral("--version")));
}

} // namespace
