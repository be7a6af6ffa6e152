// The help book and its window, offscreen.
#include "ui/HelpWindow.h"
#include "ui/ProgramIcon.h"
#include "support/GtestTry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

using cvls::HelpWindow;

namespace {

// Gives an empty string when the page can't be opened, so callers must test for empty text to tell
// a missing page. It finds pages once the help resources are loaded, which is why the tests that
// use it make a HelpWindow first.
QString resourceText(const QString &file)
{
    QFile f(QStringLiteral(":/help/") + file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The anchors QTextBrowser can scroll to, as its HTML reader sees them.
QStringList anchorNames(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    QStringList names;
    // A name can sit on the block itself or on a run of text inside it, so both formats are read.
    // Repeated names stay in the list, which does no harm to a membership test.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        names << block.blockFormat().property(QTextFormat::AnchorName).toStringList();
        for (auto it = block.begin(); !it.atEnd(); ++it)
            names << it.fragment().charFormat().anchorNames();
    }
    return names;
}

TEST(HelpBook, ContentsListEveryPageOfTheResources)
{
    HelpWindow w; // loads the resources
    QStringList inResources = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")});
    QStringList listed = HelpWindow::PageFiles();
    ASSERT_EQ(listed.first(), QStringLiteral("index.html"));
    // The directory listing and the book have different orders, so both are sorted before
    // comparing. The check for index.html has to come before this, since sorting puts
    // connecting.html ahead of it.
    inResources.sort();
    listed.sort();
    EXPECT_EQ(listed, inResources);

    QListWidget *contents = w.contentsList();
    // The sizes must match before the loop starts, because item(row) returns null past the end of
    // the list and is dereferenced below.
    ASSERT_EQ(contents->count(), HelpWindow::PageFiles().size());
    for (int row = 0; row < contents->count(); ++row) {
        const QString file = HelpWindow::PageFiles().at(row);
        EXPECT_FALSE(HelpWindow::PageTitle(file).isEmpty()) << file.toStdString();
        EXPECT_EQ(contents->item(row)->text(), HelpWindow::PageTitle(file));
    }
}

// Every href of every page names a page of the book, and every #anchor an id
// on that page; no page points outside the book.
TEST(HelpBook, EveryLinkResolvesToAnExistingPageAndAnchor)
{
    HelpWindow w;
    // Group 1 is the text between the double quotes. An href in single quotes would not match and
    // so would go unchecked.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    int links = 0;
    for (const QString &page : HelpWindow::PageFiles()) {
        const QString html = resourceText(page);
        ASSERT_FALSE(html.isEmpty()) << page.toStdString();
        auto it = href.globalMatch(html);
        while (it.hasNext()) {
            const QString link = it.next().captured(1);
            ++links;
            // Resolving against the page's own URL handles links within a page: "#exit-codes" on
            // cvls-run.html becomes qrc:/help/cvls-run.html#exit-codes and is looked up in that
            // same page. A full web address keeps its own scheme and fails the next check.
            const QUrl target = QUrl(QStringLiteral("qrc:/help/") + page).resolved(QUrl(link));
            SCOPED_TRACE((page + QStringLiteral(" -> ") + link).toStdString());
            ASSERT_EQ(target.scheme(), QStringLiteral("qrc"));
            const QString targetHtml = resourceText(target.fileName());
            ASSERT_FALSE(targetHtml.isEmpty());
            if (target.hasFragment()) {
                EXPECT_TRUE(anchorNames(targetHtml).contains(target.fragment()));
            }
        }
    }
    // With no matches the loop above would pass without testing anything, so at least 31 links
    // must have been seen.
    EXPECT_GT(links, 30);
}

TEST(HelpBook, TheIndexLinksEveryOtherPage)
{
    HelpWindow w;
    const QString index = resourceText(QStringLiteral("index.html"));
    for (const QString &page : HelpWindow::PageFiles().mid(1))
        EXPECT_TRUE(index.contains(QStringLiteral("href=\"%1\"").arg(page))) << page.toStdString();
}

TEST(HelpWindowTest, OpensAtTheIndexAndFollowsTheContentsList)
{
    HelpWindow w;
    EXPECT_EQ(w.currentPage(), QStringLiteral("index.html"));
    EXPECT_EQ(w.contentsList()->currentRow(), 0);
    EXPECT_TRUE(w.browser()->toPlainText().contains(QStringLiteral("Corvalis Help")));

    // Rows follow the order of PageFiles(), so row 3 must open entry 3.
    w.contentsList()->setCurrentRow(3);
    EXPECT_EQ(w.currentPage(), HelpWindow::PageFiles().at(3));

    // A page reached another way selects its entry.
    w.showPage(QStringLiteral("cvls-run.html#exit-codes"));
    EXPECT_EQ(w.currentPage(), QStringLiteral("cvls-run.html"));
    // The entry stores the bare file name, so the page is matched without its "#exit-codes" part.
    EXPECT_EQ(w.contentsList()->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("cvls-run.html"));
}

TEST(HelpWindowTest, BackAndForwardRetraceThePagesShown)
{
    HelpWindow w;
    EXPECT_FALSE(w.backAction()->isEnabled());
    EXPECT_FALSE(w.forwardAction()->isEnabled());
    // The history is now index, parsing, running, with the last one current. Two steps back reach
    // the start and two forward reach the end, where the matching action must turn itself off.
    w.showPage(QStringLiteral("parsing.html"));
    w.showPage(QStringLiteral("running.html"));
    ASSERT_TRUE(w.backAction()->isEnabled());

    w.backAction()->trigger();
    EXPECT_EQ(w.currentPage(), QStringLiteral("parsing.html"));
    EXPECT_TRUE(w.forwardAction()->isEnabled());
    w.backAction()->trigger();
    EXPECT_EQ(w.currentPage(), QStringLiteral("index.html"));
    EXPECT_FALSE(w.backAction()->isEnabled());

    w.forwardAction()->trigger();
    EXPECT_EQ(w.currentPage(), QStringLiteral("parsing.html"));
    w.forwardAction()->trigger();
    EXPECT_EQ(w.currentPage(), QStringLiteral("running.html"));
    EXPECT_FALSE(w.forwardAction()->isEnabled());
    EXPECT_EQ(w.contentsList()->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("running.html"));
}

TEST(HelpWindowTest, SearchListsThePagesWithTheWordAndHighlightsIt)
{
    const QStringList pages = HelpWindow::PagesContaining(QStringLiteral("ODBCINST"));
    EXPECT_TRUE(pages.contains(QStringLiteral("connecting.html")));
    EXPECT_FALSE(pages.contains(QStringLiteral("shortcuts.html")));
    // Comparing whole lists also fails if a further page turns up, which contains() would not
    // notice.
    EXPECT_EQ(HelpWindow::PagesContaining(QStringLiteral("Ignore All")),
        (QStringList{QStringLiteral("running.html")}));

    HelpWindow w;
    w.show();
    w.searchBox()->setText(QStringLiteral("odbcinst"));
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    // The capitals searched above and the small letters typed here must find the same number of
    // pages, so case does not matter. Return also opens the first hit.
    ASSERT_EQ(w.searchResults()->count(), pages.size());
    EXPECT_EQ(w.currentPage(), pages.first());
    const auto marks = w.browser()->extraSelections();
    ASSERT_FALSE(marks.isEmpty());
    // Marked text keeps the spelling of the page, so it is lowered before comparing.
    for (const auto &mark : marks)
        EXPECT_EQ(mark.cursor.selectedText().toLower(), QStringLiteral("odbcinst"));

    // Going elsewhere drops the marks.
    w.showPage(QStringLiteral("index.html"));
    EXPECT_TRUE(w.browser()->extraSelections().isEmpty());
}

TEST(HelpWindowTest, SearchForAWordNoPageHasSaysSoAndStays)
{
    HelpWindow w;
    w.showPage(QStringLiteral("options.html"));
    w.search(QStringLiteral("xylophone"));
    // The one row is the message, not a hit, so a count of 1 alone does not mean a page was found.
    ASSERT_EQ(w.searchResults()->count(), 1);
    EXPECT_TRUE(w.searchResults()->item(0)->text().contains(QStringLiteral("No page contains")));
    EXPECT_EQ(w.currentPage(), QStringLiteral("options.html"));
    EXPECT_TRUE(w.browser()->extraSelections().isEmpty());
}

TEST(HelpWindowTest, ShowHelpWindowOpensOneWindowAndRaisesIt)
{
    QWidget owner;
    // QPointer turns null when the window is destroyed, which lets the test watch for its deletion
    // after close().
    QPointer<HelpWindow> first = cvls::showHelpWindow(&owner);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->currentPage(), QStringLiteral("index.html"));
    first->showPage(QStringLiteral("panes.html"));

    // A second call raises the same window, still on the page being read.
    EXPECT_EQ(cvls::showHelpWindow(&owner), first.data());
    EXPECT_EQ(first->currentPage(), QStringLiteral("panes.html"));

    first->close();
    // Deletion may wait for the event loop, so this keeps processing events until the pointer
    // clears or time runs out.
    QTRY_VERIFY(first.isNull());
    HelpWindow *second = cvls::showHelpWindow(&owner);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->currentPage(), QStringLiteral("index.html"));
    second->close();
}

TEST(HelpWindowTest, OpensWhollyOnTheScreenBesideAnOwnerInACorner)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // The first two points push the owner partly off the screen. On an 800x800 area at 0,0,
    // bottomRight() is 799,799, so the owner starts at 649,699 and its 400x300 size runs past both
    // edges; the second start is -100,-50.
    const QPoint corners[] = {free.bottomRight() - QPoint(150, 100), free.topLeft() - QPoint(100, 50),
                              free.center()};
    for (const QPoint &corner : corners) {
        QWidget owner;
        owner.resize(400, 300);
        owner.move(corner);
        owner.show();
        HelpWindow *help = cvls::showHelpWindow(&owner);
        ASSERT_TRUE(help);
        EXPECT_TRUE(free.contains(help->frameGeometry()))
            << help->frameGeometry().x() << "," << help->frameGeometry().y() << " "
            << help->frameGeometry().width() << "x" << help->frameGeometry().height();
        // It goes with its owner; the next one is placed afresh.
    }
}

TEST(ProgramIconTest, HoldsEveryDrawnSize)
{
    const QIcon icon = cvls::ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    QList<QSize> sizes = icon.availableSizes();
    // QIcon can shrink a larger image to answer a smaller request, so pixmap(24) could succeed
    // with just the 256 image present. The availableSizes() check is what shows that each size is
    // really held.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        EXPECT_EQ(icon.pixmap(size).size(), QSize(size, size)) << size;
    }
}

} // namespace
