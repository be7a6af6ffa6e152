/*
 * Writes a kept cell value as a CSV field, picking the cheapest route for the form it is stored
 * in.
 */
#include "execution/CellCsv.h"

#include "common/Csv.h"
#include "common/Utf8.h"

namespace cvls {

void AppendHexDigits(QByteArray &out, const char *bytes, qsizetype count)
{
    const qsizetype start = out.size();
    // Grown once, then filled in place: three bytes add six characters.
    out.resize(start + 2 * count);
    char *o = out.data() + start;
    for (qsizetype i = 0; i < count; ++i) {
        // Plain char may be signed; without the cast a byte such as 0xF0 would shift to a negative
        // digit index.
        const auto b = static_cast<unsigned char>(bytes[i]);
        o[2 * i] = CellText::hexDigit(b >> 4);
        o[2 * i + 1] = CellText::hexDigit(b & 15);
    }
}

void AppendCsvCell(QByteArray &out, const CellText &value)
{
    switch (value.kind()) {
    case CellText::Kind::Utf16:
        AppendCsvField(out, QStringView(value.utf16(), value.count()));
        return;
    case CellText::Kind::Latin1:
        // ASCII reads the same as UTF-8.
        if (IsAscii(value.data(), value.count()))
            AppendCsvFieldUtf8(out, value.data(), value.count());
        else
            AppendCsvField(out, value.toString());
        return;
    case CellText::Kind::Hex:
        // Hexadecimal digits never need quotes.
        AppendHexDigits(out, value.data(), value.count());
        return;
    }
}

} // namespace cvls
