#pragma once

// CSV as both programs write it, the grid's export and cvls-run (RFC 4180):
// a field holding a comma, quote, CR or LF is quoted, its quotes doubled;
// lines end in CR LF; a Null is an empty field. The output is UTF-8.

#include <QByteArray>
#include <QStringView>

namespace cvls {

inline constexpr char kCsvLineEnd[] = "\r\n";

namespace csvdetail {
inline bool needsQuotes(char16_t c)
{
    return c == u',' || c == u'"' || c == u'\r' || c == u'\n';
}
void appendEncodedField(QByteArray &out, QStringView value);
} // namespace csvdetail

// A value given as UTF-16, encoded through Qt's encoder (an unpaired
// surrogate becomes U+FFFD). Inline: it runs once per value of a result.
inline void AppendCsvField(QByteArray &out, QStringView value)
{
    // Most values are plain ASCII: copied in the same pass that looks at
    // them, since setting up Qt's encoder costs more than a short value's
    // copy (a fifth of a million-row export); the rest goes through the
    // encoder.
    const qsizetype n = value.size();
    const char16_t *s = reinterpret_cast<const char16_t *>(value.utf16());
    const qsizetype start = out.size();
    out.resize(start + n);
    char *o = out.data() + start;
    char16_t seen = 0;
    bool quote = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        seen |= c;
        quote |= csvdetail::needsQuotes(c);
        o[i] = char(c);
    }
    if (quote || seen >= 0x80) {
        out.resize(start);
        csvdetail::appendEncodedField(out, value);
    }
}
// A value given as UTF-8 (from a driver, unchecked): malformed bytes become
// U+FFFD. Plain ASCII without separators, most values, is copied as it is.
void AppendCsvFieldUtf8(QByteArray &out, const char *text, qsizetype bytes);

} // namespace cvls
