// Cross-checks the splitter against a plain, step-by-step version of the same
// rules (comment boundaries found by string search, a materialised token list)
// on many random texts built from the characters that matter.
#include "parsing/ScriptSplitter.h"
#include "parsing/Tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace cvls;

namespace {

QString referenceRemoveComments(const QString &text)
{
    std::vector<qsizetype> opens;
    for (qsizetype i = text.indexOf(QLatin1String("/*")); i >= 0;
         i = text.indexOf(QLatin1String("/*"), i + 2))
        opens.push_back(i);
    std::vector<qsizetype> bounds = opens;
    qsizetype gapStart = 0;
    for (size_t k = 0; k <= opens.size(); ++k) {
        const qsizetype gapEnd = k < opens.size() ? opens[k] : text.size();
        const QString gap = text.mid(gapStart, gapEnd - gapStart);
        for (qsizetype i = gap.indexOf(QLatin1String("*/")); i >= 0;
             i = gap.indexOf(QLatin1String("*/"), i + 2))
            bounds.push_back(gapStart + i);
        gapStart = gapEnd + 2;
    }
    std::sort(bounds.begin(), bounds.end());
    QString clean;
    qsizetype partStart = 0;
    for (size_t k = 0; k <= bounds.size(); ++k) {
        const qsizetype partEnd = k < bounds.size() ? bounds[k] : text.size();
        // Even parts lie outside comments. With an odd number of marks, the last part is dropped
        // up to the end of the text, whether the last mark opens or closes.
        if (k % 2 == 0)
            clean += text.mid(partStart, partEnd - partStart);
        partStart = partEnd + 2;
    }
    return clean;
}

struct RefStatement
{
    QString text;
    qsizetype startPos = 0;
    bool ok = false;
};

// Fills slot j with tokens until a delimiter closes it, while offset counts characters in the text
// without comments. In "a GO b" the sizes 1, 1, 2 and 1 put the start of "b" at 5. Returns the
// number of statements; out keeps one slot even when that is 0.
qsizetype referenceSplit(std::vector<RefStatement> &out, const QString &text,
                         const QString &delimiter, bool postfix)
{
    QStringList tokens;
    const qsizetype n = StrTokenize(referenceRemoveComments(text), tokens, true);
    // A whole token is compared, so a delimiter of two tokens such as "GO;" never matches.
    auto isDelimiter = [&](const QString &t) { return t.toUpper() == delimiter.toUpper(); };
    auto isBlank = [](const QString &t) { return GetCharClass(t[0], true) == tkSpace; };
    out.assign(101, RefStatement());
    qsizetype j = 0, offset = 0;
    bool atStart = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (isDelimiter(tokens[i])) {
            // An empty slot is not closed, so leading and repeated delimiters give no empty
            // statements and add no postfix.
            if (!out[size_t(j)].text.isEmpty()) {
                if (postfix)
                    out[size_t(j)].text += tokens[i];
                ++j;
                if (size_t(j) >= out.size())
                    out.resize(size_t(j) + 101);
            }
            atStart = true;
        } else if (atStart) {
            // Only blanks in front of a statement are skipped; later ones are added to its text.
            // When they run to the end, the start is the end of the text and the loop is over.
            while (i < n && isBlank(tokens[i]))
                offset += tokens[i++].size();
            out[size_t(j)].startPos = offset;
            if (i >= n)
                break;
        }
        // Asked again because i may have moved past blanks onto a delimiter, as with the second GO
        // in "GO GO a". The slot is still empty then, so the token only adds to offset.
        if (!isDelimiter(tokens[i])) {
            out[size_t(j)].ok = true;
            out[size_t(j)].text += tokens[i];
            atStart = false;
        }
        offset += tokens[i].size();
    }
    // A delimiter at the end has opened a slot that got no text. It is given up, but slot 0 always
    // stays as the empty record.
    if (out[size_t(j)].text.isEmpty() && j > 0)
        --j;
    out.resize(size_t(j) + 1);
    return out[0].ok ? j + 1 : 0;
}

TEST(SplitScript, AgreesWithAPlainStepByStepSplit)
{
    // The two halves of U+1F600 come in pairs and alone.
    const char16_t alphabet[] = u"GgOo xX1;/**\r\n\t\0\u00e9\U0001F600\xd83d";
    const QString delimiters[] = {QStringLiteral("GO"), QStringLiteral("go"), QStringLiteral(";"),
                                  QStringLiteral("1"), QStringLiteral(" "), QStringLiteral("X"),
                                  QStringLiteral("\u00c9"), QStringLiteral("\r"), QStringLiteral("\t "),
                                  QStringLiteral("O"), QStringLiteral("GO;"), QString(),
                                  QStringLiteral("\U0001F600")};
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> pick(0, int(std::size(alphabet)) - 2);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int len = length(rng);
        for (int i = 0; i < len; ++i)
            text += QChar(alphabet[pick(rng)]);
        for (const QString &delimiter : delimiters) {
            for (bool postfix : {false, true}) {
                std::vector<RefStatement> expected;
                const qsizetype expectedCount = referenceSplit(expected, text, delimiter, postfix);
                StatementList list;
                const qsizetype count = SplitScript(list, text, delimiter, postfix);
                SCOPED_TRACE(testing::Message()
                             << "text " << testing::PrintToString(text.toStdU16String())
                             << " delimiter '" << delimiter.toStdString() << "' postfix " << postfix);
                // Count and size are compared apart, because a text without statements gives count
                // 0 and a list of one.
                ASSERT_EQ(count, expectedCount);
                ASSERT_EQ(list.size(), qsizetype(expected.size()));
                for (qsizetype i = 0; i < list.size(); ++i) {
                    EXPECT_EQ(list[i].SQLText.toString(), expected[size_t(i)].text);
                    EXPECT_EQ(list[i].StartPos, expected[size_t(i)].startPos);
                    EXPECT_EQ(list[i].Status, expected[size_t(i)].ok ? ssOK : ssEmpty);
                }
            }
        }
    }
}

} // namespace
