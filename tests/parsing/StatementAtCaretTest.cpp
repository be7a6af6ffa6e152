/*
 * Tests how a caret position is mapped to a statement of a split script, and how far a statement
 * reaches in its source. Both functions take the records filled by the split together with the
 * same source text, so each case splits first. The caret lookup runs twice, over the records and
 * over their start positions alone. The end cases cut the source from SourcePos to the reported
 * end and compare that piece.
 */
#include "parsing/StatementAtCaret.h"

#include "parsing/ScriptCommands.h"

#include <gtest/gtest.h>
#include <string_view>

using namespace cvls;

namespace {

// The text with "|" marking the caret, split at "GO".
struct Caret
{
    QString text;
    qsizetype caret = 0;
    StatementList statements;
};

// The mark goes before the split, so a caret inside "GO" leaves the delimiter whole: "select
// 1\nG|O\n" gives caret 10 in "select 1\nGO\n". The text must hold a "|", as indexOf gives -1
// without one.
Caret placed(const char *marked)
{
    Caret c;
    c.text = QString::fromUtf8(marked);
    c.caret = c.text.indexOf(QLatin1Char('|'));
    c.text.remove(c.caret, 1);
    SplitScript(c.statements, c.text, QStringLiteral("GO"), false);
    return c;
}

} // namespace

// A caret between statements belongs to the earlier one, except in the blanks that lead a
// statement's first line. In "select 1\nGO\n  | select 2\n" the caret is 14 and the second start
// 15, yet the answer is 1. In "select 1 GO| select 2\n" they are 11 and 12, but the delimiter
// comes first on that line, so the answer is 0.
TEST(StatementAtCaret, FindsTheStatementTheCaretStandsIn)
{
    const struct
    {
        const char *name;
        const char *text;
        qsizetype expected; // statement index, -1 for none
    } cases[] = {
        {"inside the first", "sel|ect 1\nGO\nselect 2\n", 0},
        {"inside the second", "select 1\nGO\nselect| 2\n", 1},
        {"at a statement's first character", "select 1\nGO\n|select 2\n", 1},
        {"at the end of a statement's last line", "select 1|\nGO\nselect 2\n", 0},
        {"on a later line of a statement", "select a,\n  b|\nfrom t\nGO\nselect 2", 0},
        {"on the delimiter line", "select 1\nG|O\nselect 2\n", 0},
        {"after the delimiter on its line", "select 1\nGO|\nselect 2\n", 0},
        {"on a blank line between statements", "select 1\nGO\n|\n\nselect 2\n", 0},
        {"in the indentation of a statement's first line", "select 1\nGO\n  | select 2\n", 1},
        {"after the delimiter on a shared line", "select 1 GO| select 2\n", 0},
        {"before the first statement", "|\n\n  select 1\nGO\nselect 2\n", 0},
        {"after the last statement", "select 1\nGO\nselect 2\nGO\n\n|", 1},
        {"after the last, no delimiter", "select 1\nGO\nselect 2\n|", 1},
        {"in a block comment inside a statement", "select /* a | note */ 1\nGO\nselect 2", 0},
        {"in a block comment between statements", "select 1\nGO\n/* the | next */\nselect 2", 0},
        {"in a block comment before the first", "/* hea|der */\nselect 1\nGO\nselect 2", 0},
        {"in a statement after a comment", "/* header */\nselect 1\nGO\nselect |2", 1},
        {"in a GO inside a comment", "select 1\n/* G|O */\nselect 2", 0},
        {"empty script", "|", -1},
        {"blanks only", "  \n|\n ", -1},
        {"a comment only", "/* nothing | here */", -1},
        {"delimiters only", "GO\n|GO\n", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Caret p = placed(c.text);
        EXPECT_EQ(StatementAtCaret(p.statements, p.text, p.caret), c.expected);
        // The same rule over the statements' starts alone.
        QList<qsizetype> starts;
        // A script without statements still yields one record, of status ssEmpty. Its start is
        // left out, so the lookup gets an empty list and must answer -1 as well.
        if (p.statements.front().Status != ssEmpty) {
            for (const SQLStatement &st : p.statements)
                starts.append(st.SourcePos);
        }
        EXPECT_EQ(StatementAtCaret(starts, p.text, p.caret), c.expected);
    }
}

TEST(StatementAtCaret, SourceEndCountsTheCommentsInside)
{
    using namespace std::literals;
    const struct
    {
        const char *name;
        // A view with an explicit length, because one case holds a character of code 0, where a
        // plain C string would end.
        std::string_view text;
        qsizetype statement;
        std::string_view expected; // the text from the statement's start to its end
    } cases[] = {
        {"plain", "select 1\nGO\nselect 2"sv, 1, "select 2"sv},
        {"up to the delimiter", "select 1\nGO\nselect 2"sv, 0, "select 1\n"sv},
        {"a comment inside", "select /* x */ 1\nGO\n"sv, 0, "select /* x */ 1\n"sv},
        {"a comment before", "/* x */ select 1 /* y */ + 2"sv, 0, "select 1 /* y */ + 2"sv},
        {"a comment at the end", "select 1 /* last */\nGO\n"sv, 0, "select 1 /* last */\n"sv},
        {"an unclosed comment", "select 1 /* open\nGO\nselect 2"sv, 0, "select 1 "sv},
        {"a code-0 character", "sel\0ect 1\nGO\n"sv, 0, "sel\0ect 1\n"sv},
        // "*/" ends the kept text and "/*" resumes it.
        {"a stray closing mark", "select 1 */ drop\n/* GO */ x"sv, 0, "select 1 */ drop\n/* "sv},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(c.text.data(), qsizetype(c.text.size()));
        StatementList list;
        SplitScript(list, text, QStringLiteral("GO"), false);
        // Stops the test before at() is called with an index the split did not produce.
        ASSERT_LT(c.statement, list.size());
        const SQLStatement &s = list.at(c.statement);
        const qsizetype end = StatementSourceEnd(s, text);
        EXPECT_EQ(text.mid(s.SourcePos, end - s.SourcePos).toStdString(),
                  std::string(c.expected));
    }
}

// With script commands a statement ends where its text as written ends,
// before its variables were put in; an included one ends with its ":r" line.
TEST(StatementAtCaret, SourceEndOfAStatementWithCommands)
{
    const QString text = QStringLiteral(":setvar v 12345\nselect $(v) /* x */\nGO\n:r inc.sql\nselect 2");
    ScriptCommandOptions options;
    StatementList list;
    // The loader answers any ":r" with the same script. Its closing "GO" keeps "select 9" apart
    // from the "select 2" that follows, which makes three statements.
    ASSERT_EQ(SplitScriptWithCommands(list, text, options, [](const QString &) { return QStringLiteral("select 9\nGO\n"); }),
              3);
    QStringList written;
    for (const SQLStatement &s : list)
        written << text.mid(s.SourcePos, StatementSourceEnd(s, text) - s.SourcePos);
    EXPECT_EQ(written, QStringList({"select $(v) /* x */\n", ":r inc.sql", "select 2"}));
    // The text to run has the variable's value and no comment, 14 characters against 20 in the
    // source, so its length can't serve to find the source end.
    EXPECT_EQ(list[0].SQLText.toString(), "select 12345 \n");
}
