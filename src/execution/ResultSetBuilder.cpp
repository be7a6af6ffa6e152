#include "execution/ResultSetBuilder.h"

namespace cvls {

namespace {
constexpr qint64 kPublishMs = 25;
} // namespace

void ResultSetBuilder::beginResult(qsizetype index, const QList<FieldInfo> &fields)
{
    mIndex = index;
    mSet = std::make_shared<ResultSet>(fields);
    mSets.append(mSet);
    mPublished = 0;
    if (!mOnRows || !*mOnRows)
        return;
    mClock.start();
    // The columns show at once, before the first row.
    publish(0);
}

void ResultSetBuilder::endRow()
{
    mSet->finishRow();
    if (!mOnRows || !*mOnRows)
        return;
    const qsizetype sealed = mSet->sealedRows();
    if (sealed != mPublished && (mPublished == 0 || mClock.elapsed() >= kPublishMs))
        publish(sealed);
}

void ResultSetBuilder::endResult()
{
    mSet->squeeze();
    if (mOnRows && *mOnRows)
        publish(mSet->sealedRows());
}

void ResultSetBuilder::publish(qsizetype rows)
{
    mPublished = rows;
    mClock.restart();
    (*mOnRows)(mIndex, mSet, rows);
}

} // namespace cvls
