#include "panes/ResultGridModel.h"

#include "execution/ResultSet.h"

#include <limits>

namespace cvls {

ResultGridModel::ResultGridModel(QObject *parent) : QAbstractTableModel(parent) {}

ResultGridModel::~ResultGridModel() = default;

void ResultGridModel::setResultSet(std::shared_ptr<const ResultSet> resultSet)
{
    beginResetModel();
    mResults = std::move(resultSet);
    mShownRows = -1;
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
    if (role != Qt::DisplayRole)
        return {};
    if (mResults->isNull(index.row(), index.column()))
        return QString();
    return mResults->value(index.row(), index.column()).toString();
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !mResults)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= mResults->fieldCount())
            return {};
        return mResults->field(section).Name;
    }
    return section + 1;
}

} // namespace cvls
