#include "execution/Connection.h"

#include "connections/ConnectionStrings.h"
#include "execution/OdbcHandle.h"
#include "execution/ResultSet.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <stdexcept>
#include <vector>

namespace cvls {

using odbc::fromWide;
using odbc::Handle;
using odbc::OdbcFailure;
using odbc::wide;

namespace {

// Rows per block fetch and the text width above which a column is read in
// pieces instead of bound.
constexpr SQLULEN kRowArraySize = 512;
constexpr SQLULEN kMaxBoundChars = 2048;
// First piece size for values read with SQLGetData.
constexpr qsizetype kGetDataChars = 1024;

const std::initializer_list<QStringView> kUserKeys = {u"UID", u"User ID", u"User", u"Username",
                                                      u"User Name"};
const std::initializer_list<QStringView> kPasswordKeys = {u"PWD", u"Password"};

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

// Characters a bound buffer needs for a column's text, terminator excluded;
// 0 when the column should not be bound.
SQLULEN boundWidth(SQLSMALLINT type, SQLULEN size)
{
    if (isLongType(type) || size == 0)
        return 0;
    SQLULEN chars;
    if (isCharType(type))
        chars = size;
    else if (isBinaryType(type))
        chars = size * 2 + 4;
    else
        chars = std::max<SQLULEN>(size + 8, 40); // numbers, dates, GUIDs as text
    return chars > kMaxBoundChars ? 0 : chars;
}

// Text the driver returned as a completed connection string: used only when
// it looks like one (some drivers return nothing or an unset buffer).
bool isUsableOutString(const std::vector<SQLWCHAR> &buffer, SQLSMALLINT length)
{
    if (length <= 0 || size_t(length) >= buffer.size())
        return false;
    bool hasEquals = false;
    for (SQLSMALLINT i = 0; i < length; ++i) {
        const char16_t c = buffer[size_t(i)];
        if (c < 0x20 || c == 0x7f || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffd || c >= 0xfff0)
            return false;
        if (c == u'=')
            hasEquals = true;
    }
    return hasEquals && buffer[size_t(length)] == 0;
}

// For drivers with only 8-bit entry points the driver manager converts our
// UTF-16 text with the codeset of the C locale; under the plain C locale
// every non-ASCII character would be lost. Databases speak UTF-8 here.
void ensureUtf8CharacterType()
{
    const char *codeset = nl_langinfo(CODESET);
    if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0))
        return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C.utf8");
}

struct BoundColumn
{
    SQLULEN width = 0; // characters, terminator excluded
    std::vector<SQLWCHAR> data;
    std::vector<SQLLEN> indicators;
};

} // namespace

struct Connection::Impl
{
    Handle env;
    Handle dbc;
    bool open = false;
    QString lastString;     // given to the last Open
    QString reportedString; // the driver's completed string, our additions removed
    QString driver;
    // Capabilities, probed once per connection.
    bool blockFetch = false;
    bool moreResults = true;
    bool deadAttribute = false;

    void probe();
    bool isDead() const;
    std::shared_ptr<ResultSet> fetch(const Handle &stmt, SQLSMALLINT columnCount);
    void fetchBlocks(const Handle &stmt, ResultSet &rs, std::vector<BoundColumn> &cols);
    void fetchRows(const Handle &stmt, ResultSet &rs, qsizetype columnCount);
    void readLong(const Handle &stmt, ResultSet &rs, SQLUSMALLINT column,
                  std::vector<SQLWCHAR> &buffer);
};

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection()
{
    Close();
}

bool Connection::Open(const QString &connectionString, const QString &userId,
                      const QString &password, QString *description)
{
    Close();
    d->lastString = connectionString;
    d->reportedString.clear();
    ensureUtf8CharacterType();
    try {
        if (!d->env) {
            d->env = Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
            d->env.check(SQLSetEnvAttr(d->env.get(), SQL_ATTR_ODBC_VERSION,
                                       reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                         "SQLSetEnvAttr");
        }
        d->dbc = Handle(SQL_HANDLE_DBC, d->env.get());

        // Ours replace any user ID or password typed into the string: drivers
        // differ in whether the first or the last of two equal keys wins.
        QString full = connectionString;
        if (!userId.isEmpty())
            full = RemoveAttributes(full, kUserKeys);
        if (!password.isEmpty())
            full = RemoveAttributes(full, kPasswordKeys);
        // Brace-quoted only when needed: the PostgreSQL driver, for one,
        // takes braces around a user name literally.
        auto append = [&full](QStringView key, QStringView value) {
            if (!full.isEmpty() && !full.endsWith(u';'))
                full += u';';
            full += key.toString() + u'=' + QuoteAttributeValue(value);
        };
        if (!userId.isEmpty())
            append(u"UID", userId);
        if (!password.isEmpty())
            append(u"PWD", password);

        std::vector<SQLWCHAR> out(8192, 0);
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnectW(d->dbc.get(), nullptr, wide(full),
                                               SQLSMALLINT(std::min<qsizetype>(full.size(), 32767)),
                                               out.data(), SQLSMALLINT(out.size()), &outLength,
                                               SQL_DRIVER_NOPROMPT);
        full.fill(u' ');
        d->dbc.check(rc, "SQLDriverConnect");
        d->open = true;

        if (isUsableOutString(out, outLength)) {
            QString reported = fromWide(out.data(), outLength);
            if (!userId.isEmpty())
                reported = RemoveAttributes(reported, kUserKeys);
            if (!password.isEmpty())
                reported = RemoveAttributes(reported, kPasswordKeys);
            d->reportedString = reported;
        } else {
            d->reportedString = connectionString;
        }
        std::fill(out.begin(), out.end(), 0);
        d->probe();
        return true;
    } catch (const OdbcFailure &failure) {
        if (description)
            *description = failure.description;
        Close();
        return false;
    }
}

void Connection::Close() noexcept
{
    if (d->dbc) {
        if (d->open)
            SQLDisconnect(d->dbc.get());
        d->dbc.reset();
    }
    d->open = false;
    d->reportedString.clear();
    d->driver.clear();
}

int Connection::State() const
{
    if (!d->open || d->isDead())
        return adStateClosed;
    return adStateOpen;
}

QString Connection::ConnectionString() const
{
    return d->open ? d->reportedString : d->lastString;
}

bool Connection::usesBlockFetch() const noexcept
{
    return d->blockFetch;
}

QString Connection::driverName() const
{
    return d->driver;
}

void Connection::Impl::probe()
{
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc.get(), SQL_DRIVER_NAME, name, sizeof name, &length)))
        driver = fromWide(name, std::clamp<qsizetype>(length / 2, 0, 255));

    SQLUINTEGER extensions = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc.get(), SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)))
        extensions = 0;

    auto hasFunction = [this](SQLUSMALLINT function) {
        SQLUSMALLINT supported = SQL_FALSE;
        return SQL_SUCCEEDED(SQLGetFunctions(dbc.get(), function, &supported)) && supported == SQL_TRUE;
    };
    moreResults = hasFunction(SQL_API_SQLMORERESULTS);
    // A bound value longer than the column's declared size (SQLite does not
    // enforce sizes) is read again at its row; without that ability a block
    // fetch could cut values, so rows are then read one by one.
    const bool canReread = hasFunction(SQL_API_SQLSETPOS) && (extensions & SQL_GD_BLOCK)
        && (extensions & SQL_GD_BOUND);

    SQLUINTEGER dead = SQL_CD_FALSE;
    deadAttribute = SQL_SUCCEEDED(SQLGetConnectAttrW(dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr));

    // Some drivers refuse row arrays, and some accept the call but keep one
    // row: read the attribute back before trusting it.
    blockFetch = false;
    if (!canReread)
        return;
    try {
        Handle stmt(SQL_HANDLE_STMT, dbc.get());
        const SQLRETURN rc = SQLSetStmtAttrW(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                             reinterpret_cast<SQLPOINTER>(kRowArraySize), 0);
        SQLULEN readBack = 0;
        if (rc == SQL_SUCCESS
            && SQL_SUCCEEDED(SQLGetStmtAttrW(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, &readBack, 0, nullptr)))
            blockFetch = readBack == kRowArraySize;
    } catch (const OdbcFailure &) {
        blockFetch = false;
    }
}

bool Connection::Impl::isDead() const
{
    if (!deadAttribute || !dbc)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!SQL_SUCCEEDED(SQLGetConnectAttrW(dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return false;
    return dead == SQL_CD_TRUE;
}

ExecOutcome Connection::Execute(QStringView sql)
{
    ExecOutcome outcome;
    if (!d->open) {
        outcome.description = QStringLiteral("The connection is not open.");
        return outcome;
    }
    try {
        Handle stmt(SQL_HANDLE_STMT, d->dbc.get());
        const QString text = sql.toString();
        SQLRETURN rc = SQLExecDirectW(stmt.get(), wide(text), SQLINTEGER(text.size()));
        stmt.check(rc, "SQLExecDirect", SQL_NO_DATA);

        QList<std::shared_ptr<ResultSet>> sets;
        while (true) {
            SQLSMALLINT columns = 0;
            if (rc != SQL_NO_DATA)
                stmt.check(SQLNumResultCols(stmt.get(), &columns), "SQLNumResultCols");
            if (columns > 0)
                sets.append(d->fetch(stmt, columns));
            if (!d->moreResults)
                break;
            rc = SQLMoreResults(stmt.get());
            if (rc == SQL_NO_DATA)
                break;
            stmt.check(rc, "SQLMoreResults");
        }
        if (!sets.isEmpty()) {
            outcome.results = sets.takeFirst();
            outcome.moreResults = std::move(sets);
        }
        outcome.ok = true;
    } catch (const OdbcFailure &failure) {
        outcome.description = failure.description;
    } catch (const std::bad_alloc &) {
        outcome.description = QStringLiteral("Not enough memory to hold the rows of the statement.");
    } catch (const std::length_error &e) {
        outcome.description = QString::fromUtf8(e.what());
    }
    return outcome;
}

std::shared_ptr<ResultSet> Connection::Impl::fetch(const Handle &stmt, SQLSMALLINT columnCount)
{
    QList<FieldInfo> fields;
    std::vector<BoundColumn> bound(static_cast<size_t>(columnCount));
    bool allBindable = true;
    std::vector<SQLWCHAR> name(256);
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columnCount); ++c) {
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        stmt.check(SQLDescribeColW(stmt.get(), c, name.data(), SQLSMALLINT(name.size()), &nameLength,
                                   &type, &size, &digits, &nullable),
                   "SQLDescribeCol");
        if (nameLength >= SQLSMALLINT(name.size())) {
            name.resize(size_t(nameLength) + 1);
            stmt.check(SQLDescribeColW(stmt.get(), c, name.data(), SQLSMALLINT(name.size()),
                                       &nameLength, &type, &size, &digits, &nullable),
                       "SQLDescribeCol");
        }
        nameLength = std::clamp<SQLSMALLINT>(nameLength, 0, SQLSMALLINT(name.size() - 1));
        FieldInfo f;
        f.Name = fromWide(name.data(), nameLength);
        f.DefinedSize = int64_t(size);
        f.SqlType = type;
        fields.append(f);
        bound[size_t(c - 1)].width = boundWidth(type, size);
        if (bound[size_t(c - 1)].width == 0)
            allBindable = false;
    }

    auto rs = std::make_shared<ResultSet>(std::move(fields));
    // Bound block fetch only when every column fits a buffer; otherwise (and
    // for drivers without row arrays) every value is read with SQLGetData.
    if (blockFetch && allBindable)
        fetchBlocks(stmt, *rs, bound);
    else
        fetchRows(stmt, *rs, columnCount);
    rs->squeeze();
    return rs;
}

void Connection::Impl::fetchBlocks(const Handle &stmt, ResultSet &rs, std::vector<BoundColumn> &cols)
{
    stmt.check(SQLSetStmtAttrW(stmt.get(), SQL_ATTR_ROW_BIND_TYPE,
                               reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
               "SQLSetStmtAttr");
    stmt.check(SQLSetStmtAttrW(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE,
                               reinterpret_cast<SQLPOINTER>(kRowArraySize), 0),
               "SQLSetStmtAttr");
    SQLULEN arraySize = 0;
    stmt.check(SQLGetStmtAttrW(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, &arraySize, 0, nullptr),
               "SQLGetStmtAttr");
    if (arraySize != kRowArraySize) {
        fetchRows(stmt, rs, qsizetype(cols.size()));
        return;
    }
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(kRowArraySize);
    stmt.check(SQLSetStmtAttrW(stmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "SQLSetStmtAttr");
    stmt.check(SQLSetStmtAttrW(stmt.get(), SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), "SQLSetStmtAttr");
    for (size_t c = 0; c < cols.size(); ++c) {
        BoundColumn &b = cols[c];
        b.data.assign(size_t(b.width + 1) * kRowArraySize, 0);
        b.indicators.assign(kRowArraySize, 0);
        stmt.check(SQLBindCol(stmt.get(), SQLUSMALLINT(c + 1), SQL_C_WCHAR, b.data.data(),
                              SQLLEN((b.width + 1) * sizeof(SQLWCHAR)), b.indicators.data()),
                   "SQLBindCol");
    }
    const qsizetype n = qsizetype(cols.size());
    std::vector<SQLWCHAR> piece;
    while (true) {
        fetched = 0;
        const SQLRETURN rc = stmt.check(SQLFetch(stmt.get()), "SQLFetch", SQL_NO_DATA);
        if (rc == SQL_NO_DATA)
            break;
        for (SQLULEN r = 0; r < fetched; ++r) {
            if (status[r] == SQL_ROW_NOROW)
                continue;
            if (status[r] == SQL_ROW_ERROR)
                throw OdbcFailure{odbc::diagnostics(SQL_HANDLE_STMT, stmt.get())};
            for (qsizetype c = 0; c < n; ++c) {
                BoundColumn &b = cols[size_t(c)];
                const SQLLEN ind = b.indicators[r];
                const auto *text = reinterpret_cast<const char16_t *>(b.data.data() + r * (b.width + 1));
                if (ind == SQL_NULL_DATA) {
                    rs.setNull(c);
                } else if (ind == SQL_NO_TOTAL || ind < 0 || SQLULEN(ind) / sizeof(SQLWCHAR) > b.width) {
                    // Longer than the declared size (SQLite does not enforce
                    // it): read the whole value again at that row.
                    stmt.check(SQLSetPos(stmt.get(), SQLSETPOSIROW(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                               "SQLSetPos");
                    readLong(stmt, rs, SQLUSMALLINT(c + 1), piece);
                } else {
                    rs.setValue(c, text, qsizetype(ind / SQLLEN(sizeof(SQLWCHAR))));
                }
            }
            rs.finishRow();
        }
    }
    SQLFreeStmt(stmt.get(), SQL_UNBIND);
}

void Connection::Impl::fetchRows(const Handle &stmt, ResultSet &rs, qsizetype columnCount)
{
    std::vector<SQLWCHAR> buffer(static_cast<size_t>(kGetDataChars));
    while (true) {
        const SQLRETURN rc = stmt.check(SQLFetch(stmt.get()), "SQLFetch", SQL_NO_DATA);
        if (rc == SQL_NO_DATA)
            break;
        // Strictly left to right: some drivers allow nothing else.
        for (qsizetype c = 0; c < columnCount; ++c)
            readLong(stmt, rs, SQLUSMALLINT(c + 1), buffer);
        rs.finishRow();
    }
}

// Reads one value with SQLGetData, in pieces when it does not fit.
void Connection::Impl::readLong(const Handle &stmt, ResultSet &rs, SQLUSMALLINT column,
                                std::vector<SQLWCHAR> &buffer)
{
    if (buffer.size() < size_t(kGetDataChars))
        buffer.resize(size_t(kGetDataChars));
    const qsizetype col = qsizetype(column) - 1;
    while (true) {
        SQLLEN ind = 0;
        const SQLLEN bytes = SQLLEN(buffer.size() * sizeof(SQLWCHAR));
        const SQLRETURN rc = stmt.check(
            SQLGetData(stmt.get(), column, SQL_C_WCHAR, buffer.data(), bytes, &ind), "SQLGetData",
            SQL_NO_DATA);
        if (rc == SQL_NO_DATA)
            break; // every piece has been read
        if (ind == SQL_NULL_DATA) {
            rs.setNull(col);
            return;
        }
        const qsizetype room = qsizetype(buffer.size()) - 1;
        // Only a driver that says so has more to give: asking again after a
        // plain success could return the same piece for ever.
        const bool truncated = rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= bytes);
        qsizetype chars = truncated ? room : qsizetype(ind / SQLLEN(sizeof(SQLWCHAR)));
        chars = std::clamp<qsizetype>(chars, 0, room);
        rs.appendToValue(col, reinterpret_cast<const char16_t *>(buffer.data()), chars);
        if (!truncated)
            break;
        // Knowing the rest's size, take it in one more piece.
        if (ind != SQL_NO_TOTAL) {
            const size_t rest = size_t(ind / SQLLEN(sizeof(SQLWCHAR))) - size_t(chars) + 1;
            if (rest > buffer.size())
                buffer.resize(std::min<size_t>(rest, size_t(64) << 20));
        } else if (buffer.size() < (size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
        }
    }
    rs.endValue(col);
}

} // namespace cvls
