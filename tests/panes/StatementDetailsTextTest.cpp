/*
 * Checks that the message text of a failed statement starts with the statement's own message, adds
 * the elapsed time, and names the SQLSTATE exactly once, whoever supplies it.
 */
#include "execution/StatementExecutor.h"
#include "panes/StatementDetailsText.h"
#include "parsing/ScriptSplitter.h"

#include <gtest/gtest.h>

using namespace cvls;

TEST(StatementDetailsText, AFailureNamesItsSqlstateOnce)
{
    const struct
    {
        const char *message;
        const char *sqlstate;
        int stateMentions;
    } cases[] = {
        // The driver's description already names them: not again below.
        {"no such table: t (SQLSTATE HY000, native error 1)", "HY000", 1},
        // A description without them (the program's own text): said below.
        {"The statement failed.", "42P01", 1},
    };
    for (const auto &c : cases) {
        SQLStatement s;
        s.Status = ssError;
        s.Message = QString::fromUtf8(c.message);
        auto details = std::make_shared<StatementDetails>();
        details->elapsedMs = 12;
        details->sqlstate = QString::fromUtf8(c.sqlstate);
        details->nativeCode = 1;
        s.Details = details;
        const QString text = StatementMessageText(s);
        EXPECT_EQ(text.count(QStringLiteral("SQLSTATE")), c.stateMentions) << text.toStdString();
        // The code is counted apart from the word SQLSTATE, since a repeated "HY000" without its
        // label would pass the check above. In the second case the message lacks 42P01, so the
        // single mention must come from the details.
        EXPECT_EQ(text.count(QString::fromUtf8(c.sqlstate)), 1) << text.toStdString();
        EXPECT_TRUE(text.startsWith(s.Message));
        EXPECT_TRUE(text.contains(QStringLiteral("Time: 12 ms")));
    }
}
