#include "panes/ResultGridModel.h"

#include "execution/ResultSet.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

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
    if (resultSet && resultSet == mResults && mShownRows >= 0) {
        // The set shown while it grew is complete: its last rows are
        // announced, no reset, which would make the view set up every row
        // again (seconds for ten million) and lose its place.
        showMoreRows(resultSet->rowCount());
        mShownRows = -1;
        return;
    }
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

namespace {

// What a row is sorted by, small and fixed in size, so that the sort moves
// these and compares them without reaching into the result set; only two
// long (or non-Latin) texts that agree in their first 16 characters are
// compared in full. Kinds: Nulls, then numbers, then texts.
struct SortKey
{
    uint64_t high = 0;
    uint64_t low = 0;
    int32_t row = 0;
    uint8_t kind = 0;
    // The whole text is in high and low.
    bool complete = true;
};

enum : uint8_t { kNullKey, kNumberKey, kTextKey };

// Latin-1 characters case-folded, as QStringView::compare folds them; 0 for
// those that fold outside Latin-1 (and for U+0000), which end a key.
const std::array<uint8_t, 256> &latinFolds()
{
    static const std::array<uint8_t, 256> folds = [] {
        std::array<uint8_t, 256> t{};
        for (int c = 1; c < 256; ++c) {
            const char16_t f = QChar(char16_t(c)).toCaseFolded().unicode();
            t[size_t(c)] = f < 256 ? uint8_t(f) : 0;
        }
        return t;
    }();
    return folds;
}

// The first 16 folded characters, big-endian so that comparing the two
// numbers compares the texts. A character that does not fit stops the key
// and fills the rest with 0xFF: it is greater than any that fits, so keys
// that differ still order their texts correctly.
void setTextKey(SortKey &key, QStringView text)
{
    const auto &folds = latinFolds();
    uint8_t bytes[16];
    qsizetype i = 0;
    bool fits = true;
    for (; i < 16 && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const uint8_t f = c < 256 ? folds[c] : 0;
        if (f == 0) {
            fits = false;
            break;
        }
        bytes[i] = f;
    }
    const uint8_t fill = fits ? 0 : 0xFF;
    for (qsizetype j = i; j < 16; ++j)
        bytes[j] = fill;
    key.kind = kTextKey;
    key.complete = fits && text.size() <= 16;
    key.high = key.low = 0;
    for (int j = 0; j < 8; ++j) {
        key.high = (key.high << 8) | bytes[j];
        key.low = (key.low << 8) | bytes[j + 8];
    }
}

// A number as drivers write them ("-12", "3.25"), read without the general
// parser, which would take most of a sort's time; anything else (exponents,
// more than 15 digits) goes to the general parser. Exact either way: both
// parts of the division are exact doubles, so the quotient is rounded once.
double parseNumber(QStringView text, bool *ok)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative || (!text.isEmpty() && text[0] == u'+'))
        ++i;
    int64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            mantissa = mantissa * 10 + (c - u'0');
            if (++digits > 15)
                break;
            decimals += point;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (i == text.size() && digits > 0) {
        *ok = true;
        const double v = double(mantissa) / kPowers[decimals];
        return negative ? -v : v;
    }
    return text.toDouble(ok);
}

void setNumberKey(SortKey &key, double v)
{
    // The bits of a double ordered as unsigned numbers.
    uint64_t bits = std::bit_cast<uint64_t>(v);
    bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    key.kind = kNumberKey;
    key.high = bits;
    key.low = 0;
}

} // namespace

std::vector<int32_t> ResultGridModel::sortedOrder(int column, Qt::SortOrder order) const
{
    const int n = rowCount();
    const ResultSet &rs = *mResults;
    const bool numeric = isNumericColumn(column);
    // One pass in storage order reads every key.
    std::vector<SortKey> keys(static_cast<size_t>(n));
    CellText::Buffer buffer;
    for (int r = 0; r < n; ++r) {
        SortKey &k = keys[size_t(r)];
        k.row = r;
        if (rs.isNull(r, column)) {
            k.kind = kNullKey;
            continue;
        }
        const QStringView text = rs.value(r, column).view(buffer);
        bool ok = false;
        const double v = numeric ? parseNumber(text, &ok) : 0.0;
        if (ok)
            setNumberKey(k, v);
        else
            setTextKey(k, text);
    }
    // Three-way, ascending; equal keys are told apart by their row below,
    // which keeps the sort stable in both directions.
    const auto compare = [&](const SortKey &x, const SortKey &y) {
        if (x.kind != y.kind)
            return x.kind < y.kind ? -1 : 1;
        if (x.high != y.high)
            return x.high < y.high ? -1 : 1;
        if (x.low != y.low)
            return x.low < y.low ? -1 : 1;
        if (x.kind == kTextKey && !(x.complete && y.complete))
            return rs.value(x.row, column).compare(rs.value(y.row, column), Qt::CaseInsensitive);
        return 0;
    };
    const int direction = order == Qt::AscendingOrder ? 1 : -1;
    std::sort(keys.begin(), keys.end(), [&](const SortKey &x, const SortKey &y) {
        const int c = compare(x, y) * direction;
        return c != 0 ? c < 0 : x.row < y.row;
    });
    std::vector<int32_t> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        rows[size_t(i)] = keys[size_t(i)].row;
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

void ResultGridModel::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    for (QModelRoleData &roleData : roleDataSpan) {
        if (roleData.role() == Qt::DisplayRole && mResults && checkIndex(index, CheckIndexOption::IndexIsValid)) {
            const qsizetype row = sourceRow(index.row());
            roleData.setData(mResults->isNull(row, index.column())
                                 ? QString()
                                 : mResults->value(row, index.column()).left(kPaintedChars));
        } else {
            roleData.setData(data(index, roleData.role()));
        }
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
