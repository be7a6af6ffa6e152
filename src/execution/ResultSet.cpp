/*
 * Builds a column-wise store of fetched rows and reads its values back as text. Values gather in
 * each column's building block, where an end offset closes each one; finishRow counts the row and,
 * at every 1024th, has sealChunks move the blocks into chunks that stay in place. The row count is
 * published last, so a reader that sees it also sees the finished chunks. A block starts as
 * Latin-1 and follows what arrives: Hex for bytes alone, UTF-16 once a character needs it. squeeze
 * ends the building, as it may seal a partly filled chunk.
 */
#include "execution/ResultSet.h"

#include "common/Utf8.h"
#include "execution/RowFetcher.h"

#include <algorithm>
#include <string>

#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace cvls {

namespace {
// A building block larger than this is released after use instead of kept.
constexpr size_t kKeepScratchBytes = size_t(1) << 20;

// ORs all units together, so one unit of 0x100 or more leaves a high bit set. Empty text counts as
// Latin-1 and never widens a block.
bool isLatin1(const char16_t *text, qsizetype length) noexcept
{
    char16_t seen = 0;
    for (qsizetype i = 0; i < length; ++i)
        seen |= text[i];
    return seen < 0x100;
}
} // namespace

// CellText ------------------------------------------------------------------

void CellText::copyChars(qsizetype from, qsizetype n, char16_t *out) const noexcept
{
    switch (mKind) {
    case Kind::Latin1:
        for (qsizetype i = 0; i < n; ++i)
            out[i] = char16_t(static_cast<unsigned char>(mData[from + i]));
        return;
    case Kind::Utf16:
        std::memcpy(out, utf16() + from, size_t(n) * sizeof(char16_t));
        return;
    case Kind::Hex:
        // Positions count digits, not bytes, so a copy may start in the middle of a byte: for the
        // bytes 4F A0, from 1 and n 2 give "FA".
        for (qsizetype i = 0; i < n; ++i)
            out[i] = at(from + i);
        return;
    }
}

QString CellText::left(qsizetype chars) const
{
    // A negative count gives an empty string and one too large gives the whole text.
    const qsizetype n = std::clamp<qsizetype>(chars, 0, size());
    if (mKind == Kind::Latin1)
        return QString::fromLatin1(mData, n);
    QString s(n, Qt::Uninitialized);
    copyChars(0, n, reinterpret_cast<char16_t *>(s.data()));
    return s;
}

QStringView CellText::view(Buffer &buffer) const
{
    // UTF-16 text is returned without touching buffer. In the other kinds the view points into
    // buffer, so it ends when buffer is changed or destroyed.
    if (mKind == Kind::Utf16)
        return QStringView(utf16(), mCount);
    buffer.resize(size());
    copyChars(0, size(), buffer.data());
    return QStringView(buffer.constData(), buffer.size());
}

bool CellText::startsWith(QStringView prefix) const noexcept
{
    if (prefix.size() > size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (at(i) != prefix[i].unicode())
            return false;
    return true;
}

int CellText::compare(const CellText &other, Qt::CaseSensitivity cs) const
{
    // Two UTF-16 values compare in place; any other pairing makes temporary strings of both first.
    if (mKind == Kind::Utf16 && other.mKind == Kind::Utf16)
        return QStringView(utf16(), mCount).compare(QStringView(other.utf16(), other.mCount), cs);
    return toString().compare(other.toString(), cs);
}

bool operator==(const CellText &a, QStringView b) noexcept
{
    if (a.size() != b.size())
        return false;
    if (a.mKind == CellText::Kind::Utf16)
        return QStringView(a.utf16(), a.mCount) == b;
    // Latin-1 and Hex values are compared a character at a time, which needs no converted copy.
    for (qsizetype i = 0; i < b.size(); ++i)
        if (a.at(i) != b[i].unicode())
            return false;
    return true;
}

void PrintTo(const CellText &v, std::ostream *os)
{
    *os << '"' << v.toString().toStdString() << '"';
}

// ResultSet -----------------------------------------------------------------

ResultSet::ResultSet(QList<FieldInfo> fields)
    : mFields(std::move(fields)), mColumns(size_t(mFields.size()))
{
}

void ResultSet::setFieldType(qsizetype col, int sqlType, int64_t definedSize)
{
    FieldInfo &f = mFields[col];
    f.SqlType = sqlType;
    f.DefinedSize = definedSize;
    // The type is now settled, so the column no longer counts as waiting for its first value.
    f.TypeFromFirstRow = false;
}

void ResultSet::checkChunkSize(const Building &b, qsizetype adding) const
{
    // End offsets are 32-bit and count units, so one column's block within a chunk may reach
    // 4294967295 units and no more. The test runs before the block grows.
    if (qsizetype(b.units()) + adding > qsizetype(std::numeric_limits<uint32_t>::max()))
        throw std::length_error("a result column holds more text than can be kept");
}

// Latin-1 to UTF-16 in place; the ends stay, as one unit is one character
// in both.
void ResultSet::widen(Building &b)
{
    // Despite the in-place result, a second block of twice the size exists until the swap. Three
    // Latin-1 characters go from 3 bytes to 6 and are still 3 units.
    std::vector<char> wide(b.data.size() * 2);
    auto *out = reinterpret_cast<char16_t *>(wide.data());
    for (size_t i = 0; i < b.data.size(); ++i)
        out[i] = char16_t(static_cast<unsigned char>(b.data[i]));
    b.data.swap(wide);
    b.kind = CellText::Kind::Utf16;
}

// The binary values so far become their hexadecimal text.
void ResultSet::bytesToText(Building &b)
{
    std::string hex;
    AppendHex(hex, b.data.data(), b.data.size());
    b.data.assign(hex.begin(), hex.end());
    // Each byte became two characters, so every end doubles: values of 2 and 3 bytes with ends 2
    // and 5 now end at 4 and 10.
    for (uint32_t &end : b.ends)
        end *= 2;
    b.kind = CellText::Kind::Latin1;
}

// Adds text to the open value without closing it. The block leaves Hex first, as text cannot be
// mixed with raw bytes, and is widened next if this text needs it. One character beyond Latin-1
// thus converts the values already in the block, but not those in sealed chunks.
void ResultSet::appendText(Building &b, const char16_t *text, qsizetype length)
{
    if (b.kind == CellText::Kind::Hex) {
        if (b.data.empty())
            b.kind = CellText::Kind::Latin1; // every value so far is empty
        else
            bytesToText(b);
    }
    checkChunkSize(b, length);
    if (b.kind == CellText::Kind::Latin1 && !isLatin1(text, length))
        widen(b);
    // Taken after the conversions above, which change how many bytes the block holds.
    const size_t start = b.data.size();
    if (b.kind == CellText::Kind::Utf16) {
        b.data.resize(start + size_t(length) * 2);
        // Empty text may come with a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (length)
            std::memcpy(b.data.data() + start, text, size_t(length) * 2);
    } else {
        b.data.resize(start + size_t(length));
        for (qsizetype i = 0; i < length; ++i)
            b.data[start + size_t(i)] = char(text[i]);
    }
}

// Adds text known to be one byte a character. It never widens a block, but follows one that is
// already UTF-16 by writing two bytes for each character.
void ResultSet::appendLatin1(Building &b, const char *text, qsizetype length)
{
    if (b.kind == CellText::Kind::Hex) {
        if (b.data.empty())
            b.kind = CellText::Kind::Latin1;
        else
            bytesToText(b);
    }
    checkChunkSize(b, length);
    if (b.kind == CellText::Kind::Utf16) {
        const size_t start = b.data.size();
        b.data.resize(start + size_t(length) * 2);
        auto *out = reinterpret_cast<char16_t *>(b.data.data() + start);
        for (qsizetype i = 0; i < length; ++i)
            out[i] = char16_t(static_cast<unsigned char>(text[i]));
    } else {
        b.data.insert(b.data.end(), text, text + length);
    }
}

void ResultSet::setValue(qsizetype col, QStringView text)
{
    setValue(col, reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

// The end is recorded after the append, because the append may change the block's kind and with it
// what a unit is.
void ResultSet::setValue(qsizetype col, const char16_t *text, qsizetype length)
{
    Building &b = mColumns[size_t(col)].building;
    appendText(b, text, length);
    b.ends.push_back(uint32_t(b.units()));
}

void ResultSet::appendUtf8(Building &b, const char *text, qsizetype bytes)
{
    // ASCII bytes are the same in Latin-1, so this common case skips the decoding.
    if (IsAscii(text, bytes)) {
        appendLatin1(b, text, bytes);
    } else {
        // UTF-8 never takes fewer bytes than UTF-16 units.
        QVarLengthArray<char16_t, 512> decoded(bytes);
        // Cuts the buffer to the units written: two bytes for an e with an acute accent give one
        // unit, four bytes for an emoji give two.
        decoded.resize(DecodeUtf8(text, bytes, decoded.data()));
        appendText(b, decoded.data(), decoded.size());
    }
}

// Keeps raw bytes while the block holds nothing else. Once it holds text, the bytes are appended
// as hexadecimal digits, so the value reads the same either way.
void ResultSet::appendBytes(Building &b, const char *bytes, qsizetype count)
{
    if (b.kind == CellText::Kind::Latin1 && b.data.empty())
        b.kind = CellText::Kind::Hex; // every value so far is empty
    if (b.kind == CellText::Kind::Hex) {
        checkChunkSize(b, count);
        b.data.insert(b.data.end(), bytes, bytes + count);
    } else {
        std::string hex;
        AppendHex(hex, bytes, size_t(count));
        appendLatin1(b, hex.data(), qsizetype(hex.size()));
    }
}

void ResultSet::setValueUtf8(qsizetype col, const char *text, qsizetype bytes)
{
    Building &b = mColumns[size_t(col)].building;
    appendUtf8(b, text, bytes);
    b.ends.push_back(uint32_t(b.units()));
}

void ResultSet::setBytes(qsizetype col, const char *bytes, qsizetype count)
{
    Building &b = mColumns[size_t(col)].building;
    appendBytes(b, bytes, count);
    b.ends.push_back(uint32_t(b.units()));
}

void ResultSet::beginValue(qsizetype col, qsizetype sizeHint)
{
    Building &b = mColumns[size_t(col)].building;
    // A hint of zero or less reserves nothing. The value itself needs no opening step: it begins
    // at the end of the one before.
    if (sizeHint <= 0)
        return;
    // Room for the whole value at once: grown piece by piece, the block
    // would be copied on the way and end up to twice the value's size.
    const size_t unit = b.kind == CellText::Kind::Utf16 ? 2 : 1;
    const size_t wanted = b.data.size() + size_t(sizeHint) * unit;
    if (wanted > b.data.capacity())
        b.data.reserve(wanted);
}

void ResultSet::appendToValue(qsizetype col, const char16_t *text, qsizetype length)
{
    appendText(mColumns[size_t(col)].building, text, length);
}

void ResultSet::appendUtf8ToValue(qsizetype col, const char *text, qsizetype bytes)
{
    appendUtf8(mColumns[size_t(col)].building, text, bytes);
}

void ResultSet::appendBytesToValue(qsizetype col, const char *bytes, qsizetype count)
{
    appendBytes(mColumns[size_t(col)].building, bytes, count);
}

// Closes the value the pieces were appended to. They become one value because the appends record
// no end of their own.
void ResultSet::endValue(qsizetype col)
{
    Building &b = mColumns[size_t(col)].building;
    b.ends.push_back(uint32_t(b.units()));
}

// A null still gets an end, equal to the one before, so it reads as empty and later rows keep
// their places. Its flag is found by the row within the chunk: row 70 is bit 6 of word 1.
void ResultSet::setNull(qsizetype col)
{
    Building &b = mColumns[size_t(col)].building;
    const qsizetype r = qsizetype(b.ends.size());
    b.ends.push_back(uint32_t(b.units()));
    b.nulls[size_t(r >> 6)] |= uint64_t(1) << (r & 63);
}

void ResultSet::finishRow()
{
    ++mRows;
    // kChunkRows is a power of two, so the mask is zero just at 1024, 2048 and so on.
    if ((mRows & (kChunkRows - 1)) == 0)
        sealChunks();
}

// Hands out the column's next chunk and allocates its segment if reserveRows has not. Segment s
// holds 2^s chunks, beginning with chunk 2^s - 1: chunk 4 gives 5, whose bit width of 3 means
// segment 2, at index 5 - 4 = 1.
ResultSet::Chunk &ResultSet::newChunk(Column &c)
{
    const size_t chunk = c.chunkCount;
    const int s = segmentOf(chunk);
    if (s >= kSegments)
        throw std::length_error("a result holds more rows than can be kept");
    if (!c.segments[s])
        c.segments[s].reset(new Chunk[size_t(1) << s]);
    ++c.chunkCount;
    return c.segments[s][chunk + 1 - (size_t(1) << s)];
}

// Moves every column's building block into a new chunk and empties it for the next rows. Readers
// find a chunk by row >> kChunkShift, so only the last chunk may hold fewer than 1024 rows.
void ResultSet::sealChunks()
{
    for (Column &c : mColumns) {
        Building &b = c.building;
        if (b.ends.empty())
            continue;
        Chunk &k = newChunk(c);
        k.rowCount = qsizetype(b.ends.size());
        k.kind = b.kind;
        // A big block that is nearly full is taken over rather than copied:
        // a copy would hold a big value twice for a moment.
        if (b.data.size() > kKeepScratchBytes && b.data.capacity() - b.data.size() <= b.data.size() / 8) {
            k.data = std::move(b.data);
            b.data = std::vector<char>();
        } else {
            // The copy is sized to the data and leaves the spare capacity behind. The building
            // block keeps its memory for the next chunk unless that exceeds 1 MiB.
            k.data = std::vector<char>(b.data.begin(), b.data.end());
            b.data.clear();
            if (b.data.capacity() > kKeepScratchBytes)
                std::vector<char>().swap(b.data);
        }
        k.ends.reset(new uint32_t[size_t(k.rowCount)]);
        std::memcpy(k.ends.get(), b.ends.data(), size_t(k.rowCount) * sizeof(uint32_t));
        // Rounds up to whole words of 64 flags: 65 rows need 2.
        const size_t words = size_t(k.rowCount + 63) / 64;
        k.nulls.reset(new uint64_t[words]);
        std::memcpy(k.nulls.get(), b.nulls.data(), words * sizeof(uint64_t));

        b.ends.clear();
        b.kind = CellText::Kind::Latin1;
        // setNull only sets bits, so flags left here would make rows of the next chunk null.
        std::fill(b.nulls.begin(), b.nulls.end(), 0);
    }
    // Readers on other threads may now read these rows.
    mSealedRows.store(mRows, std::memory_order_release);
}

// Allocates the chunk tables for the expected rows, not the memory of their values. 1025 rows need
// 2 chunks, which takes segments 0 and 1. More rows than expected are fine, as newChunk adds
// segments when needed.
void ResultSet::reserveRows(qsizetype rows)
{
    const size_t chunks = size_t((rows + kChunkRows - 1) >> kChunkShift);
    if (chunks == 0)
        return;
    for (Column &c : mColumns) {
        for (int s = 0; s <= segmentOf(chunks - 1) && s < kSegments; ++s)
            if (!c.segments[s])
                c.segments[s].reset(new Chunk[size_t(1) << s]);
    }
}

void ResultSet::squeeze()
{
    // A row count that is a multiple of 1024 was already sealed by finishRow. Otherwise the rest
    // becomes a short last chunk, after which no row may be added.
    if (mRows & (kChunkRows - 1))
        sealChunks();
    for (Column &c : mColumns) {
        std::vector<char>().swap(c.building.data);
        std::vector<uint32_t>().swap(c.building.ends);
    }
}

// Counts value bytes as stored: two for a UTF-16 unit, one for a Latin-1 character or a binary
// byte. End offsets, null flags and spare capacity are left out.
qsizetype ResultSet::payloadBytes() const noexcept
{
    qsizetype n = 0;
    for (const Column &c : mColumns) {
        for (size_t i = 0; i < c.chunkCount; ++i)
            n += qsizetype(chunkAt(c, i).data.size());
        n += qsizetype(c.building.data.size());
    }
    return n;
}

qsizetype ResultSet::memoryBytes() const noexcept
{
    qsizetype n = 0;
    for (const Column &c : mColumns) {
        // A segment counts in full once allocated, including chunks not yet used.
        for (int s = 0; s < kSegments; ++s)
            if (c.segments[s])
                n += qsizetype((size_t(1) << s) * sizeof(Chunk));
        for (size_t i = 0; i < c.chunkCount; ++i) {
            const Chunk &k = chunkAt(c, i);
            // Capacity rather than size, since a block taken over by sealChunks may bring up to an
            // eighth of its size as spare room.
            n += qsizetype(k.data.capacity() + k.rowCount * sizeof(uint32_t)
                           + (k.rowCount + 63) / 64 * sizeof(uint64_t));
        }
        n += qsizetype(c.building.data.capacity() + c.building.ends.capacity() * sizeof(uint32_t)
                       + c.building.nulls.capacity() * sizeof(uint64_t));
    }
    return n;
}

} // namespace cvls
