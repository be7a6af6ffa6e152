#include "execution/ResultSet.h"

namespace cvls {

ResultSet::ResultSet(QList<FieldInfo> fields)
    : mFields(std::move(fields)), mColumns(size_t(mFields.size()))
{
}

void ResultSet::setValue(qsizetype col, QStringView text)
{
    setValue(col, reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

void ResultSet::setValue(qsizetype col, const char16_t *text, qsizetype length)
{
    auto &c = mColumns[size_t(col)];
    c.chars.insert(c.chars.end(), text, text + length);
    c.ends.push_back(c.chars.size());
    if (c.nulls.size() * 64 <= size_t(mRows))
        c.nulls.push_back(0);
}

void ResultSet::setNull(qsizetype col)
{
    auto &c = mColumns[size_t(col)];
    c.ends.push_back(c.chars.size());
    if (c.nulls.size() * 64 <= size_t(mRows))
        c.nulls.push_back(0);
    c.nulls[size_t(mRows) >> 6] |= uint64_t(1) << (mRows & 63);
}

void ResultSet::reserveRows(qsizetype rows)
{
    for (auto &c : mColumns) {
        c.ends.reserve(size_t(rows));
        c.nulls.reserve(size_t(rows + 63) / 64);
    }
}

void ResultSet::squeeze()
{
    for (auto &c : mColumns) {
        c.chars.shrink_to_fit();
        c.ends.shrink_to_fit();
        c.nulls.shrink_to_fit();
    }
}

qsizetype ResultSet::payloadBytes() const noexcept
{
    qsizetype n = 0;
    for (const auto &c : mColumns)
        n += qsizetype(c.chars.size() * sizeof(char16_t));
    return n;
}

qsizetype ResultSet::memoryBytes() const noexcept
{
    qsizetype n = 0;
    for (const auto &c : mColumns)
        n += qsizetype(c.chars.capacity() * sizeof(char16_t) + c.ends.capacity() * sizeof(uint64_t)
                       + c.nulls.capacity() * sizeof(uint64_t));
    return n;
}

} // namespace cvls
