#include "execution/ResultSet.h"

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

void ResultSet::sealChunks()
{
    for (Column &c : mColumns) {
        Building &b = c.building;
        if (b.ends.empty())
            continue;
        Chunk k;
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
        c.chunks.push_back(std::move(k));

        b.chars.clear();
        if (b.chars.capacity() > kKeepScratchChars)
            std::vector<char16_t>().swap(b.chars);
        b.ends.clear();
        std::fill(b.nulls.begin(), b.nulls.end(), 0);
    }
}

void ResultSet::reserveRows(qsizetype rows)
{
    for (Column &c : mColumns)
        c.chunks.reserve(size_t((rows + kChunkRows - 1) >> kChunkShift));
}

void ResultSet::squeeze()
{
    if (mRows & (kChunkRows - 1))
        sealChunks();
    for (Column &c : mColumns) {
        c.chunks.shrink_to_fit();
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
        n += qsizetype(c.chunks.capacity() * sizeof(Chunk));
        for (const Chunk &k : c.chunks)
            n += qsizetype(std::max<qsizetype>(k.charCount, 1) * sizeof(char16_t)
                           + k.rowCount * sizeof(uint32_t) + (k.rowCount + 63) / 64 * sizeof(uint64_t));
        n += qsizetype(c.building.chars.capacity() * sizeof(char16_t)
                       + c.building.ends.capacity() * sizeof(uint32_t)
                       + c.building.nulls.capacity() * sizeof(uint64_t));
    }
    return n;
}

} // namespace cvls
