// What `cmake --install` puts on a machine, installed into a temporary prefix:
// the file list, the desktop entry as desktop-file-validate sees it, the man
// pages as man renders them, the icons' real sizes.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// What one finished program left behind. exitCode stays -1 when there was no normal exit, so a
// comparison with 0 fails without a separate flag.
struct Tool
{
    int exitCode = -1;
    QString out, err;
};

// Runs a program to its end and blocks meanwhile. The environment given replaces the whole
// environment of the child, so callers start from a copy of the system's and change single
// entries.
Tool runTool(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    Tool t;
    // False comes back when the program could not start or still runs after 120000 ms, two
    // minutes. The early return leaves out any output, so the caller sees -1 and two empty
    // strings.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return t;
    t.exitCode = p.exitCode();
    t.out = QString::fromUtf8(p.readAllStandardOutput());
    t.err = QString::fromUtf8(p.readAllStandardError());
    return t;
}

// Installs once per test suite and shares the tree through static members, as a run of cmake for
// each test would be slow. ManPage inherits the static functions, so as a suite of its own it
// installs again into a new directory.
class InstallTree : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prefix = new QTemporaryDir;
        ASSERT_TRUE(prefix->isValid());
        const Tool t = runTool(QStringLiteral(CVLS_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(CVLS_BINARY_DIR), QStringLiteral("--prefix"),
                prefix->path()});
        // Kept so that SetUp can print what cmake said in each test that fails because of it.
        installOutput = t.out + t.err;
        installed = t.exitCode == 0;
    }
    static void TearDownTestSuite()
    {
        // QTemporaryDir removes its directory with everything in it when it is destroyed.
        delete prefix;
        prefix = nullptr;
    }
    // Stops a test before its body when the install failed; otherwise each would report missing
    // files instead of the cause.
    void SetUp() override { ASSERT_TRUE(installed) << installOutput.toStdString(); }

    static QString path(const QString &relative) { return prefix->path() + u'/' + relative; }

    // Gives paths relative to the prefix, such as "bin/cvls", and sorts them because QDirIterator
    // promises no order.
    static QStringList installedFiles()
    {
        QStringList files;
        QDirIterator it(prefix->path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(prefix->path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    static inline QTemporaryDir *prefix = nullptr;
    static inline bool installed = false;
    static inline QString installOutput;
};

TEST_F(InstallTree, HoldsEveryFileInItsStandardPlace)
{
    QStringList expected = {
        QStringLiteral("bin/cvls"),
        QStringLiteral("bin/cvls-run"),
        QStringLiteral("share/applications/cvls.desktop"),
        QStringLiteral("share/doc/corvalis/changelog.gz"),
        QStringLiteral("share/doc/corvalis/copyright"),
        QStringLiteral("share/icons/hicolor/scalable/apps/cvls.svg"),
        QStringLiteral("share/man/man1/cvls-run.1.gz"),
        QStringLiteral("share/man/man1/cvls.1.gz"),
        QStringLiteral("share/mime/packages/cvls.xml"),
    };
    // One arg() call fills both places of %1, so 16 gives "hicolor/16x16/apps/cvls.png".
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/cvls.png").arg(size);
    expected.sort();
    // Equality of the two sorted lists catches an extra file as well as a missing one, so a newly
    // installed file has to be added above.
    EXPECT_EQ(installedFiles(), expected);

    for (const char *program : {"bin/cvls", "bin/cvls-run"})
        EXPECT_TRUE(QFileInfo(path(QString::fromUtf8(program))).isExecutable()) << program;
}

TEST_F(InstallTree, DesktopEntryPassesTheValidatorAndOpensSqlFiles)
{
    const QString entry = path(QStringLiteral("share/applications/cvls.desktop"));
    const Tool t = runTool(QStringLiteral("desktop-file-validate"), {entry});
    ASSERT_EQ(t.exitCode, 0) << (t.out + t.err).toStdString();
    // The validator can exit with 0 and still print hints, so its output has to be empty too.
    EXPECT_EQ(t.out + t.err, QString()) << "hints or warnings";

    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    // The list is searched for whole lines, so a longer line that merely contains this text does
    // not count.
    EXPECT_TRUE(lines.contains(QStringLiteral("Name=Corvalis")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=cvls %f")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Icon=cvls")));
    EXPECT_TRUE(lines.contains(QStringLiteral("MimeType=application/sql;")));
}

TEST_F(InstallTree, MimePackageMapsSqlFilesToApplicationSql)
{
    QFile f(path(QStringLiteral("share/mime/packages/cvls.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_TRUE(xml.contains("<mime-type type=\"application/sql\">"));
    EXPECT_TRUE(xml.contains("<glob pattern=\"*.sql\"/>"));

    // update-mime-database builds a working database from it alone.
    const QString mimeDir = path(QStringLiteral("share/mime"));
    // The tool writes its files into the shared prefix. The test that compares the exact file list
    // is defined earlier, and googletest runs the tests of a suite in that order unless told to
    // shuffle.
    const Tool t = runTool(QStringLiteral("update-mime-database"), {mimeDir});
    ASSERT_EQ(t.exitCode, 0) << t.err.toStdString();
    QFile globs(mimeDir + QStringLiteral("/globs2"));
    ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
    // A line of globs2 starts with a weight, as in "50:application/sql:*.sql"; the search leaves
    // the weight out.
    EXPECT_TRUE(globs.readAll().contains("application/sql:*.sql"));
}

TEST_F(InstallTree, IconsHaveTheSizeTheirFolderNames)
{
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image(path(QStringLiteral("share/icons/hicolor/%1x%1/apps/cvls.png").arg(size)));
        // QImage is null when the file is missing or cannot be decoded; the checks below would
        // then only repeat that failure.
        ASSERT_FALSE(image.isNull()) << size;
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel()) << size;
    }
}

// The parameter is the page's name without section and suffix: "cvls" leads to cvls.1.gz in the
// installed tree.
class ManPage : public InstallTree, public ::testing::WithParamInterface<const char *>
{};

TEST_P(ManPage, RendersWithoutWarnings)
{
    // Fixes language, encoding and line width and drops the user's pagers, so that the result does
    // not depend on who runs the test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.remove(QStringLiteral("MANPAGER"));
    env.remove(QStringLiteral("PAGER"));
    const QString page = path(QStringLiteral("share/man/man1/%1.1.gz").arg(QString::fromUtf8(GetParam())));
    // With -l man reads this very file instead of searching the manual path, where another
    // installed page could be found. --warnings sends the formatter's complaints to the error
    // output.
    const Tool t = runTool(QStringLiteral("man"),
        {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"), page},
        env);
    ASSERT_EQ(t.exitCode, 0) << t.err.toStdString();
    // A warning need not change the exit code, so the error output has to be empty as well.
    EXPECT_EQ(t.err, QString());
    EXPECT_TRUE(t.out.contains(QStringLiteral("Corvalis " CVLS_PROJECT_VERSION)));
}

TEST_F(InstallTree, RunnerPageNamesEveryOptionOfTheUsageText)
{
    // The usage text is the source of the list: an option added to --help but not to the page
    // fails here.
    const Tool usage = runTool(QStringLiteral(CVLS_RUN_PATH), {QStringLiteral("--help")});
    ASSERT_EQ(usage.exitCode, 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Wide lines leave man less reason to break an option name in two, which the plain text search
    // below would miss.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));
    const Tool page = runTool(QStringLiteral("man"),
        {QStringLiteral("-l"), path(QStringLiteral("share/man/man1/cvls-run.1.gz"))}, env);
    ASSERT_EQ(page.exitCode, 0);
    // man may hyphenate or use a Unicode hyphen; compare on plain ASCII.
    QString rendered = page.out;
    rendered.replace(QChar(0x2010), u'-').replace(QChar(0x2212), u'-');
    // Matches the bare name and stops at the first character that is no small letter or hyphen, so
    // "--name=VALUE" gives "--name".
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    auto it = option.globalMatch(usage.out);
    int seen = 0;
    while (it.hasNext()) {
        const QString name = it.next().captured();
        ++seen;
        EXPECT_TRUE(rendered.contains(name)) << name.toStdString();
    }
    // Without a lower bound the test would pass on a usage text in which the pattern matches
    // nothing. Repeated names count each time.
    EXPECT_GE(seen, 14);
    const qsizetype from = rendered.indexOf(QStringLiteral("\nEXIT STATUS\n"));
    ASSERT_GE(from, 0);
    // Cuts out the text between the two headings, so that a number elsewhere on the page cannot
    // pass for an exit status.
    const QString exitSection = rendered.mid(from, rendered.indexOf(QStringLiteral("\nENVIRONMENT\n")) - from);
    for (const char *status : {"0", "1", "2", "130", "143"}) {
        // The code has to stand first on an indented line with a blank after it, so the entry for
        // 130 does not satisfy the search for 1.
        const QRegularExpression entry(QStringLiteral("^ +%1 ").arg(QString::fromUtf8(status)),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(entry.match(exitSection).hasMatch()) << "exit status " << status;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPage, ::testing::Values("cvls", "cvls-run"));

} // namespace
