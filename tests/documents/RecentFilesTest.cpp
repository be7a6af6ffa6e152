#include "documents/RecentFiles.h"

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
    EXPECT_EQ(menu.captions[1], "&2. /w/R&&D/b.sql");
    EXPECT_EQ(menu.captions[3], "&4. /w/d.sql");

    // Stored settings with the first slot free: no separator, item 2 shown.
    menu = RecentFilesMenuFor({"", "/b.sql", "", ""});
    EXPECT_FALSE(menu.separatorVisible);
    EXPECT_EQ(menu.visible, (std::array<bool, 4> {false, true, false, false}));
    EXPECT_EQ(menu.captions[1], "&2. /b.sql");
}

} // namespace
