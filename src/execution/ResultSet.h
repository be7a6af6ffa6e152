#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <iosfwd>
#include <vector>

namespace cvls {

struct FieldInfo
{
    QString Name;
    // Declared size as the driver describes the column (characters for text).
    int64_t DefinedSize = 0;
    // The ODBC SQL type code of the column.
    int SqlType = 0;
    // The driver gave no type (SqlType says text): the result set builder
    // takes it from the column's first value, an integer or a decimal
    // number, else text, as the driver does when it holds the whole result.
    bool TypeFromFirstRow = false;
};

// A kept value as the outputs read it: text held one byte a character when
// every character is Latin-1, else as UTF-16, or the bytes of a binary value,
// which reads as two upper-case hexadecimal digits a byte. Valid while its
// result set lives.
class CellText
{
public:
    enum class Kind : uint8_t { Latin1, Utf16, Hex };
    using Buffer = QVarLengthArray<char16_t, 256>;
    // Characters converted at a time by forEachPiece.
    static constexpr qsizetype kPieceChars = 8192;

    constexpr CellText() noexcept = default;
    constexpr CellText(Kind kind, const char *data, qsizetype count) noexcept
        : mData(data), mCount(count), mKind(kind)
    {
    }

    Kind kind() const noexcept { return mKind; }
    // The held units: bytes for Latin1 and Hex, UTF-16 units for Utf16.
    const char *data() const noexcept { return mData; }
    qsizetype count() const noexcept { return mCount; }
    const char16_t *utf16() const noexcept { return reinterpret_cast<const char16_t *>(mData); }

    // Characters as shown.
    qsizetype size() const noexcept { return mKind == Kind::Hex ? 2 * mCount : mCount; }
    bool isEmpty() const noexcept { return mCount == 0; }
    char16_t at(qsizetype i) const noexcept
    {
        switch (mKind) {
        case Kind::Latin1:
            return char16_t(static_cast<unsigned char>(mData[i]));
        case Kind::Utf16:
            return utf16()[i];
        case Kind::Hex:
            break;
        }
        const auto b = static_cast<unsigned char>(mData[i / 2]);
        return char16_t(hexDigit(i % 2 ? b & 15 : b >> 4));
    }

    QString toString() const { return left(size()); }
    // The first chars characters.
    QString left(qsizetype chars) const;
    // The text as UTF-16: in place when it is held so, else put into buffer.
    QStringView view(Buffer &buffer) const;
    // Calls f with the text as consecutive UTF-16 pieces: one for text held as
    // UTF-16, else pieces of at most kPieceChars (never a split pair).
    template <typename F>
    void forEachPiece(F &&f) const
    {
        if (mKind == Kind::Utf16) {
            f(QStringView(utf16(), mCount));
            return;
        }
        char16_t piece[kPieceChars];
        const qsizetype total = size();
        for (qsizetype at = 0; at < total; at += kPieceChars) {
            const qsizetype n = std::min(kPieceChars, total - at);
            copyChars(at, n, piece);
            f(QStringView(piece, n));
        }
    }
    // Copies n characters from character from on into out.
    void copyChars(qsizetype from, qsizetype n, char16_t *out) const noexcept;

    bool startsWith(QStringView prefix) const noexcept;
    int compare(const CellText &other, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    friend bool operator==(const CellText &a, QStringView b) noexcept;
    friend void PrintTo(const CellText &v, std::ostream *os);

    static constexpr char hexDigit(unsigned v) noexcept { return "0123456789ABCDEF"[v]; }

private:
    const char *mData = "";
    qsizetype mCount = 0;
    Kind mKind = Kind::Latin1;
};

// A client-side result set: every row is fetched when the statement runs and
// kept column by column, text one byte a character while it is Latin-1 and
// binary values as their bytes, plus null flags, so many result sets can live
// on one connection and the grid can read any row at any time.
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
    // The value; empty for Null.
    CellText value(qsizetype row, qsizetype col) const noexcept
    {
        const Column &c = mColumns[size_t(col)];
        const size_t chunk = size_t(row >> kChunkShift);
        const qsizetype r = row & (kChunkRows - 1);
        const char *data;
        const uint32_t *ends;
        CellText::Kind kind;
        if (row < sealedRows()) {
            const Chunk &k = chunkAt(c, chunk);
            data = k.data.data();
            ends = k.ends.get();
            kind = k.kind;
        } else {
            data = c.building.data.data();
            ends = c.building.ends.data();
            kind = c.building.kind;
        }
        const uint32_t begin = r == 0 ? 0 : ends[r - 1];
        const size_t unit = kind == CellText::Kind::Utf16 ? 2 : 1;
        return CellText(kind, data + size_t(begin) * unit, qsizetype(ends[r] - begin));
    }

    // Building, one row at a time: every column of a row gets exactly one
    // setValue, setBytes or setNull, then finishRow.
    void setValue(qsizetype col, QStringView text);
    void setValue(qsizetype col, const char16_t *text, qsizetype length);
    // The value given as UTF-8; malformed sequences become U+FFFD.
    void setValueUtf8(qsizetype col, const char *text, qsizetype bytes);
    // A binary value: kept as its bytes, read as hexadecimal.
    void setBytes(qsizetype col, const char *bytes, qsizetype count);
    // A long value in pieces: beginValue (sizeHint: the characters or bytes
    // expected, -1 when not known), appends to the value being built for col,
    // then endValue. UTF-8 pieces hold whole characters.
    void beginValue(qsizetype col, qsizetype sizeHint);
    void appendToValue(qsizetype col, const char16_t *text, qsizetype length);
    void appendUtf8ToValue(qsizetype col, const char *text, qsizetype bytes);
    void appendBytesToValue(qsizetype col, const char *bytes, qsizetype count);
    void endValue(qsizetype col);
    void setNull(qsizetype col);
    void finishRow();
    void reserveRows(qsizetype rows);
    // Settles the type of a column marked TypeFromFirstRow; only while no
    // other thread has the set.
    void setFieldType(qsizetype col, int sqlType, int64_t definedSize);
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

    // Bytes of values held, and bytes held in all.
    qsizetype payloadBytes() const noexcept;
    qsizetype memoryBytes() const noexcept;

private:
    // Rows are kept in chunks of a fixed row count, each chunk holding one
    // exactly sized block per column with 32-bit end offsets (in the block's
    // units): no doubling of one big buffer, so the held size stays close to
    // the values. A block holds Latin-1 text until a character beyond it
    // comes, then UTF-16; or the bytes of binary values while nothing else
    // comes.
    static constexpr int kChunkShift = 10;
    static constexpr qsizetype kChunkRows = qsizetype(1) << kChunkShift;

    struct Chunk
    {
        std::vector<char> data;
        std::unique_ptr<uint32_t[]> ends;
        std::unique_ptr<uint64_t[]> nulls;
        qsizetype rowCount = 0;
        CellText::Kind kind = CellText::Kind::Latin1;
    };
    struct Building
    {
        std::vector<char> data;
        std::vector<uint32_t> ends;
        std::vector<uint64_t> nulls = std::vector<uint64_t>(kChunkRows / 64, 0);
        CellText::Kind kind = CellText::Kind::Latin1;
        size_t units() const noexcept { return kind == CellText::Kind::Utf16 ? data.size() / 2 : data.size(); }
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
    static void widen(Building &b);
    static void bytesToText(Building &b);
    void appendText(Building &b, const char16_t *text, qsizetype length);
    void appendLatin1(Building &b, const char *text, qsizetype length);
    void appendUtf8(Building &b, const char *text, qsizetype bytes);
    void appendBytes(Building &b, const char *bytes, qsizetype count);

    QList<FieldInfo> mFields;
    std::vector<Column> mColumns;
    qsizetype mRows = 0;
    std::atomic<qsizetype> mSealedRows{0};
    bool mStreamed = false;
    qsizetype mStreamedRows = 0;
};

} // namespace cvls
