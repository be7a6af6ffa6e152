/*
 * Associates file extensions with a program and checks the desktop entry, the mimeapps.list and,
 * for an extension with no known type, the MIME package that result. The tests call AssocFileExt
 * or the assoc functions, then read the written files back below the temp home that the fixture
 * puts into the XDG variables. Exec values go through launchArguments(), a small launcher parser
 * kept in the test, so quoting is judged by the arguments a program would get. The last test puts
 * the same questions to gio and desktop-file-validate and skips what is not installed.
 */
#include "SettingsHome.h"

#include "common/AppError.h"
#include "settings/FileAssociation.h"

#include <QDirIterator>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

using namespace cvls;

namespace {

// Splits an Exec value the way a desktop launcher does: key-file unescaping,
// quoting with backslash escapes, %% and %f (replaced by `document`).
QStringList launchArguments(const QString &execValue, const QString &document)
{
    // Key-file escapes form the outer layer, so they are undone before quotes are looked at: four
    // backslashes in the file become two here and one after the quote pass. An unknown escape
    // gives the character itself, and a lone backslash at the very end is kept.
    QString exec;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        if (execValue[i] == u'\\' && i + 1 < execValue.size()) {
            const QChar n = execValue[++i];
            exec += n == u's' ? QChar(u' ')
                : n == u'n'   ? QChar(u'\n')
                : n == u't'   ? QChar(u'\t')
                : n == u'r'   ? QChar(u'\r')
                              : n;
        } else {
            exec += execValue[i];
        }
    }
    QStringList args;
    QString current;
    // inArg is kept apart from current being empty, so that a quoted empty text still counts as an
    // argument.
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character as it is, so \" does not end the
            // quoted part. Outside quotes this parser gives a backslash no meaning.
            if (c == u'\\' && i + 1 < exec.size())
                current += exec[++i];
            else if (c == u'"')
                quoted = false;
            else
                current += c;
        } else if (c == u'"') {
            // A quote may also open in the middle of an argument: the quoted text joins what
            // current already holds.
            quoted = inArg = true;
        } else if (c == u' ') {
            // Several blanks in a row add nothing, because inArg is already false after the first
            // one.
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    // The last argument has no blank after it to end it.
    if (inArg)
        args << current;
    // %f is compared before %% is halved, and only as a whole argument. So a path part written as
    // %%f becomes the plain text %f and is not replaced, and a %f inside the document's own name
    // stays, since that argument is not looked at again.
    for (QString &a : args) {
        if (a == u"%f")
            a = document;
        else
            a.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return args;
}

QString keyValue(const QByteArray &file, const char *key)
{
    // The first line that starts with the key wins, whatever group it is in. The '=' belongs to
    // the comparison, so asking for "Name" does not match a longer key that begins with it; a line
    // with a blank before the '=' is not found.
    for (const QByteArray &line : file.split('\n'))
        if (line.startsWith(QByteArray(key) + '='))
            return QString::fromUtf8(line.mid(qstrlen(key) + 1));
    return {};
}

} // namespace

// Gives the tests the paths of the files to expect and a way to compare the whole temp home before
// and after a call.
class FileAssoc : public SettingsHome
{
protected:
    // The file name is the "Cvls" that the tests pass to AssocFileExt plus ".desktop"; a test that
    // passes another name cannot use this path.
    QString entryPath() const { return dataDir() + QStringLiteral("/applications/Cvls.desktop"); }
    QString mimeappsPath() const { return configDir() + QStringLiteral("/mimeapps.list"); }
    // A file that is missing or cannot be opened reads like an empty one, so a test that cares
    // about the difference has to check for the file itself.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every file below the temp home with its bytes.
    QMap<QString, QByteArray> allFiles() const
    {
        QMap<QString, QByteArray> files;
        // QDir::Hidden also lists names that begin with a dot, so a temporary file left behind
        // under such a name would show up in a comparison.
        QDirIterator it(mHome.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, read(path));
        }
        return files;
    }
};

TEST_F(FileAssoc, ExecHandsTheDocumentOverWhole)
{
    // The blanks would split the document into several arguments if it were pasted into the
    // command line, and the %f in its name would be replaced if it were expanded a second time.
    const QString document = QStringLiteral("/home/u/My Scripts/a b %f.sql");
    const char *paths[] = {
        "/usr/bin/cvls",
        "/opt/My Apps/Corvalis/cvls",
        "/opt/we\"ird/$HOME/`id`/back\\slash/cvls",
        "/opt/100% sure/%f/cvls",
        " /leading blank/cvls",
    };
    for (const char *p : paths) {
        const QString exe = QString::fromUtf8(p);
        SCOPED_TRACE(p);
        // ExecLine quotes and KeyFileString then escapes for the key file; launchArguments undoes
        // the two layers in the reverse order.
        const QString value = assoc::KeyFileString(assoc::ExecLine(exe));
        EXPECT_EQ(launchArguments(value, document), QStringList({exe, document}));
    }
    // The %f stands outside the quotes, where it is an argument of its own.
    EXPECT_EQ(assoc::ExecLine(QStringLiteral("/opt/My Apps/cvls")),
        QStringLiteral("\"/opt/My Apps/cvls\" %f"));
}

TEST_F(FileAssoc, AssociatesTheSqlTypeWithTheDesktopEntry)
{
    // Nothing is created at this path: the association needs the program's name, not the program.
    const QString exe = mHome.path() + QStringLiteral("/My Apps/cvls");
    EXPECT_TRUE(AssocFileExt(
        QStringLiteral(".SQL"), QStringLiteral("Cvls"), QStringLiteral("Corvalis"), exe));

    const QByteArray entry = read(entryPath());
    EXPECT_EQ(keyValue(entry, "Name"), u"Corvalis");
    EXPECT_EQ(keyValue(entry, "Type"), u"Application");
    EXPECT_EQ(launchArguments(keyValue(entry, "Exec"), QStringLiteral("/x y.sql")),
        QStringList({exe, QStringLiteral("/x y.sql")}));
    // The value is a list, so it is split and searched for a whole entry; a plain text search
    // would also accept a longer type name that contains this one.
    EXPECT_TRUE(keyValue(entry, "MimeType").split(u';').contains(u"application/sql"));

    const QByteArray mimeapps = read(mimeappsPath());
    // There was no mimeapps.list before, so the type's line must follow directly under each group
    // header.
    EXPECT_TRUE(mimeapps.contains("[Default Applications]\napplication/sql=Cvls.desktop;\n"))
        << mimeapps.toStdString();
    EXPECT_TRUE(mimeapps.contains("[Added Associations]\napplication/sql=Cvls.desktop;\n"));

    if (const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        !validate.isEmpty()) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(validate, {entryPath()});
        // An ASSERT, because the exit code below means nothing while the process is still running.
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
}

TEST_F(FileAssoc, ExtensionCaseAndDotDoNotMatter)
{
    // The first type is the main one; aliases from the MIME database may follow it, so their
    // number is not checked.
    const QStringList sqlTypes = assoc::MimeTypesFor(QStringLiteral(".sql"));
    ASSERT_FALSE(sqlTypes.isEmpty());
    EXPECT_EQ(sqlTypes.first(), u"application/sql");
    EXPECT_EQ(assoc::MimeTypesFor(QStringLiteral(".SQL")), sqlTypes);

    ASSERT_TRUE(AssocFileExt(QStringLiteral("sql"), QStringLiteral("Cvls"),
        QStringLiteral("Corvalis"), QStringLiteral("/usr/bin/cvls")));
    // The second call differs from the first only in the spelling of the extension. Equal bytes in
    // all files show that it neither adds a second list entry nor rewrites anything differently.
    const auto first = allFiles();
    ASSERT_TRUE(AssocFileExt(QStringLiteral(".SQL"), QStringLiteral("Cvls"),
        QStringLiteral("Corvalis"), QStringLiteral("/usr/bin/cvls")));
    EXPECT_EQ(allFiles(), first);
}

TEST_F(FileAssoc, KeepsEveryOtherLineOfMimeapps)
{
    // QFile does not create missing folders, so the config folder has to be there before the open.
    QDir().mkpath(configDir());
    QFile f(mimeappsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three situations in one file: a default list led by another program, a removal that names
    // our entry, and no group for added associations.
    f.write("# my associations\n"
            "[Default Applications]\n"
            "text/html=firefox.desktop;\n"
            "application/sql=gedit.desktop;\n"
            "\n"
            "[Removed Associations]\n"
            "application/sql=Cvls.desktop;vim.desktop;\n"
            "image/png=gimp.desktop;\n");
    // Closing flushes the buffered text, which must be on disk before AssocFileExt reads the file.
    f.close();

    ASSERT_TRUE(AssocFileExt(QStringLiteral(".SQL"), QStringLiteral("Cvls"),
        QStringLiteral("Corvalis"), QStringLiteral("/usr/bin/cvls")));
    // Our entry goes to the front of the default list with gedit kept behind it, leaves the
    // removed list while vim stays there, and gets the missing group at the end after a blank
    // line.
    const QByteArray expected = "# my associations\n"
                                "[Default Applications]\n"
                                "text/html=firefox.desktop;\n"
                                "application/sql=Cvls.desktop;gedit.desktop;\n"
                                "\n"
                                "[Removed Associations]\n"
                                "application/sql=vim.desktop;\n"
                                "image/png=gimp.desktop;\n"
                                "\n"
                                "[Added Associations]\n"
                                "application/sql=Cvls.desktop;\n";
    // Aliases of application/sql (if the MIME database lists any) get the same lines.
    QByteArray actual = read(mimeappsPath());
    // mid(1) passes over application/sql itself, whose lines are the ones to compare.
    for (const QString &alias : assoc::MimeTypesFor(QStringLiteral(".sql")).mid(1))
        actual.replace(alias.toUtf8() + "=Cvls.desktop;\n", "")
            .replace(alias.toUtf8() + "=Cvls.desktop;gedit.desktop;\n", "");
    EXPECT_EQ(actual, expected) << actual.toStdString();
}

TEST_F(FileAssoc, UnknownExtensionGetsATypeOfItsOwn)
{
    const QString exe = QStringLiteral("/opt/cvls");
    // The mixed-case spelling has to come out in lower case in the package's file name, the type
    // and the pattern alike.
    ASSERT_TRUE(AssocFileExt(
        QStringLiteral(".ZqSc"), QStringLiteral("Cvls"), QStringLiteral("Corvalis"), exe));
    const QByteArray package = read(dataDir() + QStringLiteral("/mime/packages/cvls-zqsc.xml"));
    EXPECT_TRUE(package.contains("type=\"text/x-cvls-zqsc\"")) << package.toStdString();
    EXPECT_TRUE(package.contains("pattern=\"*.zqsc\""));
    EXPECT_TRUE(read(mimeappsPath()).contains("text/x-cvls-zqsc=Cvls.desktop;\n"));
    // globs2 is written by update-mime-database, so it can be checked only where that tool is
    // installed.
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        EXPECT_TRUE(
            read(dataDir() + QStringLiteral("/mime/globs2")).contains("text/x-cvls-zqsc:*.zqsc"));
    }

    // A second extension keeps the first one's type in the desktop entry.
    const auto before = allFiles();
    // The same extension in lower case finds the type made above, and no file changes.
    ASSERT_TRUE(AssocFileExt(
        QStringLiteral(".zqsc"), QStringLiteral("Cvls"), QStringLiteral("Corvalis"), exe));
    EXPECT_EQ(allFiles(), before);
    ASSERT_TRUE(AssocFileExt(
        QStringLiteral(".sql"), QStringLiteral("Cvls"), QStringLiteral("Corvalis"), exe));
    // The entry's MimeType list has to grow here: .sql joins the type of the first extension and
    // does not replace it.
    const QStringList types = keyValue(read(entryPath()), "MimeType").split(u';');
    EXPECT_TRUE(types.contains(u"text/x-cvls-zqsc"));
    EXPECT_TRUE(types.contains(u"application/sql"));
}

TEST_F(FileAssoc, InvalidExtensionsFailWithError5AndWriteNothing)
{
    // The first two leave nothing after the dot. A slash would end up in a file name, * and ? in a
    // glob pattern, and a line break in files that are read line by line.
    for (const char *ext : {"", ".", "a/b", "*", ".s?l", "\n"}) {
        SCOPED_TRACE(ext);
        try {
            AssocFileExt(QString::fromUtf8(ext), QStringLiteral("Cvls"), QStringLiteral("Corvalis"),
                QStringLiteral("/usr/bin/cvls"));
            ADD_FAILURE() << "accepted";
        } catch (const AppError &e) {
            EXPECT_EQ(e.number(), 5);
            EXPECT_EQ(e.source(), u"Utils_FileAssoc.AssocFileExt");
        }
    }
    // The refusal has to come before the first write, as even an empty file or a leftover lock
    // would be listed here.
    EXPECT_TRUE(allFiles().isEmpty());
}

// Lines of other programs that are not UTF-8 (a Latin-1 file name, a stray
// byte) come back byte for byte, also on a line that gains our entry.
TEST_F(FileAssoc, KeepsBytesThatAreNotUtf8)
{
    QDir().mkpath(configDir());
    QFile f(mimeappsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // None of these high bytes forms valid UTF-8, so decoding the file to a QString and encoding
    // it again would change them. The last line also ends in CR LF while the others end in LF.
    const QByteArray other = "# caf\xe9 \xff\xfe\n"
                             "[Default Applications]\n"
                             "text/plain=caf\xe9-editor.desktop;\n"
                             "application/sql=\xe9\x80.desktop;\n"
                             "x-scheme-handler/\xc3=a.desktop;\r\n";
    f.write(other);
    f.close();

    ASSERT_TRUE(AssocFileExt(QStringLiteral(".sql"), QStringLiteral("Cvls"),
        QStringLiteral("Corvalis"), QStringLiteral("/usr/bin/cvls")));
    const QByteArray after = read(mimeappsPath());
    // Only the beginning is compared as a block, because new lines may follow; the CR LF line is
    // looked for on its own below.
    EXPECT_TRUE(after.startsWith("# caf\xe9 \xff\xfe\n"
                                 "[Default Applications]\n"
                                 "text/plain=caf\xe9-editor.desktop;\n"
                                 "application/sql=Cvls.desktop;\xe9\x80.desktop;\n"))
        << after.toHex().toStdString();
    EXPECT_TRUE(after.contains("x-scheme-handler/\xc3=a.desktop;\r\n"))
        << after.toHex().toStdString();
}

// Another copy of the program holds the lock: nothing is written under it.
TEST_F(FileAssoc, WritesMimeappsOnlyUnderItsLock)
{
    QDir().mkpath(configDir());
    const QByteArray original = "[Default Applications]\ntext/html=firefox.desktop;\n";
    {
        QFile f(mimeappsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    QLockFile held(mimeappsPath() + QStringLiteral(".lock"));
    // This lock, held by the test process itself, stands for the other program. It works only
    // because UpdateMimeAppsFile uses the same name, the path plus ".lock".
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_FALSE(assoc::UpdateMimeAppsFile(
        mimeappsPath(), {QStringLiteral("application/sql")}, QStringLiteral("Cvls.desktop"), 0));
    EXPECT_EQ(read(mimeappsPath()), original);

    // Unlocking also removes the lock file, so the last check speaks about the one that the second
    // update made.
    held.unlock();
    EXPECT_TRUE(assoc::UpdateMimeAppsFile(
        mimeappsPath(), {QStringLiteral("application/sql")}, QStringLiteral("Cvls.desktop"), 0));
    EXPECT_TRUE(read(mimeappsPath()).contains("application/sql=Cvls.desktop;\n"));
    EXPECT_FALSE(QFileInfo::exists(mimeappsPath() + QStringLiteral(".lock")));
}

// What the desktop makes of the association, asked of its own tools, which
// read the files at once (nothing is launched, so nothing is waited for):
// GLib names our entry as the default for a document's type only when it has
// parsed the quoted Exec to the program that exists there, and
// desktop-file-validate checks the entry's syntax and quoting. The program's
// path has blanks, quotes, $, ` and a backslash. (No % here: GLib looks for
// the program under the path with %% still doubled; the launcher parser
// above covers %.)
TEST_F(FileAssoc, DesktopToolsTakeOurEntryAsTheDefault)
{
    // One tool is enough to start: each check runs if its tool is there, and a skip further down
    // names the part that was left out.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    const QString validate
        = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (gio.isEmpty() && validate.isEmpty())
        GTEST_SKIP() << "neither gio (package libglib2.0-bin) nor desktop-file-validate "
                        "(package desktop-file-utils) is installed: nothing can tell how the "
                        "desktop reads the association";

    const QString appDir = mHome.path() + QStringLiteral("/My Apps/\"odd\" $dir `q` back\\slash");
    ASSERT_TRUE(QDir().mkpath(appDir));
    const QString exe = appDir + QStringLiteral("/cvls");
    {
        // GLib looks for an executable file, hence the execute bit. The block closes the file
        // before the tools are run.
        QFile script(exe);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    // The upper-case extension makes the type lookup prove that letter case does not matter to the
    // desktop either.
    const QString document = mHome.path() + QStringLiteral("/My Scripts/a b.SQL");
    QDir().mkpath(QFileInfo(document).absolutePath());
    {
        QFile doc(document);
        ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
        doc.write("select 1\n");
    }
    ASSERT_TRUE(AssocFileExt(
        QStringLiteral(".SQL"), QStringLiteral("Cvls"), QStringLiteral("Corvalis"), exe));

    // The child inherits the XDG variables of the fixture. The fixed locale keeps messages
    // untranslated, since the checks below match English text, and the local VFS without a session
    // bus keeps the answer independent of the running desktop.
    auto run = [](const QString &program, const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool finished = p.waitForFinished(60000);
        const QString out = QString::fromUtf8(p.readAll());
        // A failure is recorded but does not stop the test; the output is returned all the same,
        // for the caller's own checks.
        EXPECT_TRUE(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            << program.toStdString() << ": " << out.toStdString();
        return out;
    };

    if (!validate.isEmpty())
        run(validate, {entryPath()});
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (package libglib2.0-bin) is not installed: the default application "
                        "for a document was not asked";

    // The next question is asked by type, not by document, so this step shows that the document
    // really has that type.
    const QString info = run(gio,
        {QStringLiteral("info"), QStringLiteral("--attributes"),
            QStringLiteral("standard::content-type"), document});
    EXPECT_TRUE(info.contains(QStringLiteral("standard::content-type: application/sql")))
        << info.toStdString();
    const QString mime = run(gio, {QStringLiteral("mime"), QStringLiteral("application/sql")});
    // Only the first line names the default. The lines after it list programs that can open the
    // type, where our entry could appear without being the default.
    EXPECT_TRUE(mime.section(u'\n', 0, 0).endsWith(QStringLiteral(": Cvls.desktop")))
        << mime.toStdString();
    // This skip comes last so that the gio checks above have already run.
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate (package desktop-file-utils) is not installed: "
                        "the desktop entry's syntax was not checked";
}
