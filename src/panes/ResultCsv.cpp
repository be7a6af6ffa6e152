/*
 * Turns a result set into CSV text, gathered in memory and handed to a device in large pieces. The
 * export to a path runs the same writer on a QSaveFile and commits only when every piece was
 * accepted.
 */
#include "panes/ResultCsv.h"

#include "common/Csv.h"
#include "execution/CellCsv.h"
#include "execution/ResultSet.h"

#include <QIODevice>
#include <QSaveFile>

namespace cvls {

bool WriteResultCsv(const ResultSet &results, QIODevice &out)
{
    constexpr qsizetype kFlushAt = 1 << 20;
    QByteArray buffer;
    // The size is checked only after a whole row, so the buffer passes 1 MiB before it is flushed;
    // the extra 64 KiB usually takes that last row without a reallocation.
    buffer.reserve(kFlushAt + (64 << 10));
    auto flush = [&] {
        const bool ok = out.write(buffer) == buffer.size();
        buffer.clear();
        return ok;
    };
    const qsizetype columns = results.fieldCount();
    for (qsizetype c = 0; c < columns; ++c) {
        if (c)
            buffer.append(',');
        AppendCsvField(buffer, results.field(c).Name);
    }
    buffer.append(kCsvLineEnd);
    const qsizetype rows = results.rowCount();
    for (qsizetype r = 0; r < rows; ++r) {
        for (qsizetype c = 0; c < columns; ++c) {
            if (c)
                buffer.append(',');
            if (!results.isNull(r, c))
                AppendCsvCell(buffer, results.value(r, c));
        }
        buffer.append(kCsvLineEnd);
        if (buffer.size() >= kFlushAt && !flush())
            return false;
    }
    return flush();
}

QString ExportResultCsv(const ResultSet &results, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!WriteResultCsv(results, file)) {
        const QString error = file.errorString();
        // The error text is read first, then the temporary file is dropped, leaving the target
        // untouched.
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace cvls
