#pragma once

// CSV as both programs write it, the grid's export and cvls-run (RFC 4180):
// a field holding a comma, quote, CR or LF is quoted, its quotes doubled;
// lines end in CR LF; a Null is an empty field. The output is UTF-8.

#include <QByteArray>
#include <QStringView>

namespace cvls {

inline constexpr char kCsvLineEnd[] = "\r\n";

// A value given as UTF-16, encoded through Qt's encoder (an unpaired
// surrogate becomes U+FFFD).
void AppendCsvField(QByteArray &out, QStringView value);
// A value given as UTF-8 (from a driver, unchecked): malformed bytes become
// U+FFFD. Plain ASCII without separators, most values, is copied as it is.
void AppendCsvFieldUtf8(QByteArray &out, const char *text, qsizetype bytes);

} // namespace cvls
