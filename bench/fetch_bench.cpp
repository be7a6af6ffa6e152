// Fetching a million rows from the SQLite ODBC driver into a result set,
// against a bare block-fetch loop over the same query that keeps nothing.
#include "BenchData.h"
#include "MemoryMeter.h"

#include "connections/ConnectionStrings.h"
#include "execution/Connection.h"
#include "execution/ResultSet.h"

#include <benchmark/benchmark.h>

#include <QStandardPaths>

#include <sql.h>
#include <sqlext.h>
#include <vector>

using namespace cvls;

namespace {

// Both benchmarks run this text, so their times compare. Its four columns are what the bare loop
// sizes its buffers and bindings for.
const char16_t kQuery[] = u"select id, name, price, note from big";

// Leaves when there is no database: every benchmark here needs it.
QString benchDatabase()
{
    const QString path = bench::MillionRowDatabase();
    if (path.isEmpty()) {
        std::fprintf(stderr, "cannot create the benchmark database\n");
        std::exit(1);
    }
    return path;
}

QString connectionString()
{
    return QStringLiteral("Driver=%1;Database=%2").arg(bench::SqliteDriverPath(), benchDatabase());
}

void BM_FetchIntoResultSet(benchmark::State &state)
{
    Connection conn;
    QString error;
    if (!conn.Open(connectionString(), {}, {}, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    int64_t rows = 0, payload = 0, held = 0, reported = 0, peak = 0;
    for (auto _ : state) {
        // Taken anew in each round, after the previous outcome was destroyed at the end of its
        // scope, so the figures cover this result alone and leave out the connection opened before
        // the loop.
        const int64_t before = bench::heapCounters().live;
        bench::resetHeapPeak();
        ExecOutcome o = conn.Execute(QStringView(kQuery));
        if (!o.ok || !o.results) {
            state.SkipWithError(qPrintable(o.description));
            return;
        }
        // Must be read while o is alive: its destructor gives the result's memory back.
        held = bench::heapCounters().live - before;
        peak = bench::heapCounters().peak - before;
        rows = o.results->rowCount();
        payload = o.results->payloadBytes();
        reported = o.results->memoryBytes();
        benchmark::DoNotOptimize(o);
    }
    state.counters["rows"] = double(rows);
    state.counters["payload_MB"] = double(payload) / 1e6;
    state.counters["held_MB"] = double(held) / 1e6;
    state.counters["held_x_payload"] = double(held) / double(payload);
    state.counters["own_count_x_payload"] = double(reported) / double(payload);
    // Includes the driver's own copy of the whole result while it runs.
    state.counters["peak_with_driver_MB"] = double(peak) / 1e6;
}

// What any ODBC program must at least do for this query: execute and block
// fetch into bound UTF-16 buffers, keeping nothing.
void BM_BareBlockFetch(benchmark::State &state)
{
    // May have to create the database first, so it stays outside the timed loop.
    const QString cs = connectionString();
    SQLHENV env;
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC wants the version set before a connection handle is allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, (SQLWCHAR *)cs.utf16(), SQLSMALLINT(cs.size()), nullptr, 0,
                                         nullptr, SQL_DRIVER_NOPROMPT))) {
        state.SkipWithError("cannot connect");
        return;
    }
    constexpr SQLULEN kArray = 512;
    constexpr SQLLEN kWidth = 256;
    // One flat block, column after column: 4 * 512 * 256 = 524288 units. Column 2 starts at unit
    // 262144 and its lengths at ind[1024]; each next row lies 256 units further.
    std::vector<SQLWCHAR> data(size_t(4 * kArray * kWidth));
    std::vector<SQLLEN> ind(4 * kArray);
    int64_t rows = 0;
    for (auto _ : state) {
        SQLHSTMT stmt;
        // Attributes and bindings belong to the statement handle, so each round sets them again.
        // The driver writes through the address of fetched, which must outlive the fetching.
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLULEN fetched = 0;
        SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArray), 0);
        SQLSetStmtAttrW(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        // ODBC numbers columns from 1. The width is passed in bytes; a longer text is cut and
        // reported as success with info, which the fetch loop accepts.
        for (int c = 0; c < 4; ++c)
            SQLBindCol(stmt, SQLUSMALLINT(c + 1), SQL_C_WCHAR, &data[size_t(c) * kArray * kWidth],
                       kWidth * SQLLEN(sizeof(SQLWCHAR)), &ind[size_t(c) * kArray]);
        SQLExecDirectW(stmt, (SQLWCHAR *)kQuery, SQL_NTS);
        rows = 0;
        // Adds the count the driver reports, since the last block is rarely full: a million rows
        // make 1953 blocks of 512 and one of 64.
        while (SQL_SUCCEEDED(SQLFetch(stmt)))
            rows += int64_t(fetched);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    // The order is fixed: a connection must be closed before its handle is freed, and the
    // environment goes last.
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

} // namespace

BENCHMARK(BM_BareBlockFetch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FetchIntoResultSet)->Unit(benchmark::kMillisecond)->Iterations(3);
