/*
 * Tests the two levels of the tokenizer: the class given to a single UTF-16 code unit, and the
 * tokens cut from a whole text. Runs of word characters, of digits and of blanks each form one
 * token, while operators, line breaks and other characters stand alone. Characters of code 0 end a
 * token but are not handed out. The last test joins the tokens again to show that nothing else is
 * lost.
 */
#include "parsing/Tokenizer.h"

#include <gtest/gtest.h>

using namespace cvls;

namespace {

struct ClassCase
{
    char16_t code;
    bool lineBreaksAreBlank;
    TokenClass expected;
};

// Only ASCII letters, digits and blanks get a class of their own: the accented letters, the
// no-break space and the digit U+0660 are all tkOther. The flag moves "\r" and "\n" from tkOther
// to tkSpace and changes nothing for code 0 or the no-break space.
TEST(GetCharClass, ClassifiesAsciiAndLeavesTheRestOther)
{
    const ClassCase cases[] = {
        {0, false, tkNull},       {0, true, tkNull},        {u'a', false, tkWord},
        {u'Z', false, tkWord},    {u'_', false, tkWord},    {u'0', false, tkDigits},
        {u'9', false, tkDigits},  {u' ', false, tkSpace},   {u'\t', false, tkSpace},
        {u'=', false, tkOperator}, {u'+', false, tkOperator}, {u'-', false, tkOperator},
        {u'*', false, tkOperator}, {u'/', false, tkOperator}, {u'>', false, tkOperator},
        {u'<', false, tkOperator}, {u'\r', false, tkOther},  {u'\n', false, tkOther},
        {u'\r', true, tkSpace},   {u'\n', true, tkSpace},   {u'\'', false, tkOther},
        {u';', false, tkOther},   {u'.', false, tkOther},   {u'(', false, tkOther},
        {u'!', false, tkOther},   {127, false, tkOther},    {u'\u00e9', false, tkOther},
        {u'\u00c0', false, tkOther}, {u'\u00a0', true, tkOther}, {u'\u0660', false, tkOther},
        {0xFFFF, false, tkOther},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetCharClass(c.code, c.lineBreaksAreBlank), c.expected)
            << "code " << int(c.code) << " lineBreaksAreBlank " << c.lineBreaksAreBlank;
}

struct TokenizeCase
{
    const char *name;
    QString text;
    // When false, blank tokens are left out, but "\r" and "\n" still come through as tokens.
    bool keepBlanks;
    QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TokenizeCase. It makes reports show the case name.
void PrintTo(const TokenizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class StrTokenizeTest : public ::testing::TestWithParam<TokenizeCase>
{
};

TEST_P(StrTokenizeTest, GivesTheExpectedTokens)
{
    const auto &c = GetParam();
    // The old entry must be gone afterwards, which shows that the list is replaced and not
    // appended to.
    QStringList tokens{QStringLiteral("stale")};
    const qsizetype count = StrTokenize(c.text, tokens, c.keepBlanks);
    EXPECT_EQ(count, c.expected.size());
    // Without tokens the count is 0 while the list still holds one empty string, so the returned
    // count and the list's size differ here.
    if (c.expected.isEmpty())
        EXPECT_EQ(tokens, QStringList{QString()});
    else
        EXPECT_EQ(tokens, c.expected);
}

const QChar kNul(u'\0');

// The last argument turns each case name into part of the test name, so names must be unique and
// made of letters, digits or underscores. Among the cases, "a_1" splits into "a_" and "1" because
// the underscore is a word character. U+1F600 takes two code units but gives one token, and a low
// surrogate placed before a high one makes no pair, so both stand alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrTokenizeTest,
    ::testing::Values(
        TokenizeCase{"Empty", QString(), true, {}},
        TokenizeCase{"EmptyNoBlanks", QString(), false, {}},
        TokenizeCase{"OnlyBlanksDropped", QStringLiteral("  \t "), false, {}},
        TokenizeCase{"WordsDigitsBlanks", QStringLiteral("SELECT a_1 FROM t"), true,
                     {"SELECT", " ", "a_", "1", " ", "FROM", " ", "t"}},
        TokenizeCase{"WordsDigitsNoBlanks", QStringLiteral("SELECT a_1 FROM t"), false,
                     {"SELECT", "a_", "1", "FROM", "t"}},
        TokenizeCase{"OperatorsStandAlone", QStringLiteral("x>=10;"), true,
                     {"x", ">", "=", "10", ";"}},
        TokenizeCase{"LineBreaksAreNotBlank", QStringLiteral("  \t\r\n "), true,
                     {"  \t", "\r", "\n", " "}},
        TokenizeCase{"LineBreaksKeptWithoutBlanks", QStringLiteral("a \r\n b"), false,
                     {"a", "\r", "\n", "b"}},
        TokenizeCase{"QuotesDoNotProtect", QStringLiteral("'GO'"), true, {"'", "GO", "'"}},
        TokenizeCase{"NulIsDropped", QStringLiteral("A") + kNul + QStringLiteral("B"), true,
                     {"A", "B"}},
        TokenizeCase{"NulRunsAreDropped", QString(kNul) + kNul + QStringLiteral("x") + kNul, true, {"x"}},
        TokenizeCase{"NonAsciiStandsAlone", QStringLiteral("\u00e9t\u00e9"), true,
                     {"\u00e9", "t", "\u00e9"}},
        TokenizeCase{"CharacterBeyond16BitsIsOneToken", QStringLiteral("a\U0001F600\U0001F600b"),
                     true, {"a", "\U0001F600", "\U0001F600", "b"}},
        TokenizeCase{"LoneSurrogatesStandAlone",
                     QString(QChar(char16_t(0xDE00))) + QChar(char16_t(0xD83D)) + QStringLiteral("x"),
                     true,
                     {QString(QChar(char16_t(0xDE00))), QString(QChar(char16_t(0xD83D))), "x"}},
        TokenizeCase{"LettersAndDigitsSplit", QStringLiteral("GO1"), true, {"GO", "1"}},
        TokenizeCase{"WordsWithGoInside", QStringLiteral("GOTO LOGO _GO"), true,
                     {"GOTO", " ", "LOGO", " ", "_GO"}},
        TokenizeCase{"DoubleDash", QStringLiteral("--x"), true, {"-", "-", "x"}},
        TokenizeCase{"DigitRun", QStringLiteral("12345.5"), true, {"12345", ".", "5"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Callers that keep blanks can rebuild the text from the tokens, apart from characters of code 0.
// The sample mixes a tab, a double blank, a non-ASCII letter and a line break.
TEST(StrTokenize, BlankTokensJoinBackToTheTextWithoutNul)
{
    const QString text = QStringLiteral("SELECT\t\u00e9,  x>=1") + kNul + QStringLiteral("\r\nGO ");
    QStringList tokens;
    StrTokenize(text, tokens, true);
    QString expected = text;
    expected.remove(kNul);
    EXPECT_EQ(tokens.join(QString()), expected);
}

} // namespace
