#pragma once

#include "execution/ResultSet.h"

#include <QByteArray>

namespace cvls {

// A kept value as a CSV field (see common/Csv.h), read where it is kept.
void AppendCsvCell(QByteArray &out, const CellText &value);

// Bytes as upper-case hexadecimal digits, two a byte, appended to out.
void AppendHexDigits(QByteArray &out, const char *bytes, qsizetype count);

} // namespace cvls
