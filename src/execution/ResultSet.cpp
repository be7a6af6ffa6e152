#include "execution/ResultSet.h"

#include "common/Utf8.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace cvls {

namespace {
// A building buffer larger than this is released after use instead of kept.
constexpr size_t kKeepScratchChars = size_t(1) << 20;
} // namespace

ResultSet::ResultSet(QList<FieldInfo> fields)
    : mFields(std::move(fields)), mColumns(size_t(mFields.size()))
{
}

void ResultSet::checkChunkSize(const Building &b, qsizetype adding) const
{
    if (qsizetype(b.chars.size()) + adding > qsizetype(std::numeric_limits<uint32_t>::max()))
        throw std::length_error("a result column holds more text than can be kept");
}

void ResultSet::setValue(qsizetype col, QStringView text)
{
    setValue(col, reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

void ResultSet::setValue(qsizetype col, const char16_t *text, qsizetype length)
{
    Building &b = mColumns[size_t(col)].building;
    checkChunkSize(b, length);
    b.chars.insert(b.chars.end(), text, text + length);
    b.ends.push_back(uint32_t(b.chars.size()));
    mPayloadChars += length;
}

void ResultSet::setValueUtf8(qsizetype col, const char *text, qsizetype bytes)
{
    Building &b = mColumns[size_t(col)].building;
    checkChunkSize(b, bytes);
    const size_t start = b.chars.size();
    if (IsAscii(text, bytes)) {
        b.chars.insert(b.chars.end(), reinterpret_cast<const unsigned char *>(text),
                       reinterpret_cast<const unsigned char *>(text) + bytes);
    } else {
        // UTF-8 never takes fewer bytes than UTF-16 units.
        b.chars.resize(start + size_t(bytes));
        b.chars.resize(start + size_t(DecodeUtf8(text, bytes, b.chars.data() + start)));
    }
    b.ends.push_back(uint32_t(b.chars.size()));
    mPayloadChars += qsizetype(b.chars.size() - start);
}

void ResultSet::appendToValue(qsizetype col, const char16_t *text, qsizetype length)
{
    Building &b = mColumns[size_t(col)].building;
    checkChunkSize(b, length);
    b.chars.insert(b.chars.end(), text, text + length);
    mPayloadChars += length;
}

void ResultSet::endValue(qsizetype col)
{
    Building &b = mColumns[size_t(col)].building;
    b.ends.push_back(uint32_t(b.chars.size()));
}

void ResultSet::setNull(qsizetype col)
{
    Building &b = mColumns[size_t(col)].building;
    const qsizetype r = qsizetype(b.ends.size());
    b.ends.push_back(uint32_t(b.chars.size()));
    b.nulls[size_t(r >> 6)] |= uint64_t(1) << (r & 63);
}

void ResultSet::finishRow()
{
    ++mRows;
    if ((mRows & (kChunkRows - 1)) == 0)
        sealChunks();
}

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

void ResultSet::sealChunks()
{
    for (Column &c : mColumns) {
        Building &b = c.building;
        if (b.ends.empty())
            continue;
        Chunk &k = newChunk(c);
        k.rowCount = qsizetype(b.ends.size());
        k.charCount = qsizetype(b.chars.size());
        k.chars.reset(new char16_t[size_t(std::max<qsizetype>(k.charCount, 1))]);
        if (k.charCount)
            std::memcpy(k.chars.get(), b.chars.data(), size_t(k.charCount) * sizeof(char16_t));
        k.ends.reset(new uint32_t[size_t(k.rowCount)]);
        std::memcpy(k.ends.get(), b.ends.data(), size_t(k.rowCount) * sizeof(uint32_t));
        const size_t words = size_t(k.rowCount + 63) / 64;
        k.nulls.reset(new uint64_t[words]);
        std::memcpy(k.nulls.get(), b.nulls.data(), words * sizeof(uint64_t));

        b.chars.clear();
        if (b.chars.capacity() > kKeepScratchChars)
            std::vector<char16_t>().swap(b.chars);
        b.ends.clear();
        std::fill(b.nulls.begin(), b.nulls.end(), 0);
    }
    // Readers on other threads may now read these rows.
    mSealedRows.store(mRows, std::memory_order_release);
}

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
    if (mRows & (kChunkRows - 1))
        sealChunks();
    for (Column &c : mColumns) {
        std::vector<char16_t>().swap(c.building.chars);
        std::vector<uint32_t>().swap(c.building.ends);
    }
}

qsizetype ResultSet::payloadBytes() const noexcept
{
    return mPayloadChars * qsizetype(sizeof(char16_t));
}

qsizetype ResultSet::memoryBytes() const noexcept
{
    qsizetype n = 0;
    for (const Column &c : mColumns) {
        for (int s = 0; s < kSegments; ++s)
            if (c.segments[s])
                n += qsizetype((size_t(1) << s) * sizeof(Chunk));
        for (size_t i = 0; i < c.chunkCount; ++i) {
            const Chunk &k = chunkAt(c, i);
            n += qsizetype(std::max<qsizetype>(k.charCount, 1) * sizeof(char16_t)
                           + k.rowCount * sizeof(uint32_t) + (k.rowCount + 63) / 64 * sizeof(uint64_t));
        }
        n += qsizetype(c.building.chars.capacity() * sizeof(char16_t)
                       + c.building.ends.capacity() * sizeof(uint32_t)
                       + c.building.nulls.capacity() * sizeof(uint64_t));
    }
    return n;
}

} // namespace cvls
