/*
 * Checks that splitting an empty text counts no statements but leaves one empty record.
 */
#include "parsing/SQLData.h"
#include <gtest/gtest.h>

TEST(StatementList, EmptyTextGivesOneEmptyRecord)
{
    cvls::StatementList list;
    EXPECT_EQ(cvls::SplitScript(list, QString(), QStringLiteral("GO"), false), 0);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Status, cvls::ssEmpty);
}
