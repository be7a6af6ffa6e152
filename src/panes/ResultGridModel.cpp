#include "panes/ResultGridModel.h"

#include "execution/ResultSet.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace cvls {

bool IsNumericSqlType(int sqlType) noexcept
{
    switch (sqlType) {
    case 2:  // SQL_NUMERIC
    case 3:  // SQL_DECIMAL
    case 4:  // SQL_INTEGER
    case 5:  // SQL_SMALLINT
    case 6:  // SQL_FLOAT
    case 7:  // SQL_REAL
    case 8:  // SQL_DOUBLE
    case -5: // SQL_BIGINT
    case -6: // SQL_TINYINT
        return true;
    default:
        return false;
    }
}

ResultGridModel::ResultGridModel(QObject *parent) : QAbstractTableModel(parent) {}

ResultGridModel::~ResultGridModel() = default;

void ResultGridModel::resetOrder()
{
    mOrder.clear();
    mOrder.shrink_to_fit();
    mSortColumn = -1;
    mSortOrder = Qt::AscendingOrder;
    mNumeric.clear();
    if (mResults)
        for (const FieldInfo &f : mResults->fields())
            mNumeric.push_back(IsNumericSqlType(f.SqlType));
}

void ResultGridModel::setResultSet(std::shared_ptr<const ResultSet> resultSet)
{
    beginResetModel();
    mResults = std::move(resultSet);
    mShownRows = -1;
    resetOrder();
    endResetModel();
}

namespace {
int viewRows(qsizetype rows)
{
    // Item views count rows in int; a larger result shows its first 2^31 - 1.
    return rows > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(rows);
}
} // namespace

void ResultGridModel::setGrowingResultSet(std::shared_ptr<const ResultSet> resultSet, qsizetype rows)
{
    beginResetModel();
    mResults = std::move(resultSet);
    mShownRows = mResults ? rows : -1;
    resetOrder();
    endResetModel();
}

void ResultGridModel::showMoreRows(qsizetype rows)
{
    if (mShownRows < 0 || rows <= mShownRows)
        return;
    const int first = viewRows(mShownRows);
    const int last = viewRows(rows) - 1;
    if (last < first) {
        mShownRows = rows;
        return;
    }
    // Rows already shown stay where they are; only the new ones are announced.
    beginInsertRows({}, first, last);
    mShownRows = rows;
    endInsertRows();
}

bool ResultGridModel::isNumericColumn(int column) const
{
    return column >= 0 && size_t(column) < mNumeric.size() && mNumeric[size_t(column)];
}

std::vector<int32_t> ResultGridModel::sortedOrder(int column, Qt::SortOrder order) const
{
    const int n = rowCount();
    std::vector<int32_t> rows(static_cast<size_t>(n));
    std::iota(rows.begin(), rows.end(), 0);
    const ResultSet &rs = *mResults;
    // One pass reads every key out of the chunked storage; the comparisons
    // then touch only these (views into the result set, or parsed numbers).
    if (isNumericColumn(column)) {
        // Nulls, then numbers by value, then anything that is no number.
        struct Key
        {
            int kind;
            double number;
        };
        std::vector<Key> keys(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            if (rs.isNull(r, column)) {
                keys[size_t(r)] = {0, 0};
                continue;
            }
            bool ok = false;
            const double v = rs.value(r, column).toDouble(&ok);
            keys[size_t(r)] = {ok ? 1 : 2, v};
        }
        const auto less = [&](int32_t a, int32_t b) {
            const Key &x = keys[size_t(a)];
            const Key &y = keys[size_t(b)];
            if (x.kind != y.kind)
                return x.kind < y.kind;
            if (x.kind == 1)
                return x.number < y.number;
            if (x.kind == 2)
                return rs.value(a, column).compare(rs.value(b, column), Qt::CaseInsensitive) < 0;
            return false;
        };
        if (order == Qt::AscendingOrder)
            std::stable_sort(rows.begin(), rows.end(), less);
        else
            std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) { return less(b, a); });
        return rows;
    }
    std::vector<QStringView> texts(static_cast<size_t>(n));
    std::vector<bool> nulls(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        nulls[size_t(r)] = rs.isNull(r, column);
        texts[size_t(r)] = rs.value(r, column);
    }
    const auto less = [&](int32_t a, int32_t b) {
        const bool na = nulls[size_t(a)];
        const bool nb = nulls[size_t(b)];
        if (na || nb)
            return na && !nb;
        return texts[size_t(a)].compare(texts[size_t(b)], Qt::CaseInsensitive) < 0;
    };
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), rows.end(), less);
    else
        std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) { return less(b, a); });
    return rows;
}

void ResultGridModel::sort(int column, Qt::SortOrder order)
{
    if (!mResults || !isComplete() || column >= columnCount())
        return;
    if (column < 0 && mOrder.empty())
        return;
    std::vector<int32_t> newOrder;
    if (column >= 0)
        newOrder = sortedOrder(column, order);

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    QList<qsizetype> sources;
    sources.reserve(persistent.size());
    for (const QModelIndex &i : persistent)
        sources.append(sourceRow(i.row()));
    mOrder = std::move(newOrder);
    mSortColumn = column;
    mSortOrder = order;
    if (!persistent.isEmpty()) {
        // Where each row of the result set is shown now.
        std::vector<int32_t> shownAt(mOrder.size());
        for (size_t i = 0; i < mOrder.size(); ++i)
            shownAt[size_t(mOrder[i])] = int32_t(i);
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (qsizetype i = 0; i < persistent.size(); ++i) {
            const int row = mOrder.empty() ? int(sources[i]) : shownAt[size_t(sources[i])];
            moved.append(index(row, persistent[i].column()));
        }
        changePersistentIndexList(persistent, moved);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ResultGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !mResults)
        return 0;
    return viewRows(mShownRows >= 0 ? mShownRows : mResults->rowCount());
}

int ResultGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !mResults)
        return 0;
    return int(mResults->fieldCount());
}

QVariant ResultGridModel::data(const QModelIndex &index, int role) const
{
    if (!mResults || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const qsizetype row = sourceRow(index.row());
        if (mResults->isNull(row, index.column()))
            return QString();
        return mResults->value(row, index.column()).toString();
    }
    case NullRole:
        return mResults->isNull(sourceRow(index.row()), index.column());
    case Qt::TextAlignmentRole:
        if (isNumericColumn(index.column()))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    default:
        return {};
    }
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!mResults)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= mResults->fieldCount())
            return {};
        if (role == Qt::DisplayRole)
            return mResults->field(section).Name;
        if (role == Qt::TextAlignmentRole && isNumericColumn(section))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole || section < 0 || section >= rowCount())
        return {};
    // The row's number in the result as it came, also while sorted.
    return qlonglong(sourceRow(section)) + 1;
}

} // namespace cvls
