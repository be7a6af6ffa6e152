#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace cvls {

struct FieldInfo
{
    QString Name;
    // Declared size as the driver describes the column (characters for text).
    int64_t DefinedSize = 0;
    // The ODBC SQL type code of the column.
    int SqlType = 0;
};

// A client-side result set: every row is fetched when the statement runs and
// kept column by column as UTF-16 text plus null flags, so many result sets
// can live on one connection and the grid can read any row at any time.
class ResultSet
{
public:
    ResultSet() = default;
    explicit ResultSet(QList<FieldInfo> fields);

    // 1 (open) when the statement returned a row set, else 0 (closed).
    int State() const noexcept { return mFields.isEmpty() ? 0 : 1; }

    qsizetype fieldCount() const noexcept { return mFields.size(); }
    const FieldInfo &field(qsizetype i) const { return mFields.at(i); }
    const QList<FieldInfo> &fields() const noexcept { return mFields; }
    qsizetype rowCount() const noexcept { return mRows; }

    bool isNull(qsizetype row, qsizetype col) const noexcept
    {
        const auto &c = mColumns[size_t(col)];
        return (c.nulls[size_t(row) >> 6] >> (row & 63)) & 1u;
    }
    // The value's text; empty for Null.
    QStringView value(qsizetype row, qsizetype col) const noexcept
    {
        const auto &c = mColumns[size_t(col)];
        const uint64_t begin = row == 0 ? 0 : c.ends[size_t(row) - 1];
        return QStringView(c.chars.data() + begin, qsizetype(c.ends[size_t(row)] - begin));
    }

    // Building, one row at a time: every column of a row gets exactly one
    // setValue or setNull, then finishRow.
    void setValue(qsizetype col, QStringView text);
    void setValue(qsizetype col, const char16_t *text, qsizetype length);
    void setNull(qsizetype col);
    void finishRow() { ++mRows; }
    void reserveRows(qsizetype rows);
    // Gives back spare capacity once the last row is in.
    void squeeze();

    // Bytes of UTF-16 text held, and bytes held in all.
    qsizetype payloadBytes() const noexcept;
    qsizetype memoryBytes() const noexcept;

private:
    struct Column
    {
        std::vector<char16_t> chars;
        std::vector<uint64_t> ends;
        std::vector<uint64_t> nulls;
    };

    QList<FieldInfo> mFields;
    std::vector<Column> mColumns;
    qsizetype mRows = 0;
};

} // namespace cvls
