#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <atomic>
#include <bit>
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
//
// One thread builds it. While it does, other threads may read the fields and
// the rows below sealedRows(): sealed rows lie in blocks that never move or
// change again, and sealedRows() publishes them (release/acquire).
class ResultSet
{
public:
    ResultSet() = default;
    explicit ResultSet(QList<FieldInfo> fields);
    ResultSet(const ResultSet &) = delete;
    ResultSet &operator=(const ResultSet &) = delete;

    // 1 (open) when the statement returned a row set, else 0 (closed).
    int State() const noexcept { return mFields.isEmpty() ? 0 : 1; }

    qsizetype fieldCount() const noexcept { return mFields.size(); }
    const FieldInfo &field(qsizetype i) const { return mFields.at(i); }
    const QList<FieldInfo> &fields() const noexcept { return mFields; }
    // On the building thread, or once built.
    qsizetype rowCount() const noexcept { return mRows; }
    // Rows that any thread may read while the set is still being built; all
    // of them once it is built (squeeze).
    qsizetype sealedRows() const noexcept { return mSealedRows.load(std::memory_order_acquire); }

    bool isNull(qsizetype row, qsizetype col) const noexcept
    {
        const Column &c = mColumns[size_t(col)];
        const uint64_t *nulls = row < sealedRows() ? chunkAt(c, size_t(row >> kChunkShift)).nulls.get()
                                                   : c.building.nulls.data();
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
        if (row < sealedRows()) {
            const Chunk &k = chunkAt(c, chunk);
            chars = k.chars.get();
            ends = k.ends.get();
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
    // The value given as UTF-8; malformed sequences become U+FFFD.
    void setValueUtf8(qsizetype col, const char *text, qsizetype bytes);
    // Appends to the value being built for col (long values arrive in pieces);
    // close it with endValue.
    void appendToValue(qsizetype col, const char16_t *text, qsizetype length);
    void endValue(qsizetype col);
    void setNull(qsizetype col);
    void finishRow();
    void reserveRows(qsizetype rows);
    // Ends building: seals the last rows and gives back spare capacity.
    void squeeze();

    // True when the rows went to a RowReceiver while they were fetched and
    // are not kept here (the result set then only describes the columns);
    // streamedRows() is how many there were.
    bool isStreamed() const noexcept { return mStreamed; }
    qsizetype streamedRows() const noexcept { return mStreamedRows; }
    void markStreamed(qsizetype rows) noexcept
    {
        mStreamed = true;
        mStreamedRows = rows;
    }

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
    // Sealed chunks lie in segments of 1, 2, 4, ... chunks, allocated as
    // needed and never moved, so a reader's chunk stays where it is while
    // the builder adds more.
    static constexpr int kSegments = 48;
    struct Column
    {
        std::unique_ptr<Chunk[]> segments[kSegments];
        size_t chunkCount = 0;
        Building building;
    };
    static int segmentOf(size_t chunk) noexcept { return int(std::bit_width(chunk + 1)) - 1; }
    static const Chunk &chunkAt(const Column &c, size_t chunk) noexcept
    {
        const int s = segmentOf(chunk);
        // chunk + 1 never wraps, so s >= 0; said for the compiler's bounds check.
        if (s < 0)
            __builtin_unreachable();
        return c.segments[s][chunk + 1 - (size_t(1) << s)];
    }
    static Chunk &newChunk(Column &c);
    void sealChunks();
    void checkChunkSize(const Building &b, qsizetype adding) const;

    QList<FieldInfo> mFields;
    std::vector<Column> mColumns;
    qsizetype mRows = 0;
    std::atomic<qsizetype> mSealedRows{0};
    qsizetype mPayloadChars = 0;
    bool mStreamed = false;
    qsizetype mStreamedRows = 0;
};

} // namespace cvls
