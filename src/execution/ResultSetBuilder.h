#pragma once

#include "execution/RowReceiver.h"

#include <QElapsedTimer>
#include <QList>
#include <functional>
#include <memory>

namespace cvls {

// Builds client-side result sets from the rows as the connection fetches
// them; the one builder of both the plain execute and the streaming run.
// With onRows, it also tells whenever more rows of a set are sealed
// (ResultSet::sealedRows), at most every 25 ms after the first block and
// once more when the set is complete, so another thread can show them while
// the fetch goes on. Columns marked FieldInfo::TypeFromFirstRow get their
// type from the first row before anyone else sees the set.
class ResultSetBuilder final : public RowReceiver
{
public:
    using RowsSealed =
        std::function<void(qsizetype set, const std::shared_ptr<const ResultSet> &results, qsizetype rows)>;

    explicit ResultSetBuilder(const RowsSealed *onRows = nullptr) : mOnRows(onRows) {}

    // Every set begun so far, in order.
    QList<std::shared_ptr<ResultSet>> &sets() noexcept { return mSets; }

    void beginResult(qsizetype index, const QList<FieldInfo> &fields) override;
    void utf8Value(qsizetype column, const char *text, qsizetype bytes) override
    {
        mSet->setValueUtf8(column, text, bytes);
    }
    void utf16Value(qsizetype column, const char16_t *text, qsizetype units) override
    {
        mSet->setValue(column, text, units);
    }
    void binaryValue(qsizetype column, const char *bytes, qsizetype count) override
    {
        mSet->setBytes(column, bytes, count);
    }
    // A long value goes straight into its place, never held twice.
    bool takesPieces() const override { return true; }
    void beginPieces(qsizetype column, qsizetype sizeHint) override { mSet->beginValue(column, sizeHint); }
    void utf8Piece(qsizetype column, const char *text, qsizetype bytes) override
    {
        mSet->appendUtf8ToValue(column, text, bytes);
    }
    void utf16Piece(qsizetype column, const char16_t *text, qsizetype units) override
    {
        mSet->appendToValue(column, text, units);
    }
    void binaryPiece(qsizetype column, const char *bytes, qsizetype count) override
    {
        mSet->appendBytesToValue(column, bytes, count);
    }
    void endPieces(qsizetype column) override { mSet->endValue(column); }
    void nullValue(qsizetype column) override { mSet->setNull(column); }
    void endRow() override;
    void endResult() override;

private:
    void publish(qsizetype rows);
    void settleTypes();

    const RowsSealed *mOnRows;
    QList<std::shared_ptr<ResultSet>> mSets;
    std::shared_ptr<ResultSet> mSet;
    qsizetype mIndex = 0;
    qsizetype mPublished = 0;
    // Columns typed by their first value wait for it; the set is shown
    // only once they have their types.
    bool mTypesPending = false;
    QElapsedTimer mClock;
};

} // namespace cvls
