#pragma once

#include <QString>

class QIODevice;

namespace cvls {

class ResultSet;

// The whole result as CSV (RFC 4180) in UTF-8: a line of field names, then
// every row; fields holding a comma, quote, CR or LF are quoted with quotes
// doubled; lines end in CR LF; a Null is an empty field, as the grid shows
// it. Returns false when the device refuses a write.
bool WriteResultCsv(const ResultSet &results, QIODevice &out);

// Writes the CSV to path through a temporary file that replaces it only when
// complete, so a failure leaves an existing file as it was. Returns an empty
// text, or what went wrong.
QString ExportResultCsv(const ResultSet &results, const QString &path);

} // namespace cvls
