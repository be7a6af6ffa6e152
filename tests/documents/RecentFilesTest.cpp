/*
 * Exercises the list of recent files as plain data, without a menu or stored settings: adding and
 * removing work on a four-slot list in place, and the menu state is computed from such a list. The
 * table tests copy the starting list, apply one change and compare all slots, so a wrong order
 * fails as well as a wrong entry. The last two tests cover what happens to the path itself: made
 * absolute when stored, shortened when shown.
 */
#include "documents/RecentFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cvls;

namespace {

struct ListCase
{
    const char *name;
    RecentFileList before;
    QString path;
    RecentFileList after;
};

TEST(RecentFiles, AddPutsTheFileOnTopWithoutRepeatingIt)
{
    // An entry already listed is taken out before the path goes on top, so only the entries above
    // its old place move down: /c in a, b, c, d gives c, a, b, d. A free first slot is used up
    // rather than pushed down, which leaves /b in the second place.
    const ListCase cases[] = {
        {"first file", {}, "/a.sql", {"/a.sql", "", "", ""}},
        {"new file pushes down", {"/a", "/b", "", ""}, "/c", {"/c", "/a", "/b", ""}},
        {"same file twice", {"/a", "/b", "", ""}, "/a", {"/a", "/b", "", ""}},
        {"fifth file drops the oldest", {"/a", "/b", "/c", "/d"}, "/e", {"/e", "/a", "/b", "/c"}},
        {"third of four moves up", {"/a", "/b", "/c", "/d"}, "/c", {"/c", "/a", "/b", "/d"}},
        {"letter case counts", {"/Work/A.SQL", "", "", ""}, "/work/a.sql",
            {"/work/a.sql", "/Work/A.SQL", "", ""}},
        {"free first slot is filled first", {"", "/b", "", ""}, "/c", {"/c", "/b", "", ""}},
    };
    for (const ListCase &c : cases) {
        RecentFileList list = c.before;
        AddRecentFile(list, c.path);
        EXPECT_EQ(list, c.after) << c.name;
    }
}

TEST(RecentFiles, RemoveMovesLaterEntriesUp)
{
    // Removal takes out all copies of the path and closes the gaps, so a, b, a without /a leaves
    // just b. Comparison is exact: /A does not match /a.
    const ListCase cases[] = {
        {"top entry", {"/a", "/b", "/c", ""}, "/a", {"/b", "/c", "", ""}},
        {"middle entry", {"/a", "/b", "/c", "/d"}, "/b", {"/a", "/c", "/d", ""}},
        {"last entry", {"/a", "/b", "/c", "/d"}, "/d", {"/a", "/b", "/c", ""}},
        {"not listed", {"/a", "/b", "", ""}, "/A", {"/a", "/b", "", ""}},
        {"empty path keeps free slots", {"", "/b", "", ""}, "", {"", "/b", "", ""}},
        {"stored twice", {"/a", "/b", "/a", ""}, "/a", {"/b", "", "", ""}},
    };
    for (const ListCase &c : cases) {
        RecentFileList list = c.before;
        const bool removed = RemoveRecentFile(list, c.path);
        EXPECT_EQ(list, c.after) << c.name;
        // The return value must tell whether the list changed; an empty path matches free slots
        // but counts as nothing removed.
        EXPECT_EQ(removed, c.before != c.after) << c.name;
    }
}

TEST(RecentFiles, MenuShowsFilledSlotsWithAccessKeys)
{
    RecentFilesMenu menu = RecentFilesMenuFor({});
    EXPECT_FALSE(menu.separatorVisible);
    EXPECT_EQ(menu.visible, (std::array<bool, 4> {false, false, false, false}));

    menu = RecentFilesMenuFor({"/w/a.sql", "/w/R&D/b.sql", "", "/w/d.sql"});
    EXPECT_TRUE(menu.separatorVisible);
    EXPECT_EQ(menu.visible, (std::array<bool, 4> {true, true, false, true}));
    EXPECT_EQ(menu.captions[0], "&1. /w/a.sql");
    // A single ampersand would mark an access key in a Qt menu text, so the one in the folder name
    // is doubled to be shown as itself.
    EXPECT_EQ(menu.captions[1], "&2. /w/R&&D/b.sql");
    EXPECT_EQ(menu.captions[3], "&4. /w/d.sql");

    // Stored settings with the first slot free: no separator, item 2 shown.
    menu = RecentFilesMenuFor({"", "/b.sql", "", ""});
    EXPECT_FALSE(menu.separatorVisible);
    EXPECT_EQ(menu.visible, (std::array<bool, 4> {false, true, false, false}));
    EXPECT_EQ(menu.captions[1], "&2. /b.sql");
}

TEST(RecentFiles, ARelativePathIsStoredAbsolute)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("sample"));
    // The current folder belongs to the whole process. It is put back before the comparison, so a
    // failed expectation cannot leave later tests in a folder that is about to be deleted.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    RecentFileList list;
    AddRecentFile(list, "sample/tour.sql");
    AddRecentFile(list, "./sample/../sample/tour.sql"); // the same file, once
    AddRecentFile(list, "/elsewhere/b.sql");            // absolute: as given
    QDir::setCurrent(before);
    const QString absolute = QDir(dir.path()).absoluteFilePath("sample/tour.sql");
    EXPECT_EQ(list, (RecentFileList{"/elsewhere/b.sql", absolute, "", ""}));
}

TEST(RecentFiles, LongPathsAreShortenedInTheMiddle)
{
    // Folders after the first give way to "..." until the rest fits in 60 characters. The second
    // row comes to 53, where keeping accounting/ would make 64; the third comes to exactly 60,
    // which is still allowed.
    const struct
    {
        const char *path;
        const char *shown;
    } cases[] = {
        {"/w/a.sql", "/w/a.sql"},
        {"/home/someone/projects/accounting/reports/2026/december/scripts/month-end.sql",
         "/home/.../reports/2026/december/scripts/month-end.sql"},
        {"relative/folder/with/a/rather/long/chain/of/names/down/to/the/file.sql",
         "relative/.../rather/long/chain/of/names/down/to/the/file.sql"},
        // One name too long to shorten: kept whole.
        {"/a-file-name-that-is-longer-than-sixty-characters-all-by-itself-alone.sql",
         "/a-file-name-that-is-longer-than-sixty-characters-all-by-itself-alone.sql"},
    };
    for (const auto &c : cases) {
        const QString shown = ShortenedPath(QString::fromUtf8(c.path));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        EXPECT_TRUE(shown.size() <= 60 || shown == QString::fromUtf8(c.path));
    }
    const RecentFilesMenu menu = RecentFilesMenuFor({QString::fromUtf8(cases[1].path), "", "", ""});
    EXPECT_EQ(menu.captions[0], "&1. /home/.../reports/2026/december/scripts/month-end.sql");
}

} // namespace
