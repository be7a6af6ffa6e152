/*
 * Exercises the helpers that take ODBC connection strings apart and put values into them: removing
 * passwords or other listed keys, quoting a value, and reading one back. The tables share one
 * grammar: parts are separated by semicolons, keys match in any case, and a value in braces may
 * hold semicolons, with }} standing for one closing brace. The password cases run as a
 * parameterized suite, the others as plain loops or single checks.
 */
#include "connections/ConnectionStrings.h"

#include <gtest/gtest.h>

using namespace cvls;

namespace {

struct StripCase
{
    const char16_t *input;
    const char16_t *expected;
};

// The empty fixture is there to give TEST_P its parameter type.
class StripPasswordCases : public ::testing::TestWithParam<StripCase>
{
};

TEST_P(StripPasswordCases, DropsOnlyPasswordParts)
{
    EXPECT_EQ(StripPassword(QStringView(GetParam().input)), QStringView(GetParam().expected));
}

// A removed part takes one separator with it, whether it stands first, in the middle or last.
// Empty parts are kept, so DSN=x;;PWD=y leaves DSN=x; with its semicolon.
const StripCase kStripCases[] = {
    {u"", u""},
    {u"DSN=Sales", u"DSN=Sales"},
    {u"DSN=Sales;PWD=secret", u"DSN=Sales"},
    {u"PWD=secret;DSN=Sales", u"DSN=Sales"},
    {u"DSN=Sales;PWD=secret;UID=bob", u"DSN=Sales;UID=bob"},
    {u"DSN=Sales;pwd=x;Password=y;PASSWORD=z;UID=bob", u"DSN=Sales;UID=bob"},
    {u"DSN=Sales; Pwd =x;UID=bob", u"DSN=Sales;UID=bob"},
    {u"DSN=Sales;PWD={a;b}}c;d};UID=bob", u"DSN=Sales;UID=bob"},
    {u"DSN=Sales;PWD= {a;b};UID=bob", u"DSN=Sales;UID=bob"},
    {u"Driver={Any Driver};Server=h;PWD=p;", u"Driver={Any Driver};Server=h;"},
    // Keys that only contain the word are kept; so are parts without '='.
    {u"DSN=x;PWDX=1;OldPassword=2;junk", u"DSN=x;PWDX=1;OldPassword=2;junk"},
    // A password inside another value's braces is not a part of its own.
    {u"Extra={a;PWD=b};DSN=x", u"Extra={a;PWD=b};DSN=x"},
    // An unclosed brace runs to the end: all of it goes with the password.
    {u"DSN=x;PWD={abc;UID=bob", u"DSN=x"},
    {u"DSN=x;;PWD=y", u"DSN=x;"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StripPasswordCases, ::testing::ValuesIn(kStripCases));

TEST(QuoteAttributeValue, QuotesOnlyWhatCouldEndOrAddAnAttribute)
{
    // An opening brace is not doubled inside the quotes, only a closing one: {a} becomes {{a}}}.
    // Inner blanks need no quoting, but leading or trailing ones do.
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"", u""},
        {u"Sales", u"Sales"},
        {u"My Sales", u"My Sales"},
        {u"/data/a b.mdb", u"/data/a b.mdb"},
        {u"x;Driver=evil", u"{x;Driver=evil}"},
        {u"a}b", u"{a}}b}"},
        {u"{a}", u"{{a}}}"},
        {u"a=b", u"{a=b}"},
        {u" lead", u"{ lead}"},
        {u"trail ", u"{trail }"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(QuoteAttributeValue(QStringView(in)), QStringView(out)) << QString::fromUtf16(in).toStdString();
}

TEST(RemoveAttributes, AnyListedKey)
{
    // The UID inside the braces of B is part of that value and stays, while the real UID and User
    // ID parts go.
    EXPECT_EQ(RemoveAttributes(u"A=1;UID=x;User ID=y;B={;UID=z}", {u"uid", u"user id"}),
              QStringLiteral("A=1;B={;UID=z}"));
}

} // namespace

TEST(AttributeValue, FirstMatchingKeyWithBracesUndone)
{
    // Blanks around the key and the braces are ignored, so DRIVER reads SQLite;3}x. Of the two DSN
    // entries the first wins. An empty value and a missing key both compare equal to the empty
    // string.
    const QString s = QStringLiteral(" Driver = {SQLite;3}}x} ;DSN=abc;dsn=later;Empty=;PWD={p}");
    struct
    {
        const char16_t *key;
        const char16_t *value;
    } const cases[] = {
        {u"DRIVER", u"SQLite;3}x"}, {u"dsn", u"abc"}, {u"Empty", u""}, {u"PWD", u"p"}, {u"Missing", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AttributeValue(s, c.key), QString::fromUtf16(c.value)) << QString::fromUtf16(c.key).toStdString();
}
