#include "documents/TextSearch.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>

using namespace cvls;

namespace {

// A Find on `text` for `needle` from the selection [start, start + length),
// followed by Find Next until the end: the positions selected, -1 for each
// not-found message (after which the selection stays).
QList<qsizetype> findPasses(
    const QString &text, const QString &needle, qsizetype start, qsizetype length, int steps)
{
    QList<qsizetype> seen;
    const qsizetype searchStart = start;
    qsizetype selStart = start;
    qsizetype selEnd = start + length;
    for (int i = 0; i < steps; ++i) {
        const qsizetype m = NextMatchPosition(text, needle, selStart, selEnd, searchStart);
        seen.append(m);
        if (m >= 0) {
            selStart = m;
            selEnd = m + needle.size();
        }
    }
    return seen;
}

struct PassCase
{
    const char *name;
    QString text;
    QString needle;
    qsizetype start, length;
    QList<qsizetype> expected;
};

TEST(TextSearch, FindPasses)
{
    const PassCase cases[] = {
        {"middle foo selected: last, first, then the message twice", "foo bar foo baz foo", "foo",
            8, 3, {16, 0, -1, -1}},
        {"caret at the start", "abab", "ab", 0, 0, {0, 2, -1, -1}},
        {"letter case is ignored", "SELECT 1; Select 2; select", "select", 0, 0, {0, 10, 20, -1}},
        {"not in the script", "select 1", "drop", 0, 0, {-1, -1}},
        {"empty script", "", "x", 0, 0, {-1}},
        {"empty search text", "abc", "", 0, 0, {-1}},
        {"caret in the middle wraps once", "ab ab ab", "ab", 4, 0, {6, 0, 3, -1, -1}},
        {"occurrence overlapping the start", "abab", "ab", 1, 0, {2, 0, -1}},
        {"overlapping occurrences", "aaaa", "aa", 0, 0, {0, 2, -1}},
        {"overlap at the start after wrapping", "aaa", "aa", 1, 0, {1, 0, -1}},
        {"caret at the end", "x y x", "x", 5, 0, {0, 4, -1}},
        {"non-Latin letters fold", "Straße STRASSE ÄÖü", "äöÜ", 0, 0, {15, -1}},
    };
    for (const PassCase &c : cases)
        EXPECT_EQ(
            findPasses(c.text, c.needle, c.start, c.length, int(c.expected.size())), c.expected)
            << c.name;
}

TEST(TextSearch, SelectionMovedBeforeTheStartSearchesUpToIt)
{
    // The user put the caret back to 0 after a Find that began at 4.
    const QString text = QStringLiteral("ab ab ab");
    EXPECT_EQ(NextMatchPosition(text, u"ab", 0, 0, 4), 0);
    EXPECT_EQ(NextMatchPosition(text, u"ab", 0, 2, 4), 3);
    EXPECT_EQ(NextMatchPosition(text, u"ab", 3, 5, 4), -1);
    // A selection past the end of the text finds nothing beyond it.
    EXPECT_EQ(NextMatchPosition(text, u"ab", 9, 9, 9), 0);
}

} // namespace

TEST(TextSearchSettings, MatchCaseAndWholeWordNarrowTheMatches)
{
    const QString text = QStringLiteral("Id id_x id ID (id)");
    const struct
    {
        bool matchCase, wholeWord;
        QList<qsizetype> found; // every match from the top, in order
    } cases[] = {
        {false, false, {0, 3, 8, 11, 15}},
        {true, false, {3, 8, 15}},
        {false, true, {0, 8, 11, 15}},
        {true, true, {8, 15}},
    };
    for (const auto &c : cases) {
        const SearchSettings settings{c.matchCase, c.wholeWord};
        QList<qsizetype> found;
        for (qsizetype at = IndexOfMatch(text, u"id", 0, settings); at >= 0;
             at = IndexOfMatch(text, u"id", at + 1, settings))
            found.append(at);
        EXPECT_EQ(found, c.found) << c.matchCase << c.wholeWord;
        // Backwards the same matches, last first.
        QList<qsizetype> back;
        for (qsizetype at = LastIndexOfMatch(text, u"id", text.size(), settings); at >= 0;
             at = LastIndexOfMatch(text, u"id", at, settings))
            back.prepend(at);
        EXPECT_EQ(back, c.found) << c.matchCase << c.wholeWord;
    }
}

TEST(TextSearchSettings, FindPreviousGoesBackAndRoundFromTheEnd)
{
    const QString text = QStringLiteral("a x a x a");
    EXPECT_EQ(PreviousMatchPosition(text, u"a", 8), 4);
    EXPECT_EQ(PreviousMatchPosition(text, u"a", 4), 0);
    EXPECT_EQ(PreviousMatchPosition(text, u"a", 0), 8); // round from the end
    EXPECT_EQ(PreviousMatchPosition(text, u"b", 5), -1);
    EXPECT_EQ(PreviousMatchPosition(text, u"", 5), -1);
    // The default settings keep the one-pass Find Next.
    EXPECT_EQ(NextMatchPosition(text, u"A", 4, 5, 4, SearchSettings{true, false}), -1);
    EXPECT_EQ(NextMatchPosition(text, u"A", 4, 5, 4), 8);
}
