/*
 * Checks SplitScript against a table of short scripts with known results, and then on long and
 * repeated input. Each row gives a text, a delimiter and the postfix switch, and names the
 * statements expected with their text and their places; the test splits into a list that already
 * holds records, so these must be replaced. The table fixes the rules for tokens, blanks, comment
 * marks and NUL characters. The later tests build numbered scripts of up to 100000 statements and
 * use one list for two splits in turn.
 */
#include "parsing/ScriptSplitter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace cvls;

namespace {

struct Expected
{
    QString text;
    qsizetype startPos;
    qsizetype sourcePos = -1; // -1: same as startPos (no comment before it)
};

struct SplitCase
{
    const char *name;
    // Quotes and line comments mean nothing to this splitter: "SELECT 'GO'" is cut into "SELECT '"
    // and "'", and the GO in "-- run it: GO" ends a statement.
    QString text;
    // Matches one whole token, in any letter case. Letters and digits form separate tokens, so
    // "GO1" is cut after GO, while GOTO and _GO are single words and 42 is not found in 420. A run
    // of blanks is one token too: " " cuts "a b  c" only at the single blank. A delimiter made of
    // two tokens never matches.
    QString delimiter;
    // When true, the delimiter is added to its statement as the script writes it, so "go" stays
    // small even if GO was asked for. Of several in a row only the first is added: "SELECT 1 GO GO
    // GO" gives "SELECT 1 GO".
    bool postfix;
    std::vector<Expected> statements; // empty: no statement
};

// GoogleTest shows this text for the parameter; without it, the message would hold the raw bytes
// of the struct.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplitScriptTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitScriptTest, GivesTheExpectedStatements)
{
    const auto &c = GetParam();
    StatementList list(3); // a previous parse, replaced entirely
    const qsizetype count = SplitScript(list, c.text, c.delimiter, c.postfix);

    EXPECT_EQ(count, qsizetype(c.statements.size()));
    // No statement means a count of 0 but a list of one record, with an empty text and no message.
    if (c.statements.empty()) {
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].Status, ssEmpty);
        EXPECT_TRUE(list[0].SQLText.isEmpty());
        EXPECT_TRUE(list[0].Message.isEmpty());
        return;
    }
    // Ends the test on a wrong size, since the loop reads the expected statements by the index of
    // the list.
    ASSERT_EQ(list.size(), qsizetype(c.statements.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto &e = c.statements[size_t(i)];
        const auto &s = list[i];
        EXPECT_EQ(s.SQLText.toString(), e.text) << "statement " << i;
        EXPECT_EQ(s.StartPos, e.startPos) << "statement " << i;
        EXPECT_EQ(s.SourcePos, e.sourcePos < 0 ? e.startPos : e.sourcePos) << "statement " << i;
        // These members are the same for every statement found, so values left from the earlier
        // records would show up here.
        EXPECT_EQ(s.Status, ssOK);
        EXPECT_EQ(s.Pane, opSQL);
        EXPECT_EQ(s.Message, QStringLiteral("Successfully parsed"));
        EXPECT_EQ(s.Results, nullptr);
    }
}

const QString GO = QStringLiteral("GO");
// The second statement starts at 14: 8 characters for "select 1", 2 for the line break, 2 for "go"
// and 2 for the next break.
const QString kSample = QStringLiteral("select 1\r\ngo\r\nselect 2");

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitScriptTest,
    ::testing::Values(
        SplitCase{"TwoStatements", kSample, GO, false, {{"select 1\r\n", 0}, {"select 2", 14}}},
        SplitCase{"PostfixAppendsDelimiterAsWritten", kSample, GO, true,
                  {{"select 1\r\ngo", 0}, {"select 2", 14}}},
        SplitCase{"DelimiterInLowerCase", kSample, QStringLiteral("go"), false,
                  {{"select 1\r\n", 0}, {"select 2", 14}}},
        SplitCase{"MixedCase", QStringLiteral("a gO b"), QStringLiteral("Go"), false,
                  {{"a ", 0}, {"b", 5}}},
        SplitCase{"LeadingDelimiter", QStringLiteral("GO\r\nSELECT 1"), GO, false,
                  {{"SELECT 1", 4}}},
        SplitCase{"RepeatedDelimiters", QStringLiteral("SELECT 1 GO GO GO SELECT 2 GO"), GO,
                  false, {{"SELECT 1 ", 0}, {"SELECT 2 ", 18}}},
        SplitCase{"RepeatedDelimitersPostfix", QStringLiteral("SELECT 1 GO GO GO SELECT 2 GO"),
                  GO, true, {{"SELECT 1 GO", 0}, {"SELECT 2 GO", 18}}},
        SplitCase{"DelimiterInsideQuotes", QStringLiteral("SELECT 'GO'"), GO, false,
                  {{"SELECT '", 0}, {"'", 10}}},
        SplitCase{"LineCommentsNotRecognised", QStringLiteral("-- run it: GO\r\nSELECT 1"), GO,
                  false, {{"-- run it: ", 0}, {"SELECT 1", 15}}},
        SplitCase{"DelimiterBeforeDigits", QStringLiteral("SELECT 1 GO1"), GO, false,
                  {{"SELECT 1 ", 0}, {"1", 11}}},
        SplitCase{"WordsContainingGo", QStringLiteral("SELECT LOGO, GOTO, _GO"), GO, false,
                  {{"SELECT LOGO, GOTO, _GO", 0}}},
        SplitCase{"CommentBeforeStatement", QStringLiteral("/* GO */ SELECT 1"), GO, false,
                  {{"SELECT 1", 1, 9}}},
        SplitCase{"CommentsDoNotNest", QStringLiteral("A /* x /* y */ B */ C"), GO, false,
                  {{"A  y  C", 0}}},
        SplitCase{"UnclosedComment", QStringLiteral("SELECT 1 /* unfinished"), GO, false,
                  {{"SELECT 1 ", 0}}},
        SplitCase{"StrayCommentEnd", QStringLiteral("SELECT 1 */ SELECT 2"), GO, false,
                  {{"SELECT 1 ", 0}}},
        SplitCase{"OpenWinsOverClose", QStringLiteral("a */* b */ c"), GO, false,
                  {{"a * c", 0}}},
        SplitCase{"OpenThenSlash", QStringLiteral("x /*/ y */ z"), GO, false, {{"x  z", 0}}},
        SplitCase{"EmptyComment", QStringLiteral("a/**/b GO c"), GO, false,
                  {{"ab ", 0}, {"c", 6, 10}}},
        SplitCase{"CommentJoinsDelimiter", QStringLiteral("a G/**/O b"), GO, false,
                  {{"a ", 0}, {"b", 5, 9}}},
        SplitCase{"SemicolonDelimiter", QStringLiteral("a;b;"), QStringLiteral(";"), false,
                  {{"a", 0}, {"b", 2}}},
        SplitCase{"TwoTokenDelimiterNeverMatches", QStringLiteral("SELECT 1 GO; SELECT 2 GO;"),
                  QStringLiteral("GO;"), false, {{"SELECT 1 GO; SELECT 2 GO;", 0}}},
        SplitCase{"BlankThenWordNeverMatches", QStringLiteral("SELECT 1 GO SELECT 2"),
                  QStringLiteral(" GO"), false, {{"SELECT 1 GO SELECT 2", 0}}},
        SplitCase{"EmptyDelimiterNeverMatches", QStringLiteral("a GO b"), QString(), false,
                  {{"a GO b", 0}}},
        SplitCase{"DigitDelimiter", QStringLiteral("a 42 b 420"), QStringLiteral("42"), false,
                  {{"a ", 0}, {"b 420", 5}}},
        SplitCase{"NonAsciiDelimiterIgnoresCase", QStringLiteral("a \u00c9 b"),
                  QStringLiteral("\u00e9"), false, {{"a ", 0}, {"b", 4}}},
        SplitCase{"DelimiterBeyond16Bits", QStringLiteral("a \U0001F600 b\U0001F600\U0001F600c"),
                  QStringLiteral("\U0001F600"), true,
                  {{"a \U0001F600", 0}, {"b\U0001F600", 5}, {"c", 10}}},
        SplitCase{"TrailingDelimiterAndBlanks", QStringLiteral("SELECT 1\r\nGO\r\n  \r\n"), GO,
                  false, {{"SELECT 1\r\n", 0}}},
        SplitCase{"BlanksKeptInsideAndBeforeDelimiter",
                  QStringLiteral("\r\n\t SELECT\r\n  1 \t\r\nGO"), GO, false,
                  {{"SELECT\r\n  1 \t\r\n", 4}}},
        SplitCase{"NulCharactersAreDropped",
                  QStringLiteral("SEL") + QChar(u'\0') + QStringLiteral("ECT 1 GO\r\nX"), GO,
                  false, {{"SELECT 1 ", 0}, {"X", 13, 14}}},
        SplitCase{"NulSplitsAWord",
                  QStringLiteral("SELECT 1 G") + QChar(u'\0') + QStringLiteral("O SELECT 2"), GO,
                  false, {{"SELECT 1 GO SELECT 2", 0}}},
        SplitCase{"CommentDoesNotSplitAWord", QStringLiteral("SELECT 1 G/* x */O SELECT 2"), GO,
                  false, {{"SELECT 1 ", 0}, {"SELECT 2", 12, 19}}},
        SplitCase{"DelimiterAfterDigits", QStringLiteral("a1GO b xGO GOx"), GO, false,
                  {{"a1", 0}, {"b xGO GOx", 5}}},
        SplitCase{"DigitDelimiterBetweenLetters", QStringLiteral("a42b"), QStringLiteral("42"),
                  false, {{"a", 0}, {"b", 3}}},
        SplitCase{"BlankDelimiterMatchesOneBlankRun", QStringLiteral("a b  c"), QStringLiteral(" "),
                  false, {{"a", 0}, {"b  c", 2}}},
        SplitCase{"SourcePosSkipsComments",
                  QStringLiteral("/* c1 */\r\nSELECT 1\r\nGO\r\n/* c2 */ SELECT 2"), GO, false,
                  {{"SELECT 1\r\n", 2, 10}, {"SELECT 2", 17, 33}}},
        SplitCase{"EmptyText", QString(), GO, false, {}},
        SplitCase{"BlanksOnly", QStringLiteral("  \r\n\t\r\n"), GO, false, {}},
        SplitCase{"OnlyAComment", QStringLiteral("/* only a comment */"), GO, false, {}},
        SplitCase{"OnlyDelimiters", QStringLiteral("GO\r\n go GO"), GO, true, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Every statement is followed by its delimiter, the last one too, so the result must hold exactly
// count statements and no empty one at the end.
QString numberedScript(qsizetype count)
{
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += QStringLiteral("SELECT %1\r\nGO\r\n").arg(i);
    return text;
}

TEST(SplitScript, GrowsPastTheInitialSizeAndCutsToTheStatementsFound)
{
    StatementList list;
    // The list starts empty, so its room has to grow during the split, and no spare records may be
    // left after statement 249.
    EXPECT_EQ(SplitScript(list, numberedScript(250), GO, false), 250);
    ASSERT_EQ(list.size(), 250);
    EXPECT_EQ(list[249].SQLText.toString(), QStringLiteral("SELECT 249\r\n"));
}

TEST(SplitScript, HasNoSixteenBitLimit)
{
    const QString text = numberedScript(100000);
    StatementList list;
    ASSERT_EQ(SplitScript(list, text, GO, false), 100000);
    ASSERT_EQ(list.size(), 100000);
    // The indexes around 32767 and at 65536 are where a signed or an unsigned 16-bit number would
    // overflow; the first and last statements are checked as well.
    for (qsizetype i : {qsizetype(0), qsizetype(32767), qsizetype(32768), qsizetype(65536),
                        qsizetype(99999)}) {
        const QString expected = QStringLiteral("SELECT %1\r\n").arg(i);
        EXPECT_EQ(list[i].SQLText.toString(), expected);
        // StartPos can be used on the script itself only because it holds no comments and no NUL
        // characters; the line below relies on the same.
        EXPECT_EQ(text.mid(list[i].StartPos, expected.size()), expected);
        EXPECT_EQ(list[i].SourcePos, list[i].StartPos);
    }
}

TEST(SplitScript, EmptyRecordKeepsNoOldResults)
{
    StatementList list;
    // The first split leaves two filled records in the list, and the second has to replace them
    // with a single empty one.
    SplitScript(list, QStringLiteral("SELECT 1 GO SELECT 2"), GO, false);
    ASSERT_EQ(list.size(), 2);
    SplitScript(list, QStringLiteral("  "), GO, false);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Status, ssEmpty);
}

} // namespace
