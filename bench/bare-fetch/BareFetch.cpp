// The floor for fetching a result through an ODBC driver: one statement,
// every column bound as text (8-bit by default, UTF-16 with --wide) in
// blocks of 512 rows, no conversion, no output but a count of rows and
// bytes. The benchmark scripts compare cvls-run with it. With --thread the
// loop runs on a second thread while the first waits, as a program that
// stays able to cancel does: the C library and drivers that lock then pay
// for atomic locks, which a single-threaded process is spared. With
// --getdata, one row at a time, every value read with SQLGetData in 1 MB
// pieces that are dropped: what the driver alone takes to hand over a big
// value (text as UTF-16 when --wide is given too).
//   bare-fetch CONNECTION_STRING QUERY [--wide] [--getdata] [--thread]
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr SQLULEN kRows = 512;
constexpr SQLULEN kMaxColumnBytes = 4096;

void fail(SQLSMALLINT type, SQLHANDLE handle, const char *call)
{
    SQLCHAR state[6] = {}, message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    std::fprintf(stderr, "bare-fetch: %s failed: %s (%s)\n", call, message, state);
    std::exit(1);
}

struct Column
{
    std::vector<char> data;
    std::vector<SQLLEN> lengths;
    SQLLEN stride = 0;
};

int fetchAll(char **argv, bool wide, bool getData)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string connect = argv[1];
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(connect.data()), SQL_NTS, nullptr,
                                        0, nullptr, SQL_DRIVER_NOPROMPT)))
        fail(SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    std::string query = argv[2];
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(query.data()), SQL_NTS)))
        fail(SQL_HANDLE_STMT, stmt, "SQLExecDirect");

    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt, &count);
    if (getData) {
        // With --wide, text crosses as UTF-16 as cvls-run asks for it: some
        // drivers convert a whole value before handing over its first piece.
        std::vector<SQLSMALLINT> cTypes(size_t(count), SQL_C_BINARY);
        for (SQLUSMALLINT c = 1; wide && c <= SQLUSMALLINT(count); ++c) {
            SQLLEN type = 0;
            SQLColAttribute(stmt, c, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type);
            if (type != SQL_BINARY && type != SQL_VARBINARY && type != SQL_LONGVARBINARY)
                cTypes[c - 1] = SQL_C_WCHAR;
        }
        std::vector<char> piece(size_t(1) << 20);
        long long rows = 0, bytes = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            ++rows;
            for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(count); ++c) {
                SQLLEN ind = 0;
                SQLRETURN rc;
                while ((rc = SQLGetData(stmt, c, cTypes[c - 1], piece.data(), SQLLEN(piece.size()), &ind))
                       == SQL_SUCCESS_WITH_INFO)
                    bytes += SQLLEN(piece.size());
                if (rc == SQL_SUCCESS && ind > 0)
                    bytes += ind;
            }
        }
        std::printf("%lld rows, %lld bytes\n", rows, bytes);
        return 0;
    }
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(kRows);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0)))
        fail(SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    std::vector<Column> columns(static_cast<size_t>(count));
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(count); ++c) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        Column &col = columns[c - 1];
        const SQLULEN unit = wide ? 2 : 1;
        col.stride = SQLLEN(std::min<SQLULEN>(std::max<SQLULEN>(size, 40) * (wide ? 2 : 4) + unit, kMaxColumnBytes));
        col.data.resize(size_t(col.stride) * kRows);
        col.lengths.resize(kRows);
        SQLBindCol(stmt, c, wide ? SQL_C_WCHAR : SQL_C_CHAR, col.data.data(), col.stride, col.lengths.data());
    }
    long long rows = 0, bytes = 0;
    while (true) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            fail(SQL_HANDLE_STMT, stmt, "SQLFetch");
        for (SQLULEN r = 0; r < fetched; ++r)
            for (const Column &col : columns)
                bytes += std::max<SQLLEN>(col.lengths[r], 0);
        rows += SQLLEN(fetched);
    }
    std::printf("%lld rows, %lld bytes\n", rows, bytes);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bare-fetch CONNECTION_STRING QUERY [--wide] [--getdata] [--thread]\n");
        return 2;
    }
    bool wide = false, getData = false, threaded = false;
    for (int i = 3; i < argc; ++i) {
        wide = wide || std::strcmp(argv[i], "--wide") == 0;
        getData = getData || std::strcmp(argv[i], "--getdata") == 0;
        threaded = threaded || std::strcmp(argv[i], "--thread") == 0;
    }
    if (!threaded)
        return fetchAll(argv, wide, getData);
    int result = 0;
    std::thread([&] { result = fetchAll(argv, wide, getData); }).join();
    return result;
}
