#include "execution/RowFetcher.h"

#include "execution/RowReceiver.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace cvls {

using odbc::Handle;
using odbc::OdbcFailure;

namespace {

// The text width above which a column's buffer gets the size of a long
// column's instead of its declared width.
constexpr SQLULEN kMaxBoundChars = 2048;
// Bytes bound for long columns and columns of unknown size; longer values
// are read again whole with SQLGetData. Small on purpose: some drivers clear
// the whole buffer for every value they copy.
constexpr SQLULEN kLongBoundBytes = 512;
// First piece size, in bytes, for values read with SQLGetData.
constexpr size_t kGetDataBytes = 4096;
// Piece size for long values read piece by piece.
constexpr size_t kPieceBytes = size_t(256) << 10;
// The SQLGetData buffer is kept between values up to this size.
constexpr size_t kKeepScratchBytes = size_t(1) << 20;

bool isLongType(SQLSMALLINT type)
{
    return type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY;
}

bool isBinaryType(SQLSMALLINT type)
{
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

bool isCharType(SQLSMALLINT type)
{
    return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_WCHAR || type == SQL_WVARCHAR;
}

// How one column's values cross: as text in the connection's width, or as
// the bytes of a binary column.
struct ValueFormat
{
    SQLSMALLINT cType;
    size_t unit;       // bytes per code unit
    size_t terminator; // bytes the driver puts after the value
    bool binary;
};

ValueFormat formatOf(SQLSMALLINT sqlType, bool narrow)
{
    if (isBinaryType(sqlType))
        return {SQL_C_BINARY, 1, 0, true};
    if (narrow)
        return {SQL_C_CHAR, 1, 1, false};
    return {SQL_C_WCHAR, sizeof(SQLWCHAR), sizeof(SQLWCHAR), false};
}

// Code units of a column's values as its declared size gives them, 0 when
// that says nothing useful (long columns, size 0, very wide).
SQLULEN declaredUnits(const FieldInfo &field, const ValueFormat &format)
{
    const SQLSMALLINT type = SQLSMALLINT(field.SqlType);
    const SQLULEN size = SQLULEN(std::max<int64_t>(field.DefinedSize, 0));
    if (isLongType(type) || size == 0)
        return 0;
    const SQLULEN units = format.binary || isCharType(type) ? size : std::max<SQLULEN>(size + 8, 40); // numbers, dates as text
    return units > kMaxBoundChars ? 0 : units;
}

// Code units a column's bound buffer holds, terminator excluded: from its
// declared size, or a long column's when that says nothing useful.
SQLULEN boundCapacity(const FieldInfo &field, const ValueFormat &format, bool narrow)
{
    const SQLULEN units = declaredUnits(field, format);
    if (units == 0)
        return (kLongBoundBytes - format.terminator) / format.unit;
    if (!isCharType(SQLSMALLINT(field.SqlType)))
        return units;
    // A character takes up to four bytes in UTF-8 and two units in UTF-16;
    // MariaDB's driver hands a longer value over cut at its buffer.
    return narrow ? units * 4 : units * 2;
}

// A bound column: one buffer of rows values of stride() bytes each.
struct BoundColumn
{
    ValueFormat format;
    SQLULEN capacity = 0; // code units, terminator excluded
    std::vector<char> data;
    std::vector<SQLLEN> indicators;

    size_t stride() const { return capacity * format.unit + format.terminator; }
};

// The buffers a fetch binds, together with the statement attributes that
// point into them. The destructor unbinds and sets the statement back to one
// row without status or count pointers, before the buffers go: the driver
// keeps those pointers for the statement's next result, which may be fetched
// with fewer rows per block or one row at a time.
class BoundRows
{
public:
    explicit BoundRows(const Handle &stmt) : mStmt(stmt) {}
    ~BoundRows()
    {
        SQLFreeStmt(mStmt.get(), SQL_UNBIND);
        if (mBlock) {
            SQLSetStmtAttr(mStmt.get(), SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
            SQLSetStmtAttr(mStmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            setArraySize(1);
        }
    }
    BoundRows(const BoundRows &) = delete;
    BoundRows &operator=(const BoundRows &) = delete;

    // Asks for rows per fetch; false when the driver takes another number
    // (the statement is then back at one row).
    bool setBlock(SQLULEN rows)
    {
        mBlock = true;
        mStmt.check(SQLSetStmtAttr(mStmt.get(), SQL_ATTR_ROW_BIND_TYPE,
                                   reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
                    "SQLSetStmtAttr");
        mStmt.check(setArraySize(rows), "SQLSetStmtAttr");
        SQLULEN arraySize = 0;
        mStmt.check(SQLGetStmtAttr(mStmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, &arraySize, 0, nullptr), "SQLGetStmtAttr");
        if (arraySize != rows) {
            mStmt.check(setArraySize(1), "SQLSetStmtAttr");
            return false;
        }
        status.assign(rows, SQL_ROW_SUCCESS);
        mStmt.check(SQLSetStmtAttr(mStmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "SQLSetStmtAttr");
        mStmt.check(SQLSetStmtAttr(mStmt.get(), SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), "SQLSetStmtAttr");
        return true;
    }

    void bind(SQLUSMALLINT column, const ValueFormat &format, SQLULEN capacity, SQLULEN rows)
    {
        BoundColumn &b = columns.emplace_back();
        b.format = format;
        b.capacity = capacity;
        b.data.assign(b.stride() * rows, 0);
        b.indicators.assign(rows, 0);
        mStmt.check(SQLBindCol(mStmt.get(), column, format.cType, b.data.data(), SQLLEN(b.stride()),
                               b.indicators.data()),
                    "SQLBindCol");
    }

    // Fetches the row at position (from 1) of a scrollable cursor alone,
    // into the buffers' first row, so SQLGetData reads it; the block's count
    // stays. The statement stays at one row until endBlock.
    void fetchAlone(SQLLEN position)
    {
        const SQLULEN keep = fetched;
        if (!mAlone)
            mStmt.check(setArraySize(1), "SQLSetStmtAttr");
        mAlone = true;
        mStmt.check(SQLFetchScroll(mStmt.get(), SQL_FETCH_ABSOLUTE, position), "SQLFetchScroll");
        fetched = keep;
    }

    // After every row of the block has been handed over: where rows were
    // fetched alone, the cursor goes to the block's last row and back to
    // rows per fetch, so that the next fetch goes on after the block.
    void endBlock(SQLLEN lastPosition, SQLULEN rows)
    {
        if (!mAlone)
            return;
        mStmt.check(SQLFetchScroll(mStmt.get(), SQL_FETCH_ABSOLUTE, lastPosition), "SQLFetchScroll");
        mStmt.check(setArraySize(rows), "SQLSetStmtAttr");
        mAlone = false;
    }

    std::vector<BoundColumn> columns;
    std::vector<SQLUSMALLINT> status;
    SQLULEN fetched = 1;

private:
    SQLRETURN setArraySize(SQLULEN rows)
    {
        return SQLSetStmtAttr(mStmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
    }

    const Handle &mStmt;
    bool mBlock = false;
    bool mAlone = false;
};

// The bytes of text up to the last whole UTF-8 character: a sequence cut
// at the end is left out.
size_t wholeUtf8(const char *text, size_t bytes)
{
    for (size_t back = 1; back <= 4 && back <= bytes; ++back) {
        const auto c = static_cast<unsigned char>(text[bytes - back]);
        if ((c & 0xc0) == 0x80)
            continue;
        const size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
        return length > back ? bytes - back : bytes;
    }
    return bytes;
}

// Hands values over in the form receivers take: text as the driver gave it,
// binary values as bytes.
class ValueSink
{
public:
    ValueSink(RowReceiver &out, bool narrow) : mOut(out), mNarrow(narrow) {}

    void value(qsizetype column, const ValueFormat &format, const char *data, size_t bytes)
    {
        if (format.binary) {
            mOut.binaryValue(column, data, qsizetype(bytes));
        } else if (mNarrow) {
            mOut.utf8Value(column, data, qsizetype(bytes));
        } else {
            mOut.utf16Value(column, reinterpret_cast<const char16_t *>(data), qsizetype(bytes / sizeof(SQLWCHAR)));
        }
    }
    void null(qsizetype column) { mOut.nullValue(column); }
    void endRow() { mOut.endRow(); }

    bool takesPieces() const { return mOut.takesPieces(); }
    void beginPieces(qsizetype column, qsizetype sizeHint) { mOut.beginPieces(column, sizeHint); }
    // Hands over what whole characters data holds and returns the bytes of
    // a character cut at the end, which stay for the next piece.
    size_t piece(qsizetype column, const ValueFormat &format, const char *data, size_t bytes, bool last)
    {
        if (format.binary) {
            mOut.binaryPiece(column, data, qsizetype(bytes));
            return 0;
        }
        if (!mNarrow) {
            // A pair of surrogates may be cut: the units are kept as they come.
            mOut.utf16Piece(column, reinterpret_cast<const char16_t *>(data), qsizetype(bytes / sizeof(SQLWCHAR)));
            return 0;
        }
        const size_t whole = last ? bytes : wholeUtf8(data, bytes);
        mOut.utf8Piece(column, data, qsizetype(whole));
        return bytes - whole;
    }
    void endPieces(qsizetype column) { mOut.endPieces(column); }

private:
    RowReceiver &mOut;
    bool mNarrow;
};

class Fetcher
{
public:
    Fetcher(const Handle &stmt, const QList<FieldInfo> &fields, const FetchAbilities &abilities, RowReceiver &out,
            QStringList *notices)
        : mStmt(stmt), mAbilities(abilities), mSink(out, abilities.narrow), mNotices(notices)
    {
        for (const FieldInfo &f : fields) {
            mFormats.push_back(formatOf(SQLSMALLINT(f.SqlType), abilities.narrow));
            mCapacities.push_back(boundCapacity(f, mFormats.back(), abilities.narrow));
            mAllBounded = mAllBounded && declaredUnits(f, mFormats.back()) > 0;
        }
    }

    // Bound buffers whenever the driver can read a cut value again (a block
    // of rows at once where it allows, else one row per fetch); otherwise
    // every value with SQLGetData.
    qsizetype run() { return mAbilities.boundReread ? fetchBound(rowsPerBlock()) : fetchUnbound(); }

private:
    SQLULEN rowsPerBlock() const;
    bool cursorScrolls() const;
    void rereadRow(BoundRows &bound, SQLULEN row);
    qsizetype fetchBound(SQLULEN rows);
    qsizetype fetchUnbound();
    bool fetchNext(BoundRows &bound, SQLULEN rows);
    bool fetch();
    qsizetype deliverRow(BoundRows &bound, SQLULEN row, SQLULEN rows);
    void readWhole(SQLUSMALLINT column);

    const Handle &mStmt;
    const FetchAbilities &mAbilities;
    ValueSink mSink;
    std::vector<ValueFormat> mFormats;
    std::vector<SQLULEN> mCapacities;
    std::vector<char> mScratch;
    QStringList *mNotices;
    bool mAllBounded = true;
    SQLLEN mBlockStart = 0; // rows of the result before the current block
};

// A block of rows within a fixed budget, so that a result of many wide
// columns does not take a great deal of memory for its buffers.
SQLULEN Fetcher::rowsPerBlock() const
{
    if (!mAbilities.blockFetch)
        return 1;
    // Without positioned reads a value longer than its buffer costs a fetch
    // of its row alone: worth it only where such values are rare.
    if (!mAbilities.positionedReread && !(mAllBounded && cursorScrolls()))
        return 1;
    size_t rowBytes = 0;
    for (size_t c = 0; c < mFormats.size(); ++c)
        rowBytes += mCapacities[c] * mFormats[c].unit + mFormats[c].terminator + sizeof(SQLLEN);
    return std::clamp<SQLULEN>(mAbilities.blockBytes / std::max<size_t>(rowBytes, 1), 1, kRowsPerBlock);
}

bool Fetcher::cursorScrolls() const
{
    SQLULEN type = SQL_CURSOR_FORWARD_ONLY;
    return SQL_SUCCEEDED(SQLGetStmtAttr(mStmt.get(), SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr))
        && type != SQL_CURSOR_FORWARD_ONLY;
}

qsizetype Fetcher::fetchBound(SQLULEN rows)
{
    BoundRows bound(mStmt);
    if (rows > 1 && !bound.setBlock(rows))
        return fetchBound(1); // every driver does one row
    bound.columns.reserve(mFormats.size());
    for (size_t c = 0; c < mFormats.size(); ++c)
        bound.bind(SQLUSMALLINT(c + 1), mFormats[c], mCapacities[c], rows);
    qsizetype total = 0;
    mBlockStart = 0;
    while (fetchNext(bound, rows)) {
        for (SQLULEN r = 0; r < bound.fetched; ++r)
            total += deliverRow(bound, r, rows);
        mBlockStart += SQLLEN(bound.fetched);
        bound.endBlock(mBlockStart, rows);
    }
    return total;
}

bool Fetcher::fetchNext(BoundRows &bound, SQLULEN rows)
{
    if (rows > 1)
        bound.fetched = 0;
    return fetch();
}

bool Fetcher::fetch()
{
    const SQLRETURN rc = mStmt.check(SQLFetch(mStmt.get()), "SQLFetch", SQL_NO_DATA);
    if (rc == SQL_SUCCESS_WITH_INFO && mNotices)
        odbc::appendInformation(*mNotices, SQL_HANDLE_STMT, mStmt.get(), mStmt.narrowText(), {"01004", "01S07"});
    return rc != SQL_NO_DATA;
}

// Hands over row of the block; 0 when the driver says there is none there.
qsizetype Fetcher::deliverRow(BoundRows &bound, SQLULEN row, SQLULEN rows)
{
    if (rows > 1 && bound.status[row] == SQL_ROW_NOROW)
        return 0;
    if (rows > 1 && bound.status[row] == SQL_ROW_ERROR)
        throw odbc::failureOf(SQL_HANDLE_STMT, mStmt.get(), mStmt.narrowText(),
                              QStringLiteral("A row of the block could not be fetched."));
    bool positioned = false;
    for (size_t c = 0; c < bound.columns.size(); ++c) {
        const BoundColumn &b = bound.columns[c];
        const SQLLEN ind = b.indicators[row];
        if (ind == SQL_NULL_DATA) {
            mSink.null(qsizetype(c));
        } else if (ind != SQL_NO_TOTAL && ind >= 0 && SQLULEN(ind) / b.format.unit <= b.capacity) {
            mSink.value(qsizetype(c), b.format, b.data.data() + row * b.stride(), size_t(ind));
        } else {
            // Longer than its buffer: read the whole value again at its row.
            if (rows > 1 && !positioned)
                rereadRow(bound, row);
            positioned = true;
            readWhole(SQLUSMALLINT(c + 1));
        }
    }
    mSink.endRow();
    return 1;
}

void Fetcher::rereadRow(BoundRows &bound, SQLULEN row)
{
    if (mAbilities.positionedReread)
        mStmt.check(SQLSetPos(mStmt.get(), SQLSETPOSIROW(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE), "SQLSetPos");
    else
        bound.fetchAlone(mBlockStart + SQLLEN(row) + 1); // the rows before in the block are handed over
}

qsizetype Fetcher::fetchUnbound()
{
    qsizetype total = 0;
    while (fetch()) {
        // Strictly left to right: some drivers allow nothing else.
        for (size_t c = 0; c < mFormats.size(); ++c)
            readWhole(SQLUSMALLINT(c + 1));
        mSink.endRow();
        ++total;
    }
    return total;
}

// Reads one value with SQLGetData, in pieces when it does not fit: handed
// over whole, or piece by piece to a receiver that takes pieces.
void Fetcher::readWhole(SQLUSMALLINT column)
{
    const ValueFormat &format = mFormats[column - 1];
    const qsizetype index = qsizetype(column) - 1;
    if (mScratch.size() < kGetDataBytes)
        mScratch.resize(kGetDataBytes);
    size_t have = 0;
    bool pieces = false;
    while (true) {
        SQLLEN ind = 0;
        const size_t room = mScratch.size() - have;
        const SQLRETURN rc = mStmt.check(
            SQLGetData(mStmt.get(), column, format.cType, mScratch.data() + have, SQLLEN(room), &ind), "SQLGetData",
            SQL_NO_DATA);
        if (rc == SQL_NO_DATA)
            break; // every piece has been read
        if (ind == SQL_NULL_DATA)
            return mSink.null(index);
        const size_t usable = (room - format.terminator) / format.unit * format.unit;
        // Only a driver that says so has more to give: asking again after a
        // plain success could return the same piece for ever.
        const bool truncated =
            rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || size_t(ind) > room - format.terminator);
        const size_t got = (truncated ? usable : std::min(size_t(std::max<SQLLEN>(ind, 0)), usable)) / format.unit
            * format.unit;
        have += got;
        if (!truncated)
            break;
        if (!pieces && mSink.takesPieces()) {
            pieces = true;
            mSink.beginPieces(index, ind == SQL_NO_TOTAL ? -1 : qsizetype(size_t(ind) / format.unit));
            mScratch.resize(kPieceBytes);
        }
        if (pieces) {
            const size_t rest = mSink.piece(index, format, mScratch.data(), have, false);
            std::memmove(mScratch.data(), mScratch.data() + have - rest, rest);
            have = rest;
            continue;
        }
        // Knowing the rest's size, take it in one more piece.
        const size_t wanted = ind == SQL_NO_TOTAL ? mScratch.size() * 2 : have + size_t(ind) - got + format.unit;
        mScratch.resize(std::max(wanted, have + kGetDataBytes));
    }
    if (pieces) {
        mSink.piece(index, format, mScratch.data(), have, true);
        mSink.endPieces(index);
    } else {
        mSink.value(index, format, mScratch.data(), have);
    }
    // A big value's buffer goes at once: kept, it would stay beside the
    // value's copy for the rest of the fetch.
    if (mScratch.size() > kKeepScratchBytes)
        std::vector<char>().swap(mScratch);
}

} // namespace

void RowReceiver::binaryValue(qsizetype column, const char *bytes, qsizetype count)
{
    std::string hex;
    AppendHex(hex, bytes, size_t(count));
    utf8Value(column, hex.data(), qsizetype(hex.size()));
}

qsizetype FetchRows(const Handle &stmt, const QList<FieldInfo> &fields, const FetchAbilities &abilities,
                    RowReceiver &out, QStringList *notices)
{
    return Fetcher(stmt, fields, abilities, out, notices).run();
}

void AppendHex(std::string &out, const char *bytes, size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const size_t start = out.size();
    out.resize(start + count * 2);
    for (size_t i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[start + 2 * i] = kDigits[b >> 4];
        out[start + 2 * i + 1] = kDigits[b & 15];
    }
}

} // namespace cvls
