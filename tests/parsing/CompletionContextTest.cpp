// The word at the caret, the name before a '.', and which table an alias
// stands for: what name completion offers depends on them.
#include "parsing/CompletionContext.h"

#include <gtest/gtest.h>

using namespace cvls;

TEST(CompletionContext, FindsTheWordAndWhatQualifiesIt)
{
    // The caret is an offset into the line and the word ends there: at 8 in "SELECT cu" only "c"
    // is found. A qualifier comes back without its quotes or brackets. A doubled quote does not
    // end a string, and "--" inside a quoted name starts no comment.
    struct Case
    {
        const char *line;
        int caret;
        const char *word;
        const char *qualifier;
        bool inCommentOrString;
    };
    const Case cases[] = {
        {"SELECT cu", 9, "cu", "", false},
        {"SELECT cu", 8, "c", "", false},
        {"SELECT o.na FROM", 11, "na", "o", false},
        {"SELECT o.", 9, "", "o", false},
        {"SELECT \"my table\".co", 20, "co", "my table", false},
        {"SELECT [t 1].", 13, "", "t 1", false},
        {"SELECT 1 -- cu", 14, "cu", "", true},
        {"SELECT 'it''s cu", 16, "cu", "", true},
        {"SELECT 'done' cu", 16, "cu", "", false},
        {"SELECT \"a--b\" cu", 16, "cu", "", false},
        {"", 0, "", "", false},
    };
    for (const Case &c : cases) {
        const CompletionContext got = FindCompletionContext(QString::fromUtf8(c.line), c.caret);
        EXPECT_EQ(got.word, QString::fromUtf8(c.word)) << c.line;
        EXPECT_EQ(got.qualifier, QString::fromUtf8(c.qualifier)) << c.line;
        EXPECT_EQ(got.inCommentOrString, c.inCommentOrString) << c.line;
        // The start is the caret less the word's length, 9 - 2 = 7 in the first case. With an
        // empty word it is the caret itself, so a completion is inserted there.
        EXPECT_EQ(got.wordStart, c.caret - qsizetype(strlen(c.word))) << c.line;
    }
}

TEST(CompletionContext, FindsTheTableAnAliasStandsFor)
{
    // The answer is the bare table name, without schema or quotes, so sales.customers gives
    // "customers". A table also answers to its own name, an unknown name gives an empty text, and
    // a FROM inside a comment is skipped.
    struct Case
    {
        const char *statement;
        const char *name;
        const char *table;
    };
    const Case cases[] = {
        {"SELECT o. FROM orders o", "o", "orders"},
        {"SELECT o. FROM orders AS o WHERE o.id = 1", "o", "orders"},
        {"SELECT c. FROM orders o JOIN customers c ON c.id = o.cid", "c", "customers"},
        {"SELECT c. FROM orders o LEFT JOIN sales.customers c ON 1=1", "c", "customers"},
        {"SELECT b. FROM a x, b y, c", "y", "b"},
        {"SELECT x FROM \"order items\" oi", "oi", "order items"},
        {"SELECT orders. FROM orders WHERE 1=1", "orders", "orders"},
        {"UPDATE orders o SET o. = 1", "o", "orders"},
        {"SELECT z. FROM orders o", "z", ""},
        // "where" is no alias: the table goes by its own name.
        {"SELECT orders. FROM orders WHERE x", "where", ""},
        {"-- FROM secret s\nSELECT s. FROM orders s", "s", "orders"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TableForAlias(QString::fromUtf8(c.statement), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.table))
            << c.statement;
}

TEST(CompletionContext, NamesStartingWithUsesTheSortedListAndItsLimit)
{
    // The list must be sorted without regard to case, as it is here, so that the matches lie next
    // to each other. Matching ignores case too, names keep their own spelling, and the limit keeps
    // the first matches. An empty prefix matches all names.
    const QStringList names{"Alpha", "beta", "Betamax", "BETTER", "gamma"};
    EXPECT_EQ(NamesStartingWith(names, u"bet", 10), (QStringList{"beta", "Betamax", "BETTER"}));
    EXPECT_EQ(NamesStartingWith(names, u"BETA", 10), (QStringList{"beta", "Betamax"}));
    EXPECT_EQ(NamesStartingWith(names, u"bet", 2), (QStringList{"beta", "Betamax"}));
    EXPECT_EQ(NamesStartingWith(names, u"", 10), names);
    EXPECT_TRUE(NamesStartingWith(names, u"zeta", 10).isEmpty());
}
