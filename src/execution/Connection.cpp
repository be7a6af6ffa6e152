#include "execution/Connection.h"

#include "connections/ConnectionStrings.h"
#include "execution/DriverProbe.h"
#include "execution/OdbcHandle.h"
#include "execution/ResultSet.h"
#include "execution/RowReceiver.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace cvls {

using odbc::DriverText;
using odbc::fromWide;
using odbc::Handle;
using odbc::OdbcFailure;
using odbc::wide;

namespace {

// Rows per block fetch and the text width above which a column's buffer gets
// the size of a long column's instead of its declared width.
constexpr SQLULEN kRowArraySize = 512;
constexpr size_t kBlockBytes = size_t(8) << 20;
constexpr SQLULEN kMaxBoundChars = 2048;
// Bytes bound for long columns and columns of unknown size; longer values
// are read again whole with SQLGetData. Small on purpose: some drivers clear
// the whole buffer for every value they copy.
constexpr SQLULEN kLongBoundBytes = 512;
// First piece size, in bytes, for values read with SQLGetData.
constexpr size_t kGetDataBytes = 4096;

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

// Characters a column's text needs when bound, terminator excluded; 0 when
// its declared size says nothing useful (long columns, size 0, very wide).
SQLULEN declaredWidth(SQLSMALLINT type, SQLULEN size)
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

// A completed connection string as the driver returned it: used only when it
// looks like one (some drivers return nothing or an unset buffer).
bool isUsableOutString(QStringView text)
{
    if (text.isEmpty())
        return false;
    bool hasEquals = false;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x20 || c == 0x7f || c == 0xfffd || c >= 0xfff0)
            return false;
        if (c == u'=')
            hasEquals = true;
    }
    return hasEquals;
}

// Builds a client-side result set from the rows as they arrive.
class ResultSetBuilder final : public RowReceiver
{
public:
    std::shared_ptr<ResultSet> take() { return std::move(mSet); }

    void beginResult(qsizetype, const QList<FieldInfo> &fields) override
    {
        mSet = std::make_shared<ResultSet>(fields);
    }
    void utf8Value(qsizetype column, const char *text, qsizetype bytes) override
    {
        mSet->setValueUtf8(column, text, bytes);
    }
    void utf16Value(qsizetype column, const char16_t *text, qsizetype units) override
    {
        mSet->setValue(column, text, units);
    }
    void nullValue(qsizetype column) override { mSet->setNull(column); }
    void endRow() override { mSet->finishRow(); }
    void endResult() override { mSet->squeeze(); }

private:
    std::shared_ptr<ResultSet> mSet;
};

// A bound column: one buffer of rows * (capacity + 1) code units.
struct BoundColumn
{
    SQLULEN capacity = 0; // code units, terminator excluded
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
};

} // namespace

struct Connection::Impl
{
    Handle env;
    Handle dbc;
    bool open = false;
    bool incrementalResults = false;
    int loginTimeout = 0;
    QString lastString;     // given to the last Open
    QString reportedString; // the driver's completed string, our additions removed
    QString driver;
    // Capabilities, probed once per connection.
    bool narrow = false; // 8-bit entry points, UTF-8 text
    bool blockFetch = false;
    bool boundReread = false; // SQLGetData may read a bound column again
    bool moreResults = true;
    bool deadAttribute = false;

    void connect(const QString &full, bool narrowCall, QString &completed);
    void probe();
    bool isDead() const;
    ExecOutcome execute(QStringView sql, RowReceiver *stream);
    QList<FieldInfo> describe(const Handle &stmt, SQLSMALLINT columnCount) const;
    qsizetype fetch(const Handle &stmt, const QList<FieldInfo> &fields, RowReceiver &out);
    qsizetype fetchBound(const Handle &stmt, const QList<FieldInfo> &fields, const std::vector<SQLULEN> &capacities,
                         SQLULEN rows, RowReceiver &out);
    qsizetype fetchUnbound(const Handle &stmt, qsizetype columnCount, RowReceiver &out);
    void readWhole(const Handle &stmt, SQLUSMALLINT column, std::vector<char> &scratch, RowReceiver &out);

    size_t unit() const { return narrow ? 1 : sizeof(SQLWCHAR); }
    void deliver(RowReceiver &out, qsizetype column, const char *data, size_t bytes) const
    {
        if (narrow)
            out.utf8Value(column, data, qsizetype(bytes));
        else
            out.utf16Value(column, reinterpret_cast<const char16_t *>(data), qsizetype(bytes / sizeof(SQLWCHAR)));
    }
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

    try {
        if (!d->env) {
            d->env = Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
            d->env.check(SQLSetEnvAttr(d->env.get(), SQL_ATTR_ODBC_VERSION,
                                       reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                         "SQLSetEnvAttr");
        }
        const QString library = odbc::DriverLibraryFor(full);
        if (d->incrementalResults && QFileInfo(library).fileName().contains(QLatin1String("sqlite3odbc"))
            && AttributeValue(full, u"StepAPI").isEmpty() && odbc::DataSourceValue(full, "StepAPI").isEmpty())
            append(u"StepAPI", u"1");
        bool narrowCall = odbc::TextInterfaceOf(library) == DriverText::Narrow;
        QString completed;
        d->connect(full, narrowCall, completed);
        d->open = true;
        // The library the driver manager really loaded has the last word;
        // connecting through the other interface would leave text to the
        // driver manager's conversions.
        const DriverText loaded = odbc::TextInterfaceOf(odbc::LoadedDriverLibrary(d->dbc.get(), narrowCall));
        if (loaded != DriverText::Unknown && (loaded == DriverText::Narrow) != narrowCall) {
            narrowCall = !narrowCall;
            SQLDisconnect(d->dbc.get());
            d->open = false;
            d->dbc.reset();
            d->connect(full, narrowCall, completed);
            d->open = true;
        }
        full.fill(u' ');
        d->narrow = narrowCall;

        if (isUsableOutString(completed)) {
            if (!userId.isEmpty())
                completed = RemoveAttributes(completed, kUserKeys);
            // A typed password comes back too (PostgreSQL echoes it); the
            // program never needs it again.
            completed = RemoveAttributes(completed, kPasswordKeys);
            d->reportedString = completed;
        } else {
            d->reportedString = connectionString;
        }
        completed.fill(u' ');
        d->probe();
        return true;
    } catch (const OdbcFailure &failure) {
        full.fill(u' ');
        if (description)
            *description = failure.description;
        Close();
        return false;
    }
}

// Allocates the connection handle and connects; throws on failure.
void Connection::Impl::connect(const QString &full, bool narrowCall, QString &completed)
{
    {
        odbc::ScopedCharacterType characterType(narrowCall);
        dbc = Handle(SQL_HANDLE_DBC, env.get(), narrowCall);
    }
    // A hint only: a driver that refuses it still connects.
    if (loginTimeout > 0)
        SQLSetConnectAttr(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout)), SQL_IS_UINTEGER);
    completed.clear();
    if (narrowCall) {
        QByteArray in = full.toUtf8();
        QByteArray out(16384, '\0');
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnect(dbc.get(), nullptr, reinterpret_cast<SQLCHAR *>(in.data()),
                                              SQLSMALLINT(std::min<qsizetype>(in.size(), 32767)),
                                              reinterpret_cast<SQLCHAR *>(out.data()), SQLSMALLINT(out.size()),
                                              &outLength, SQL_DRIVER_NOPROMPT);
        in.fill(' ');
        if (SQL_SUCCEEDED(rc) && outLength > 0 && outLength < out.size() && out[outLength] == '\0')
            completed = QString::fromUtf8(out.constData(), outLength);
        out.fill('\0');
        dbc.check(rc, "SQLDriverConnect");
        return;
    }
    std::vector<SQLWCHAR> out(8192, 0);
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc.get(), nullptr, wide(full),
                                           SQLSMALLINT(std::min<qsizetype>(full.size(), 32767)), out.data(),
                                           SQLSMALLINT(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc) && outLength > 0 && size_t(outLength) < out.size() && out[size_t(outLength)] == 0)
        completed = fromWide(out.data(), outLength);
    std::fill(out.begin(), out.end(), 0);
    dbc.check(rc, "SQLDriverConnect");
}

void Connection::setIncrementalResults(bool enabled) noexcept
{
    d->incrementalResults = enabled;
}

void Connection::setLoginTimeout(int seconds) noexcept
{
    d->loginTimeout = std::max(0, seconds);
}

void Connection::Close() noexcept
{
    if (d->dbc) {
        if (d->open)
            SQLDisconnect(d->dbc.get());
        d->dbc.reset();
    }
    d->open = false;
    d->narrow = false;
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

bool Connection::usesEightBitText() const noexcept
{
    return d->narrow;
}

QString Connection::driverName() const
{
    return d->driver;
}

void Connection::Impl::probe()
{
    SQLSMALLINT length = 0;
    if (narrow) {
        char name[256] = {};
        if (SQL_SUCCEEDED(SQLGetInfo(dbc.get(), SQL_DRIVER_NAME, name, sizeof name, &length)))
            driver = QString::fromUtf8(name, std::clamp<qsizetype>(length, 0, 255));
    } else {
        SQLWCHAR name[256] = {};
        if (SQL_SUCCEEDED(SQLGetInfoW(dbc.get(), SQL_DRIVER_NAME, name, sizeof name, &length)))
            driver = fromWide(name, std::clamp<qsizetype>(length / 2, 0, 255));
    }

    SQLUINTEGER extensions = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc.get(), SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)))
        extensions = 0;

    auto hasFunction = [this](SQLUSMALLINT function) {
        SQLUSMALLINT supported = SQL_FALSE;
        return SQL_SUCCEEDED(SQLGetFunctions(dbc.get(), function, &supported)) && supported == SQL_TRUE;
    };
    moreResults = hasFunction(SQL_API_SQLMORERESULTS);
    // A bound value longer than its buffer (SQLite does not enforce declared
    // sizes) is read again with SQLGetData; without that ability every value
    // is read with SQLGetData alone.
    boundReread = (extensions & SQL_GD_BOUND) != 0;
    const bool canRereadInBlock = hasFunction(SQL_API_SQLSETPOS) && (extensions & SQL_GD_BLOCK) && boundReread;

    SQLUINTEGER dead = SQL_CD_FALSE;
    deadAttribute = SQL_SUCCEEDED(SQLGetConnectAttr(dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr));

    // Some drivers refuse row arrays, and some accept the call but keep one
    // row: read the attribute back before trusting it.
    blockFetch = false;
    if (!canRereadInBlock)
        return;
    try {
        Handle stmt(SQL_HANDLE_STMT, dbc.get(), narrow);
        const SQLRETURN rc = SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                            reinterpret_cast<SQLPOINTER>(kRowArraySize), 0);
        SQLULEN readBack = 0;
        if (rc == SQL_SUCCESS
            && SQL_SUCCEEDED(SQLGetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, &readBack, 0, nullptr)))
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
    if (!SQL_SUCCEEDED(SQLGetConnectAttr(dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return false;
    return dead == SQL_CD_TRUE;
}

ExecOutcome Connection::Execute(QStringView sql)
{
    return d->execute(sql, nullptr);
}

ExecOutcome Connection::Execute(QStringView sql, RowReceiver &receiver)
{
    return d->execute(sql, &receiver);
}

ExecOutcome Connection::Impl::execute(QStringView sql, RowReceiver *stream)
{
    ExecOutcome outcome;
    if (!open) {
        outcome.description = QStringLiteral("The connection is not open.");
        return outcome;
    }
    try {
        Handle stmt(SQL_HANDLE_STMT, dbc.get(), narrow);
        SQLRETURN rc;
        if (narrow) {
            QByteArray text = sql.toUtf8();
            rc = SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR *>(text.data()), SQLINTEGER(text.size()));
        } else {
            const QString text = sql.toString();
            rc = SQLExecDirectW(stmt.get(), wide(text), SQLINTEGER(text.size()));
        }
        stmt.check(rc, "SQLExecDirect", SQL_NO_DATA);

        QList<std::shared_ptr<ResultSet>> sets;
        while (true) {
            SQLSMALLINT columns = 0;
            if (rc != SQL_NO_DATA)
                stmt.check(SQLNumResultCols(stmt.get(), &columns), "SQLNumResultCols");
            if (columns > 0) {
                const QList<FieldInfo> fields = describe(stmt, columns);
                if (stream) {
                    stream->beginResult(sets.size(), fields);
                    const qsizetype rows = fetch(stmt, fields, *stream);
                    stream->endResult();
                    auto described = std::make_shared<ResultSet>(fields);
                    described->markStreamed(rows);
                    sets.append(std::move(described));
                } else {
                    ResultSetBuilder builder;
                    builder.beginResult(sets.size(), fields);
                    fetch(stmt, fields, builder);
                    builder.endResult();
                    sets.append(builder.take());
                }
            }
            if (!moreResults)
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

QList<FieldInfo> Connection::Impl::describe(const Handle &stmt, SQLSMALLINT columnCount) const
{
    QList<FieldInfo> fields;
    // Room for a name in either width; a longer one is asked for again.
    std::vector<SQLWCHAR> name(256);
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columnCount); ++c) {
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        auto describeColumn = [&] {
            const SQLSMALLINT room = SQLSMALLINT(narrow ? name.size() * sizeof(SQLWCHAR) : name.size());
            return narrow ? SQLDescribeCol(stmt.get(), c, reinterpret_cast<SQLCHAR *>(name.data()), room,
                                           &nameLength, &type, &size, &digits, &nullable)
                          : SQLDescribeColW(stmt.get(), c, name.data(), room, &nameLength, &type, &size, &digits,
                                            &nullable);
        };
        stmt.check(describeColumn(), "SQLDescribeCol");
        const size_t roomUnits = narrow ? name.size() * sizeof(SQLWCHAR) : name.size();
        if (nameLength >= SQLSMALLINT(std::min<size_t>(roomUnits, 32767))) {
            name.resize(std::min<size_t>(size_t(nameLength) + 2, 32767));
            stmt.check(describeColumn(), "SQLDescribeCol");
        }
        FieldInfo f;
        if (narrow) {
            const qsizetype room = qsizetype(name.size() * sizeof(SQLWCHAR)) - 1;
            f.Name = QString::fromUtf8(reinterpret_cast<const char *>(name.data()),
                                       std::clamp<qsizetype>(nameLength, 0, room));
        } else {
            f.Name = fromWide(name.data(), std::clamp<qsizetype>(nameLength, 0, qsizetype(name.size()) - 1));
        }
        f.DefinedSize = int64_t(size);
        f.SqlType = type;
        fields.append(f);
    }
    return fields;
}

// Bound buffers whenever the driver can read a cut value again (a block of
// rows at once where it allows, else one row per fetch); otherwise every
// value with SQLGetData.
qsizetype Connection::Impl::fetch(const Handle &stmt, const QList<FieldInfo> &fields, RowReceiver &out)
{
    if (!boundReread)
        return fetchUnbound(stmt, fields.size(), out);
    std::vector<SQLULEN> capacities;
    size_t rowBytes = 0;
    for (const FieldInfo &f : fields) {
        const SQLULEN chars = declaredWidth(SQLSMALLINT(f.SqlType), SQLULEN(std::max<int64_t>(f.DefinedSize, 0)));
        SQLULEN capacity;
        if (chars == 0)
            capacity = kLongBoundBytes / unit() - 1;
        else // UTF-8 takes up to four bytes per character of a text column
            capacity = narrow && isCharType(SQLSMALLINT(f.SqlType)) ? chars * 4 : chars;
        capacities.push_back(capacity);
        rowBytes += (capacity + 1) * unit() + sizeof(SQLLEN);
    }
    // A block of rows within a fixed budget, so that a result of many wide
    // columns does not take a great deal of memory for its buffers.
    const SQLULEN rows = blockFetch ? std::clamp<SQLULEN>(kBlockBytes / std::max<size_t>(rowBytes, 1), 1, kRowArraySize) : 1;
    return fetchBound(stmt, fields, capacities, rows, out);
}

qsizetype Connection::Impl::fetchBound(const Handle &stmt, const QList<FieldInfo> &fields,
                                       const std::vector<SQLULEN> &capacities, SQLULEN rows, RowReceiver &out)
{
    const SQLSMALLINT cType = narrow ? SQL_C_CHAR : SQL_C_WCHAR;
    const size_t unitBytes = unit();
    SQLULEN fetched = 1;
    std::vector<SQLUSMALLINT> status;
    if (rows > 1) {
        stmt.check(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_BIND_TYPE,
                                  reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
                   "SQLSetStmtAttr");
        stmt.check(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0),
                   "SQLSetStmtAttr");
        SQLULEN arraySize = 0;
        stmt.check(SQLGetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, &arraySize, 0, nullptr), "SQLGetStmtAttr");
        if (arraySize != rows) {
            // Taken with another size: back to one row, which every driver does.
            stmt.check(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0),
                       "SQLSetStmtAttr");
            return fetchBound(stmt, fields, capacities, 1, out);
        }
        status.assign(rows, SQL_ROW_SUCCESS);
        stmt.check(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "SQLSetStmtAttr");
        stmt.check(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), "SQLSetStmtAttr");
    }

    const qsizetype n = fields.size();
    std::vector<BoundColumn> cols(static_cast<size_t>(n));
    for (qsizetype c = 0; c < n; ++c) {
        BoundColumn &b = cols[size_t(c)];
        b.capacity = capacities[size_t(c)];
        b.data.assign(size_t(b.capacity + 1) * unitBytes * rows, 0);
        b.indicators.assign(rows, 0);
        stmt.check(SQLBindCol(stmt.get(), SQLUSMALLINT(c + 1), cType, b.data.data(),
                              SQLLEN((b.capacity + 1) * unitBytes), b.indicators.data()),
                   "SQLBindCol");
    }

    std::vector<char> scratch;
    qsizetype total = 0;
    while (true) {
        if (rows > 1)
            fetched = 0;
        const SQLRETURN rc = stmt.check(SQLFetch(stmt.get()), "SQLFetch", SQL_NO_DATA);
        if (rc == SQL_NO_DATA)
            break;
        for (SQLULEN r = 0; r < fetched; ++r) {
            if (rows > 1) {
                if (status[r] == SQL_ROW_NOROW)
                    continue;
                if (status[r] == SQL_ROW_ERROR)
                    throw OdbcFailure{odbc::diagnostics(SQL_HANDLE_STMT, stmt.get(), narrow)};
            }
            bool positioned = false;
            for (qsizetype c = 0; c < n; ++c) {
                BoundColumn &b = cols[size_t(c)];
                const SQLLEN ind = b.indicators[r];
                if (ind == SQL_NULL_DATA) {
                    out.nullValue(c);
                } else if (ind == SQL_NO_TOTAL || ind < 0 || SQLULEN(ind) / unitBytes > b.capacity) {
                    // Longer than its buffer: read the whole value again at its row.
                    if (rows > 1 && !positioned) {
                        stmt.check(SQLSetPos(stmt.get(), SQLSETPOSIROW(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                                   "SQLSetPos");
                        positioned = true;
                    }
                    readWhole(stmt, SQLUSMALLINT(c + 1), scratch, out);
                } else {
                    deliver(out, c, b.data.data() + r * (b.capacity + 1) * unitBytes, size_t(ind));
                }
            }
            out.endRow();
            ++total;
        }
    }
    SQLFreeStmt(stmt.get(), SQL_UNBIND);
    return total;
}

qsizetype Connection::Impl::fetchUnbound(const Handle &stmt, qsizetype columnCount, RowReceiver &out)
{
    std::vector<char> scratch;
    qsizetype total = 0;
    while (true) {
        const SQLRETURN rc = stmt.check(SQLFetch(stmt.get()), "SQLFetch", SQL_NO_DATA);
        if (rc == SQL_NO_DATA)
            break;
        // Strictly left to right: some drivers allow nothing else.
        for (qsizetype c = 0; c < columnCount; ++c)
            readWhole(stmt, SQLUSMALLINT(c + 1), scratch, out);
        out.endRow();
        ++total;
    }
    return total;
}

// Reads one value with SQLGetData, in pieces when it does not fit, and
// hands it over whole.
void Connection::Impl::readWhole(const Handle &stmt, SQLUSMALLINT column, std::vector<char> &scratch,
                                 RowReceiver &out)
{
    const SQLSMALLINT cType = narrow ? SQL_C_CHAR : SQL_C_WCHAR;
    const size_t unitBytes = unit();
    if (scratch.size() < kGetDataBytes)
        scratch.resize(kGetDataBytes);
    size_t have = 0;
    while (true) {
        SQLLEN ind = 0;
        const size_t room = scratch.size() - have;
        const SQLRETURN rc = stmt.check(SQLGetData(stmt.get(), column, cType, scratch.data() + have,
                                                   SQLLEN(room), &ind),
                                        "SQLGetData", SQL_NO_DATA);
        if (rc == SQL_NO_DATA)
            break; // every piece has been read
        if (ind == SQL_NULL_DATA) {
            out.nullValue(qsizetype(column) - 1);
            return;
        }
        const size_t usable = (room - unitBytes) / unitBytes * unitBytes;
        // Only a driver that says so has more to give: asking again after a
        // plain success could return the same piece for ever.
        const bool truncated = rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || size_t(ind) > room - unitBytes);
        size_t got = truncated ? usable : std::min(size_t(std::max<SQLLEN>(ind, 0)), usable);
        got = got / unitBytes * unitBytes;
        have += got;
        if (!truncated)
            break;
        // Knowing the rest's size, take it in one more piece.
        const size_t wanted = ind == SQL_NO_TOTAL ? scratch.size() * 2 : have + size_t(ind) - got + unitBytes;
        scratch.resize(std::max(wanted, have + kGetDataBytes));
    }
    deliver(out, qsizetype(column) - 1, scratch.data(), have);
}

} // namespace cvls
