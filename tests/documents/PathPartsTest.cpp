/*
 * Checks the path helpers against tables of expected results: the first test only splits strings,
 * while the second fills a temporary folder with files, links and a subfolder, then asks which
 * paths count as existing files. A mismatch is reported together with the path that caused it.
 */
#include "documents/PathParts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace cvls;

namespace {

struct PathCase
{
    QString path, name, folder, extension;
};

TEST(UtilsFile, SplitsPathsAtEitherSeparator)
{
    const PathCase cases[] = {
        {"C:\\work\\q1.sql", "q1.sql", "C:\\work\\", "sql"},
        {"C:/work/q1.sql", "q1.sql", "C:/work/", "sql"},
        {"/home/a\\b/c.SQL", "c.SQL", "/home/a\\b/", "SQL"},
        {"q1.sql", "q1.sql", "", "sql"},
        {"C:\\my.dir\\script", "script", "C:\\my.dir\\", ""},
        {"archive.tar.gz", "archive.tar.gz", "", "gz"},
        {"noext", "noext", "", ""},
        {"folder/", "", "folder/", ""},
        {"file.", "file.", "", ""},
        {".hidden", ".hidden", "", "hidden"},
        {"", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(GetFileName(c.path), c.name);
        EXPECT_EQ(GetFilePath(c.path), c.folder);
        EXPECT_EQ(GetFileExtension(c.path), c.extension);
    }
}

TEST(UtilsFile, FileExistsOnlyForFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("script.sql"));
    const QString dotFile = dir.filePath(QStringLiteral(".hidden.sql"));
    for (const QString &p : {file, dotFile}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.sql"))));
    // The target gone.sql is never created. The link itself exists but leads nowhere, which is why
    // its row expects false while link.sql expects true.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.sql")),
                            dir.filePath(QStringLiteral("dangling.sql"))));
    QDir(dir.path()).mkdir(QStringLiteral("sub.sql"));

    struct
    {
        QString path;
        bool exists;
    } const cases[] = {
        {file, true},
        {dotFile, true}, // a dot file is an ordinary file here
        {dir.filePath(QStringLiteral("link.sql")), true},
        {dir.filePath(QStringLiteral("dangling.sql")), false},
        {dir.filePath(QStringLiteral("sub.sql")), false},
        {dir.path(), false},
        {dir.filePath(QStringLiteral("missing.sql")), false},
        {file + QStringLiteral("/below.sql"), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path.toStdString();
}

} // namespace
