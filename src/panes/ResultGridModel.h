#pragma once

#include <QAbstractTableModel>
#include <memory>

namespace cvls {

class ResultSet;

// The data grid's model: reads the result set in place, cell by cell, so
// showing a million rows costs no copy. A Null shows as an empty cell.
class ResultGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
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

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const ResultSet> mResults;
    // The rows of a growing result set that may be read; -1 for a built one.
    qsizetype mShownRows = -1;
};

} // namespace cvls
