// The run history: what recording adds to a run of 100,000 statements on the
// SQLite ODBC driver (plain against recorded, same run), and how long a search
// over 1,000,000 recorded statements takes (a text found nowhere reads them
// all, or with the text index none; a common one stops at the newest 1000).
#include "BenchData.h"

#include "execution/BatchRunner.h"
#include "execution/Connection.h"
#include "execution/ErrorAction.h"
#include "history/RecordingExecutor.h"
#include "history/RunHistory.h"
#include "parsing/ScriptSplitter.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <optional>
#include <sqlite3.h>

using namespace cvls;

namespace {

constexpr int kStatements = 100000;
constexpr int kRecorded = 1000000;

StatementList manyStatements()
{
    QString script;
    script.reserve(kStatements * 24);
    for (int i = 0; i < kStatements; ++i)
        script += QStringLiteral("select %1\nGO\n").arg(i);
    StatementList list;
    SplitScript(list, script, QStringLiteral("GO"), false);
    return list;
}

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct RunTimes
{
    double wallMs = 0, runThreadMs = 0, otherThreadsMs = 0, tailMs = 0;
    bool allSucceeded = false;
};

// A database to run on and the statements of a run.
struct RunSetup
{
    QTemporaryDir dir;
    Connection conn;
    StatementList statements;

    bool ready(benchmark::State &state)
    {
        QString error;
        if (!conn.Open(QStringLiteral("Driver=%1;Database=%2/run.db").arg(bench::SqliteDriverPath(), dir.path()), {},
                       {}, &error)) {
            state.SkipWithError(qPrintable(error));
            return false;
        }
        statements = manyStatements();
        return true;
    }
    // One run of the statements into a new history (recorded or not), timed
    // from the first statement to the history closed: its final flush and
    // close are part of what recording costs.
    RunTimes run(bool recorded, benchmark::State *state)
    {
        if (state)
            state->PauseTiming();
        StatementList list = statements;
        // With its log: a log left beside a new file would be read into it.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(dir.path() + QStringLiteral("/history.sqlite3") + QLatin1String(suffix));
        std::optional<RunHistory> history(std::in_place, dir.path() + QStringLiteral("/history.sqlite3"));
        history->open(90);
        RecordingExecutor executor(conn, recorded ? &*history : nullptr, conn.ConnectionString(),
                                   QStringLiteral("/bench/many.sql"));
        int32_t action = eaContinue;
        RunTimes t;
        QElapsedTimer wall;
        const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        wall.start();
        if (state)
            state->ResumeTiming();
        const RunReport report = RunStatements(list, executor, action, {});
        QElapsedTimer closing;
        closing.start();
        history->flush();
        history.reset();
        t.tailMs = double(closing.nsecsElapsed()) / 1e6;
        t.wallMs = double(wall.nsecsElapsed()) / 1e6;
        const double thread1 = cpuMs(CLOCK_THREAD_CPUTIME_ID), process1 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        t.runThreadMs = thread1 - thread0;
        t.otherThreadsMs = (process1 - process0) - (thread1 - thread0);
        t.allSucceeded = report.successful == kStatements;
        return t;
    }
};

// state.range(0): 0 runs plainly, 1 records every statement. Besides the
// times, per run: the run thread's processor time, that of the other threads
// (the writer), and the wall time from the last statement to the history
// closed (its final flush and close), which a loaded machine shows apart.
void BM_Run100kStatements(benchmark::State &state)
{
    RunSetup setup;
    if (!setup.ready(state))
        return;
    const bool recorded = state.range(0) != 0;
    RunTimes sum;
    for (auto _ : state) {
        const RunTimes t = setup.run(recorded, &state);
        sum.runThreadMs += t.runThreadMs;
        sum.otherThreadsMs += t.otherThreadsMs;
        sum.tailMs += t.tailMs;
        if (!t.allSucceeded)
            state.SkipWithError("not every statement succeeded");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStatements);
    const double runs = double(state.iterations());
    state.counters["run_thread_ms"] = sum.runThreadMs / runs;
    state.counters["other_threads_ms"] = sum.otherThreadsMs / runs;
    state.counters["flush_close_ms"] = sum.tailMs / runs;
}

// What recording adds, as ratios: a plain and a recorded run in turns, the
// order swapped every round, so that both see the same load and the same
// drift of a shared machine. ratio_wall is the run's time (the goal is
// under 1.02); ratio_cpu counts every thread, the writer's included.
void BM_RecordingOverheadInTurns(benchmark::State &state)
{
    RunSetup setup;
    if (!setup.ready(state))
        return;
    // The first runs warm the driver and the file cache for both.
    setup.run(false, nullptr);
    setup.run(true, nullptr);
    double cpu[2] = {0, 0}, wall[2] = {0, 0};
    int round = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool recorded = (turn + round) % 2 != 0;
            const RunTimes t = setup.run(recorded, &state);
            cpu[recorded] += t.runThreadMs + t.otherThreadsMs;
            wall[recorded] += t.wallMs;
            if (!t.allSucceeded)
                state.SkipWithError("not every statement succeeded");
        }
        ++round;
    }
    const double n = double(state.iterations());
    state.counters["plain_cpu_ms"] = cpu[0] / n;
    state.counters["recorded_cpu_ms"] = cpu[1] / n;
    state.counters["plain_wall_ms"] = wall[0] / n;
    state.counters["recorded_wall_ms"] = wall[1] / n;
    state.counters["ratio_cpu"] = cpu[1] / cpu[0];
    state.counters["ratio_wall"] = wall[1] / wall[0];
}

// Rows as a run leaves them, without the text index; with it once a writer
// has been idle long enough.
QString recorded(QTemporaryDir &dir, int count, bool indexed)
{
    const QString path = dir.path() + QStringLiteral("/recorded%1.sqlite3").arg(count);
    RunHistory history(path);
    history.open(0);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        HistoryEntry e;
        e.when = now - (count - i);
        e.connection = QStringLiteral("DSN=source%1").arg(i % 5);
        e.scriptFile = QStringLiteral("/home/user/scripts/s%1.sql").arg(i % 50);
        e.statement = QStringLiteral("SELECT col_a, col_b, col_c FROM table_%1 WHERE id = %2 AND name LIKE 'abc%'")
                          .arg(i % 1000)
                          .arg(i);
        e.outcome = HistoryEntry::Outcome(i % 3);
        e.elapsedMs = i % 100;
        e.rowsAffected = -1;
        history.record(std::move(e));
    }
    history.flush();
    if (indexed && !history.waitUntilIdleWorkDone(600000))
        return {};
    return path;
}

// state.range(0): 0 a text found nowhere, 1 a text found everywhere, 2 a
// connection and an outcome, 3 a text found nowhere whose every three
// letters are found in many rows (the index narrows little).
void searchBench(benchmark::State &state, const QString &path)
{
    const RunHistory history(path);
    HistoryQuery query;
    if (state.range(0) == 0)
        query.text = QStringLiteral("no such text");
    else if (state.range(0) == 1)
        query.text = QStringLiteral("from TABLE_");
    else if (state.range(0) == 3)
        query.text = QStringLiteral("table_999 WHERE id = 5");
    else {
        query.connection = QStringLiteral("DSN=source3");
        query.outcome = HistoryEntry::Outcome::Failed;
    }
    size_t found = 0;
    for (auto _ : state)
        found = history.search(query).size();
    state.counters["found"] = double(found);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / (1 << 20);
}

void BM_Search1M(benchmark::State &state)
{
    static QTemporaryDir dir;
    static const QString path = recorded(dir, kRecorded, true);
    searchBench(state, path);
}

// The rows of a run of 100,000 statements that just ended, before a writer
// has been idle to index them.
void BM_SearchUnindexed100k(benchmark::State &state)
{
    static QTemporaryDir dir;
    static const QString path = recorded(dir, kStatements, false);
    searchBench(state, path);
}

} // namespace

// Processor time of the whole process: the writer's thread included.
BENCHMARK(BM_Run100kStatements)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RecordingOverheadInTurns)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
BENCHMARK(BM_Search1M)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchUnindexed100k)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);
