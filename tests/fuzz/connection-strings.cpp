// Connection-string parsing on any text. Properties: StripPassword leaves no
// PWD or Password attribute, read back by a parser of its own here and by
// the program's; stripping twice changes nothing; a quoted value reads back
// as itself.
#include "FuzzCheck.h"
#include "connections/ConnectionStrings.h"

#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

using namespace cvls;

namespace {

// The keys of a connection string the ODBC way: parts end at ';' outside a
// braced value, "}}" inside braces stands for '}', an unclosed brace runs to
// the end.
QList<QString> keysOf(QStringView s)
{
    QList<QString> keys;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i <= n) {
        const qsizetype start = i;
        qsizetype eq = -1;
        while (i < n && s[i] != u';') {
            if (s[i] == u'=' && eq < 0) {
                eq = i++;
                while (i < n && (s[i] == u' ' || s[i] == u'\t'))
                    ++i;
                if (i < n && s[i] == u'{') {
                    for (++i; i < n; ++i) {
                        if (s[i] == u'}' && i + 1 < n && s[i + 1] == u'}')
                            ++i;
                        else if (s[i] == u'}')
                            break;
                    }
                    if (i < n)
                        ++i;
                }
                continue;
            }
            ++i;
        }
        if (eq >= 0)
            keys.append(s.sliced(start, eq - start).trimmed().toString());
        ++i;
    }
    return keys;
}

bool isPasswordKey(const QString &key)
{
    return key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0
        || key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString stripped = StripPassword(input);
    for (const QString &key : keysOf(stripped))
        FUZZ_CHECK(!isPasswordKey(key), input + u'\n' + stripped);
    FUZZ_CHECK(AttributeValue(stripped, u"PWD").isEmpty(), input + u'\n' + stripped);
    FUZZ_CHECK(AttributeValue(stripped, u"Password").isEmpty(), input + u'\n' + stripped);
    FUZZ_CHECK(StripPassword(stripped) == stripped, input + u'\n' + stripped);

    // The input as one value: quoted, it stays one attribute and reads back whole.
    const QString dsn = DsnConnectionString(input);
    FUZZ_CHECK(AttributeValue(dsn, u"DSN") == input, input + u'\n' + dsn);
    FUZZ_CHECK(keysOf(dsn).size() == 1, input + u'\n' + dsn);
    FUZZ_CHECK(StripPassword(QStringLiteral("PWD=") + QuoteAttributeValue(input) + u';' + dsn) == dsn,
               input + u'\n' + dsn);
    return 0;
}
