// The splitter fed in pieces must give what it gives for the whole text, for
// every way of cutting it: random texts built from the characters that matter
// (comment boundaries, code 0, surrogate halves, line breaks), cut at random.
#include "parsing/ScriptSplitter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace cvls;

namespace {

struct Found
{
    qsizetype startPos;
    QString text;
};

TEST(ScriptSplitStream, GivesWhatTheWholeTextGivesForAnyCuts)
{
    // The pair for U+1F600 is two array elements and each is drawn alone, so halves turn up both
    // joined and apart. Slash and star are listed several times, which makes comment marks more
    // frequent.
    const char16_t alphabet[] = u"GgOo xX1;/**//\r\n\t\0\u00e9\U0001F600\xd83d";
    const QString delimiters[] = {QStringLiteral("GO"), QStringLiteral(";"), QStringLiteral("1"),
                                  QStringLiteral(" "), QStringLiteral("\r"), QStringLiteral("\t "),
                                  QStringLiteral("\U0001F600"), QStringLiteral("\xd83d"), QString()};
    std::mt19937 rng(20261216);
    // The upper bound is size minus 2 to leave out the literal's closing NUL; the \0 written
    // inside it can still be drawn.
    std::uniform_int_distribution<int> pick(0, int(std::size(alphabet)) - 2);
    std::uniform_int_distribution<int> length(0, 60);
    std::uniform_int_distribution<int> piece(0, 9);
    for (int round = 0; round < 1500; ++round) {
        QString text;
        const int len = length(rng);
        for (int i = 0; i < len; ++i)
            text += QChar(alphabet[pick(rng)]);
        for (const QString &delimiter : delimiters) {
            for (const bool postfix : {false, true}) {
                StatementList whole;
                const qsizetype expected = SplitScript(whole, text, delimiter, postfix);

                std::vector<Found> found;
                // The text is copied inside the callback, so the comparison below does not depend
                // on what the view shows after later appends.
                ScriptSplitStream stream(delimiter, postfix, [&](qsizetype startPos, QStringView t) {
                    found.push_back({startPos, t.toString()});
                });
                for (qsizetype at = 0; at < text.size();) {
                    // A draw of 0 appends an empty piece and leaves the position alone, so empty
                    // input is covered too; a later draw above 0 moves the loop on.
                    const qsizetype n = qMin<qsizetype>(piece(rng), text.size() - at);
                    stream.append(QStringView(text).sliced(at, n));
                    at += n;
                }
                SCOPED_TRACE(testing::Message()
                             << "text " << testing::PrintToString(text.toStdU16String())
                             << " delimiter '" << delimiter.toStdString() << "' postfix " << postfix);
                // finish() has to come before found is looked at, as a last statement with no
                // delimiter after it is reported only then.
                ASSERT_EQ(stream.finish(), expected);
                ASSERT_EQ(qsizetype(found.size()), expected);
                for (qsizetype i = 0; i < expected; ++i) {
                    EXPECT_EQ(found[size_t(i)].text, whole[i].SQLText.toString());
                    EXPECT_EQ(found[size_t(i)].startPos, whole[i].StartPos);
                }
                if (expected == 0) {
                    // Nothing was reported, yet the start must agree with the empty record of the
                    // whole split: two blanks with the delimiter GO give a start of 2.
                    EXPECT_EQ(stream.openStart(), whole[0].StartPos);
                }
            }
        }
    }
}

TEST(ScriptSplitStream, HoldsOnlyWhatIsNotYetSplit)
{
    // A statement found is reported before the text ends.
    qsizetype reported = 0;
    ScriptSplitStream stream(QStringLiteral("GO"), false, [&](qsizetype, QStringView) { ++reported; });
    for (int i = 0; i < 1000; ++i)
        stream.append(QStringLiteral("SELECT %1\r\nGO\r\n").arg(i));
    // One statement may still be held back at this point; finish() has to bring the number to
    // exactly 1000.
    EXPECT_GE(reported, 999);
    EXPECT_EQ(stream.finish(), 1000);
    EXPECT_EQ(reported, 1000);
}

} // namespace
