/*
 * Runs one table of byte strings through both UTF-8 routines: DecodeUtf8 must give the listed
 * UTF-16 text, and AppendValidUtf8 must give that same text encoded again as UTF-8. IsAscii is
 * checked separately on two literals.
 */
#include "common/Utf8.h"

#include <gtest/gtest.h>

#include <QString>
#include <vector>

using namespace cvls;

// Well-formed UTF-8 passes unchanged; every byte of a malformed sequence
// becomes one U+FFFD, in decoding and in copying alike.
TEST(Utf8, MalformedBytesBecomeReplacementCharacters)
{
    const QString r = QStringLiteral("\uFFFD");
    struct
    {
        const char *name;
        QByteArray in;
        QString decoded;
    } const cases[] = {
        {"ascii", "plain, text", QStringLiteral("plain, text")},
        {"two three four bytes", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80", QStringLiteral("é日😀")},
        {"empty", "", QString()},
        {"stray continuation", "a\x80z", QStringLiteral("a") + r + u'z'},
        {"overlong", "\xc0\xaf", r + r},
        {"surrogate", "\xed\xa0\x80", r + r + r},
        {"above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
        {"cut at the end", "ok\xf0\x9f\x98", QStringLiteral("ok") + r + r + r},
        {"cut in the middle", "\xe6\x97z", r + r + u'z'},
        {"never valid", "\xff\xfe", r + r},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One unit for each input byte is enough: four bytes make at most a surrogate pair, and a
        // malformed byte makes one U+FFFD. The extra unit keeps the buffer non-empty for the empty
        // row.
        std::vector<char16_t> out(size_t(c.in.size()) + 1);
        const qsizetype n = DecodeUtf8(c.in.constData(), c.in.size(), out.data());
        EXPECT_EQ(QString(reinterpret_cast<const QChar *>(out.data()), n), c.decoded);
        // The "<" already in the buffer must survive, which shows that the copy appends.
        QByteArray copied("<");
        AppendValidUtf8(copied, c.in.constData(), c.in.size());
        EXPECT_EQ(copied, "<" + c.decoded.toUtf8());
    }
    EXPECT_TRUE(IsAscii("plain, text", 11));
    EXPECT_FALSE(IsAscii("caf\xc3\xa9", 5));
}
