/*
 * Checks how statements become tabs: keys and captions made from a statement's index, shortened
 * tooltips, and pages of 200 statements with extra tabs leading to the neighbouring pages.
 */
#include "panes/StatementTabPaging.h"

#include <gtest/gtest.h>

using namespace cvls;

TEST(StatementTabPaging, StripUnderscore)
{
    // Only one leading underscore goes, and text without one passes unchanged.
    EXPECT_EQ(StripUnderscore("_12"), "12");
    EXPECT_EQ(StripUnderscore("__1"), "_1");
    EXPECT_EQ(StripUnderscore("PREV"), "PREV");
    EXPECT_EQ(StripUnderscore(""), "");
}

TEST(StatementTabPaging, KeysAndCaptions)
{
    EXPECT_EQ(StatementTabKey(0), "_0");
    EXPECT_EQ(StatementTabKey(204), "_204");
    // Turns a key back into its index; the paging tabs and a key without a number give -1, so
    // callers can tell them from statements.
    EXPECT_EQ(StatementIndexFromKey("_204"), 204);
    EXPECT_EQ(StatementIndexFromKey("PREV"), -1);
    EXPECT_EQ(StatementIndexFromKey("NEXT"), -1);
    EXPECT_EQ(StatementIndexFromKey("_x"), -1);
    // Captions count from 1 and are padded to two digits, so index 98 is "SQL 99" and 99 is "SQL
    // 100".
    EXPECT_EQ(StatementTabCaption(0), "SQL 01");
    EXPECT_EQ(StatementTabCaption(98), "SQL 99");
    EXPECT_EQ(StatementTabCaption(99), "SQL 100");
    EXPECT_EQ(StatementTabCaption(99999), "SQL 100000");
}

TEST(StatementTabPaging, ToolTipsOfLongStatementsAreCut)
{
    EXPECT_EQ(StatementTabToolTip(u"SELECT 1\r\nFROM t"), "SELECT 1\r\nFROM t");
    const QString wide(100000, QLatin1Char('x'));
    const QString tip = StatementTabToolTip(wide);
    // Length and line count are limited separately: one line of 100000 characters is cut here, and
    // 100 short lines keep 30 line breaks below.
    EXPECT_LT(tip.size(), 2100);
    EXPECT_TRUE(tip.endsWith("..."));
    QString tall;
    for (int i = 0; i < 100; ++i)
        tall += QStringLiteral("line %1\n").arg(i);
    EXPECT_EQ(StatementTabToolTip(tall).count(QLatin1Char('\n')), 30);
}

TEST(StatementTabPaging, TabPages)
{
    const struct
    {
        // The last valid index, not a count: 199 means 200 statements and needs no second page,
        // while 200 does.
        qsizetype upperBound;
        qsizetype pageStart;
        QString first;
        QString last;
        // Paging tabs are included: the middle page of 449 has 200 statements plus two, the last
        // one 50 plus one.
        qsizetype count;
        qsizetype firstStatementTab;
    } cases[] = {
        {449, 0, "SQL 01", "Next 200 ...", 201, 0},
        {449, 200, "Last 200 ...", "Next 200 ...", 202, 1},
        {449, 400, "Last 200 ...", "SQL 450", 51, 1},
        {199, 0, "SQL 01", "SQL 200", 200, 0},
        {200, 0, "SQL 01", "Next 200 ...", 201, 0},
        {200, 200, "Last 200 ...", "SQL 201", 2, 1},
        {0, 0, "SQL 01", "SQL 01", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.upperBound << " from " << c.pageStart);
        const TabPage page = StatementTabPage(c.upperBound, c.pageStart);
        ASSERT_EQ(page.tabs.size(), c.count);
        EXPECT_EQ(page.tabs.first().caption, c.first);
        EXPECT_EQ(page.tabs.last().caption, c.last);
        EXPECT_EQ(page.firstStatementTab, c.firstStatementTab);
        EXPECT_EQ(page.tabs[page.firstStatementTab].statement, c.pageStart);
    }
    const TabPage second = StatementTabPage(449, 200);
    EXPECT_EQ(second.tabs.first().key, "PREV");
    EXPECT_EQ(second.tabs.last().key, "NEXT");
    EXPECT_EQ(second.tabs[1].key, "_200");
}
