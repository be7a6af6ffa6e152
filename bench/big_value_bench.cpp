// Memory of one big value: a single 50 MB value, ASCII text and binary,
// fetched and written by cvls-run in each format, and run in the window
// (kept in the result set, shown in the grid). The figure that counts is
// peak_x, the peak resident size over the value's size (the goal: under 3),
// and ours_x, the part above what the driver alone takes (floor_MB).
#include "BenchData.h"
#include "MemoryMeter.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace cvls;

constexpr qint64 kValueBytes = qint64(50) << 20;

// A database file with one row: v.t, ASCII text (hexadecimal digits of
// random bytes, nothing that repeats), and v.b, random bytes in a BLOB
// column, which the driver describes as binary (an expression it does not).
// Empty when it cannot be made.
QString bigValueDatabase(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("big.db"));
    const QString sql = QStringLiteral("CREATE TABLE v(t TEXT, b BLOB); "
                                       "INSERT INTO v VALUES (hex(randomblob(%1)), randomblob(%2));")
                            .arg(kValueBytes / 2)
                            .arg(kValueBytes);
    const QByteArray p = path.toUtf8(), q = sql.toUtf8();
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("sqlite3", "sqlite3", p.constData(), q.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return path;
}

QByteArray bigValueQuery(bool binary)
{
    return binary ? QByteArray("SELECT b FROM v") : QByteArray("SELECT t FROM v");
}

QByteArray connectionString(const QString &database)
{
    return QStringLiteral("Driver=%1;Database=%2").arg(bench::SqliteDriverPath(), database).toUtf8();
}

// Arg 0: 0 text, 1 binary; Arg 1: 0 text, 1 csv, 2 json.
void BM_BigValueInCvlsRun(benchmark::State &state)
{
    const bool binary = state.range(0) == 1;
    static const char *const formats[] = {"text", "csv", "json"};
    const char *format = formats[state.range(1)];
    QTemporaryDir dir;
    const QString database = bigValueDatabase(dir);
    if (database.isEmpty()) {
        state.SkipWithError("cannot make the database (sqlite3)");
        return;
    }
    const QString script = dir.filePath(QStringLiteral("value.sql"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly) || f.write(bigValueQuery(binary)) < 0) {
        state.SkipWithError("cannot write the script");
        return;
    }
    f.close();
    // CVLS_BENCH_RUN names another build to compare with.
    const QByteArray program = qEnvironmentVariableIsSet("CVLS_BENCH_RUN") ? qgetenv("CVLS_BENCH_RUN")
                                                                             : QByteArrayLiteral(CVLS_RUN_PATH);
    int64_t peak = 0;
    for (auto _ : state) {
        peak = cvls::bench::childPeak({program, "--connect", connectionString(database), "--format", format, script.toUtf8()});
        if (peak < 0) {
            state.SkipWithError("cvls-run failed");
            return;
        }
    }
    // The driver's own share: the same value read by a bare loop that keeps
    // nothing.
    const int64_t floor =
        cvls::bench::childPeak({QByteArrayLiteral(BARE_FETCH_PATH), connectionString(database), bigValueQuery(binary), "--getdata"});
    state.counters["peak_MB"] = double(peak) / double(1 << 20);
    state.counters["peak_x"] = double(peak) / double(kValueBytes);
    state.counters["floor_MB"] = double(floor) / double(1 << 20);
    state.counters["ours_x"] = double(peak - floor) / double(kValueBytes);
}
BENCHMARK(BM_BigValueInCvlsRun)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"binary", "format"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
