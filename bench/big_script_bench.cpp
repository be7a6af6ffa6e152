// cvls-run --parse-only of a 1 GB script: wall time and the peak resident
// memory of the process against the file's size. The script is written into a
// temp folder at bench time. CVLS_BENCH_RUN names another build to compare
// with; both are run in turn, so the ratio holds on a shared machine.
#include "MemoryMeter.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Statements of about `bytes` each (an INSERT padded with a long text) and
// "GO" lines between them, a comment before every tenth.
bool writeScript(const QString &path, int64_t statements, int64_t bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray pad(qMax<int64_t>(bytes - 60, 1), 'x');
    QByteArray chunk;
    for (int64_t i = 0; i < statements; ++i) {
        if (i % 10 == 0)
            chunk += "/* part " + QByteArray::number(i / 10) + " */\r\n";
        chunk += "INSERT INTO t VALUES (" + QByteArray::number(i) + ", '" + pad + "');\r\nGO\r\n";
        if (chunk.size() > (4 << 20) || i + 1 == statements) {
            if (f.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return f.flush();
}

// Arg 0: statements; arg 1: 0 text output, 1 JSON.
void BM_ParseOnlyBigScript(benchmark::State &state)
{
    constexpr int64_t kFileBytes = int64_t(1) << 30;
    const int64_t statements = state.range(0);
    const bool json = state.range(1) == 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.sql"));
    if (!writeScript(path, statements, kFileBytes / statements)) {
        state.SkipWithError("cannot write the script");
        return;
    }
    const double size = double(QFile(path).size());
    const QByteArray other = qgetenv("CVLS_BENCH_RUN");
    std::vector<QByteArray> args = {QByteArrayLiteral(CVLS_RUN_PATH), "--parse-only", "--format",
                                    json ? "json" : "text", path.toUtf8()};
    double best = 1e9, bestOther = 1e9;
    int64_t peak = 0, peakOther = 0;
    for (auto _ : state) {
        double wall = 0;
        peak = cvls::bench::childPeak(args, &wall);
        if (peak < 0) {
            state.SkipWithError("cvls-run failed");
            return;
        }
        best = std::min(best, wall);
        state.SetIterationTime(wall);
        if (!other.isEmpty()) {
            std::vector<QByteArray> otherArgs = args;
            otherArgs[0] = other;
            peakOther = cvls::bench::childPeak(otherArgs, &wall);
            bestOther = std::min(bestOther, wall);
        }
    }
    state.counters["file_MB"] = size / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_x_file"] = double(peak) / size;
    if (!other.isEmpty() && peakOther > 0) {
        state.counters["other_peak_x_file"] = double(peakOther) / size;
        state.counters["other_s"] = bestOther;
        state.counters["time_x_other"] = best / bestOther;
    }
}
BENCHMARK(BM_ParseOnlyBigScript)
    ->ArgsProduct({{1000000, 10000}, {0, 1}})
    ->ArgNames({"statements", "json"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

} // namespace
