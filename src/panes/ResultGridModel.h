#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <vector>

namespace cvls {

class ResultSet;

// The data grid's model: reads the result set in place, cell by cell, so
// showing a million rows costs no copy. A Null shows as an empty text, and
// says so through NullRole, which the grid paints as a greyed "NULL".
// Numeric columns (by SQL type) are right-aligned.
//
// A complete result can be sorted by one column: the model then keeps only
// a permutation of row indexes, never the rows.
class ResultGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // True for a Null cell.
    static constexpr int NullRole = Qt::UserRole + 1;

    explicit ResultGridModel(QObject *parent = nullptr);
    ~ResultGridModel() override;

    // Replaces what the grid shows (null: an empty grid without columns).
    void setResultSet(std::shared_ptr<const ResultSet> resultSet);
    // A result set still being built on another thread: the grid shows its
    // first `rows` rows (sealed ones, see ResultSet::sealedRows) and grows
    // with showMoreRows as more are sealed.
    void setGrowingResultSet(std::shared_ptr<const ResultSet> resultSet, qsizetype rows);
    void showMoreRows(qsizetype rows);
    // False while the rows shown are not all there are.
    bool isComplete() const noexcept { return mShownRows < 0; }
    const std::shared_ptr<const ResultSet> &resultSet() const noexcept { return mResults; }

    // Sorts by column (stable; Nulls first when ascending, numbers by value
    // in numeric columns, texts case-insensitively). A column of -1 brings
    // the rows back to the order they came in. Does nothing while the
    // result is still growing.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The column sorted by, or -1.
    int sortColumn() const noexcept { return mSortColumn; }
    Qt::SortOrder sortOrder() const noexcept { return mSortOrder; }
    // The result set's row shown at row.
    qsizetype sourceRow(int row) const noexcept { return mOrder.empty() ? row : mOrder[size_t(row)]; }
    bool isNumericColumn(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // What the grid's delegate reads to paint a cell: as data(), but a long
    // value gives its first kPaintedChars characters only. No cell shows
    // more, and laying out millions of characters would take seconds and
    // many times the value's memory; data() gives it whole (copy, export).
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;
    static constexpr qsizetype kPaintedChars = 4096;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void resetOrder();
    std::vector<int32_t> sortedOrder(int column, Qt::SortOrder order) const;

    std::shared_ptr<const ResultSet> mResults;
    // The rows of a growing result set that may be read; -1 for a built one.
    qsizetype mShownRows = -1;
    // Row shown at i is mOrder[i]; empty while in the order the rows came.
    std::vector<int32_t> mOrder;
    int mSortColumn = -1;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
    std::vector<bool> mNumeric;
};

// Whether an ODBC SQL type code holds numbers (integers, decimals, floats).
bool IsNumericSqlType(int sqlType) noexcept;

} // namespace cvls
