#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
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
        const Column &c = mColumns[size_t(col)];
        const uint64_t *nulls = chunkNulls(c, row);
        const qsizetype r = row & (kChunkRows - 1);
        return (nulls[r >> 6] >> (r & 63)) & 1u;
    }
    // The value's text; empty for Null. Valid while the result set lives.
    QStringView value(qsizetype row, qsizetype col) const noexcept
    {
        const Column &c = mColumns[size_t(col)];
        const size_t chunk = size_t(row >> kChunkShift);
        const qsizetype r = row & (kChunkRows - 1);
        const char16_t *chars;
        const uint32_t *ends;
        if (chunk < c.chunks.size()) {
            chars = c.chunks[chunk].chars.get();
            ends = c.chunks[chunk].ends.get();
        } else {
            chars = c.building.chars.data();
            ends = c.building.ends.data();
        }
        const uint32_t begin = r == 0 ? 0 : ends[r - 1];
        return QStringView(chars + begin, qsizetype(ends[r] - begin));
    }

    // Building, one row at a time: every column of a row gets exactly one
    // setValue or setNull, then finishRow.
    void setValue(qsizetype col, QStringView text);
    void setValue(qsizetype col, const char16_t *text, qsizetype length);
    // Appends to the value being built for col (long values arrive in pieces);
    // close it with endValue.
    void appendToValue(qsizetype col, const char16_t *text, qsizetype length);
    void endValue(qsizetype col);
    void setNull(qsizetype col);
    void finishRow();
    void reserveRows(qsizetype rows);
    // Ends building: seals the last rows and gives back spare capacity.
    void squeeze();

    // Bytes of UTF-16 text held, and bytes held in all.
    qsizetype payloadBytes() const noexcept;
    qsizetype memoryBytes() const noexcept;

private:
    // Rows are kept in chunks of a fixed row count, each chunk holding one
    // exactly sized text block per column with 32-bit end offsets: no
    // doubling of one big buffer, so the held size stays close to the text.
    static constexpr int kChunkShift = 10;
    static constexpr qsizetype kChunkRows = qsizetype(1) << kChunkShift;

    struct Chunk
    {
        std::unique_ptr<char16_t[]> chars;
        std::unique_ptr<uint32_t[]> ends;
        std::unique_ptr<uint64_t[]> nulls;
        qsizetype charCount = 0;
        qsizetype rowCount = 0;
    };
    struct Building
    {
        std::vector<char16_t> chars;
        std::vector<uint32_t> ends;
        std::vector<uint64_t> nulls = std::vector<uint64_t>(kChunkRows / 64, 0);
    };
    struct Column
    {
        std::vector<Chunk> chunks;
        Building building;
    };

    const uint64_t *chunkNulls(const Column &c, qsizetype row) const noexcept
    {
        const size_t chunk = size_t(row >> kChunkShift);
        return chunk < c.chunks.size() ? c.chunks[chunk].nulls.get() : c.building.nulls.data();
    }
    void sealChunks();
    void checkChunkSize(const Building &b, qsizetype adding) const;

    QList<FieldInfo> mFields;
    std::vector<Column> mColumns;
    qsizetype mRows = 0;
    qsizetype mPayloadChars = 0;
};

} // namespace cvls
