#include "execution/ResultSetBuilder.h"

#include <sql.h>

#include <algorithm>

namespace cvls {

namespace {
constexpr qint64 kPublishMs = 25;

// The type a column without one gets from its first value: what the SQLite
// driver writes for an integer ("-12") or a real ("2.5", "1.0e+20"); text
// otherwise, and for a Null.
int typeOfValue(const CellText &value)
{
    if (value.kind() != CellText::Kind::Latin1)
        return SQL_VARCHAR;
    CellText::Buffer buffer;
    const QStringView text = value.view(buffer);
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    const qsizetype whole = digits();
    if (i == text.size())
        return whole > 0 ? SQL_INTEGER : SQL_VARCHAR;
    qsizetype fraction = 0;
    if (text[i] == u'.') {
        ++i;
        fraction = digits();
    }
    if (whole + fraction == 0)
        return SQL_VARCHAR;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        if (digits() == 0)
            return SQL_VARCHAR;
    }
    return i == text.size() ? SQL_DOUBLE : SQL_VARCHAR;
}
} // namespace

void ResultSetBuilder::beginResult(qsizetype index, const QList<FieldInfo> &fields)
{
    mIndex = index;
    mSet = std::make_shared<ResultSet>(fields);
    mSets.append(mSet);
    mPublished = 0;
    mTypesPending = std::any_of(fields.begin(), fields.end(), [](const FieldInfo &f) { return f.TypeFromFirstRow; });
    if (!mOnRows || !*mOnRows)
        return;
    mClock.start();
    // The columns show at once, before the first row, unless their types
    // wait for it.
    if (!mTypesPending)
        publish(0);
}

void ResultSetBuilder::settleTypes()
{
    mTypesPending = false;
    const bool hasRow = mSet->rowCount() > 0;
    for (qsizetype c = 0; c < mSet->fieldCount(); ++c) {
        if (!mSet->field(c).TypeFromFirstRow)
            continue;
        const int type = hasRow && !mSet->isNull(0, c) ? typeOfValue(mSet->value(0, c)) : SQL_VARCHAR;
        // The sizes the driver gives these types when it reads them from the
        // values itself.
        const int64_t size = type == SQL_INTEGER ? 10 : type == SQL_DOUBLE ? 54 : mSet->field(c).DefinedSize;
        mSet->setFieldType(c, type, size);
    }
    if (mOnRows && *mOnRows)
        publish(0);
}

void ResultSetBuilder::endRow()
{
    mSet->finishRow();
    if (mTypesPending)
        settleTypes();
    if (!mOnRows || !*mOnRows)
        return;
    const qsizetype sealed = mSet->sealedRows();
    if (sealed != mPublished && (mPublished == 0 || mClock.elapsed() >= kPublishMs))
        publish(sealed);
}

void ResultSetBuilder::endResult()
{
    if (mTypesPending)
        settleTypes();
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
