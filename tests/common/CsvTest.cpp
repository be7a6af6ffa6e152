// The CSV fields both programs write: quoting and UTF-8, from UTF-16 and
// from a driver's UTF-8 bytes alike.
#include "common/Csv.h"

#include <gtest/gtest.h>

#include <QString>

using namespace cvls;

// Both entry points are held to one expected field. Comma, double quote, line feed and carriage
// return each force quoting; tab and semicolon do not.
TEST(Csv, QuotesWhatNeedsItFromEitherEncoding)
{
    struct
    {
        QString value;
        QByteArray field;
    } const cases[] = {
        {QString(), ""},
        {QStringLiteral("plain"), "plain"},
        {QStringLiteral("a,b"), "\"a,b\""},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QStringLiteral("\""), "\"\"\"\""},
        {QStringLiteral("two\nlines"), "\"two\nlines\""},
        {QStringLiteral("cr\ronly"), "\"cr\ronly\""},
        {QStringLiteral("tab\tand ;"), "tab\tand ;"},
        {QStringLiteral("a long plain value past eight bytes"), "a long plain value past eight bytes"},
        {QStringLiteral("a long value past eight bytes, then a comma"), "\"a long value past eight bytes, then a comma\""},
        {QString::fromUtf8("é日😀,\""), "\"\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80,\"\"\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // The buffer starts with "x" so that a function that overwrote the output, instead of
        // appending to it, would fail.
        QByteArray fromUtf16 = "x";
        AppendCsvField(fromUtf16, c.value);
        EXPECT_EQ(fromUtf16.toStdString(), ("x" + c.field).toStdString());
        const QByteArray utf8 = c.value.toUtf8();
        QByteArray fromUtf8 = "x";
        AppendCsvFieldUtf8(fromUtf8, utf8.constData(), utf8.size());
        EXPECT_EQ(fromUtf8.toStdString(), ("x" + c.field).toStdString());
    }
}

TEST(Csv, BrokenTextBecomesReplacementCharacters)
{
    QByteArray out;
    const char16_t loneSurrogate[] = {u'a', 0xd800, u'b'};
    AppendCsvField(out, QStringView(loneSurrogate, 3));
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the \xbd escape.
    EXPECT_EQ(out.toStdString(), "a\xef\xbf\xbd" "b");
    out.clear();
    const char malformed[] = "x\xff,\xc3";
    // The length 4 covers x, 0xff, the comma and 0xc3. The lead byte 0xc3 has no continuation
    // byte, and the comma still makes the field quoted.
    AppendCsvFieldUtf8(out, malformed, 4);
    EXPECT_EQ(out.toStdString(), "\"x\xef\xbf\xbd,\xef\xbf\xbd\"");
}
