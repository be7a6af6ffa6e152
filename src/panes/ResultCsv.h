#pragma once

#include <QString>

class QIODevice;

namespace cvls {

class ResultSet;

// The whole result as CSV (common/Csv.h, the same as cvls-run's): a line of
// field names, then every row; a Null is an empty field, as the grid shows
// it. Returns false when the device refuses a write.
bool WriteResultCsv(const ResultSet &results, QIODevice &out);

// Writes the CSV to path through a temporary file that replaces it only when
// complete, so a failure leaves an existing file as it was. Returns an empty
// text, or what went wrong.
QString ExportResultCsv(const ResultSet &results, const QString &path);

} // namespace cvls
