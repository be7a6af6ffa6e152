/*
 * Measures how fast a script is split into statements and how fast a script file is loaded, on
 * generated input. Each script is built once, in a function-local static, and the benchmarks ask
 * for it before their timed loop. The timed bodies do the work, pause the clock, free the result
 * and resume, so that releasing it stays out of the figures. Heap and resident peaks come from one
 * separate split ahead of the loop, and the last benchmark reads clocks of its own because it
 * compares two variants inside one iteration.
 */
#include "MemoryMeter.h"
#include "documents/ScriptFile.h"
#include "parsing/ScriptCommands.h"
#include "parsing/ScriptSplitter.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using namespace cvls;

constexpr int kStatements = 400000;

// About 40 MB: each statement a block comment, an INSERT and "GO", with CR LF
// line breaks, 100 bytes in all (40 MB).
const QString &generatedScript()
{
    static const QString text = [] {
        QString t;
        // 400,000 statements of 100 characters are 40,000,000, so appending never has to
        // reallocate.
        t.reserve(qsizetype(kStatements) * 100);
        for (int i = 0; i < kStatements; ++i) {
            // The zero-padded width of 7 keeps every statement the same size: 29 characters of
            // comment line, 67 of INSERT and 4 of GO, line breaks counted. One arg() call fills
            // all three %1 places.
            t += QStringLiteral("/* generated row %1 */\r\nINSERT INTO items (id, name) VALUES (%1, 'item no %1');\r\nGO\r\n")
                     .arg(i, 7, 10, QChar(u'0'));
        }
        return t;
    }();
    return text;
}

// Encodes the text into a temporary just to count it, so call it outside the timed loops and
// before a heap baseline is read.
qint64 utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

void BM_SplitScript(benchmark::State &state)
{
    const QString &text = generatedScript();
    const qint64 bytes = utf8Size(text);
    const QString delimiter = QStringLiteral("GO");

    // One measured split for the memory figures.
    {
        StatementList list;
        // The script and its UTF-8 size are ready before this baseline, so the peak less the
        // baseline is what the split adds, without the source text.
        const int64_t heapBefore = bench::heapCounters().live;
        bench::resetHeapPeak();
        // If the resident peak could not be reset, it may stem from earlier work, and the two
        // resident counters are left out.
        const bool rssOk = bench::resetResidentPeak();
        const int64_t rssBefore = bench::residentNow();
        SplitScript(list, text, delimiter, false);
        const int64_t rssPeak = bench::residentPeak();
        const int64_t heapPeak = bench::heapCounters().peak - heapBefore;
        state.counters["statements"] = double(list.size());
        state.counters["text_utf8_MB"] = double(bytes) / 1e6;
        state.counters["peak_heap_MB"] = double(heapPeak) / 1e6;
        // The divisor is the UTF-8 size while QString holds UTF-16: one full copy of this ASCII
        // text would count as 80 MB / 40 MB = 2.0.
        state.counters["peak_heap_x_text"] = double(heapPeak) / double(bytes);
        if (rssOk) {
            state.counters["peak_rss_MB"] = double(rssPeak - rssBefore) / 1e6;
            state.counters["peak_rss_x_text"] = double(rssPeak - rssBefore) / double(bytes);
        }
    }

    for (auto _ : state) {
        StatementList list;
        benchmark::DoNotOptimize(SplitScript(list, text, delimiter, false));
        state.PauseTiming();
        // Frees the statements with the clock stopped; the destructor at the end of the body then
        // has an empty list to deal with.
        list = StatementList();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_SplitScript)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same script as a UTF-8 file, loaded (read and decoded) with the codec.
void BM_LoadScriptFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("load.sql"));
    const QByteArray bytes = generatedScript().toUtf8();
    {
        // The inner scope closes the file, which flushes it, before the first load.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the script file");
            return;
        }
    }
    for (auto _ : state) {
        ScriptFileText loaded = LoadScriptFile(path);
        benchmark::DoNotOptimize(loaded.text.constData());
        // Compares lengths only. The script is pure ASCII, so UTF-16 units and file bytes agree,
        // and lost or added characters would show.
        if (loaded.text.size() != generatedScript().size()) {
            state.SkipWithError("loaded text differs");
            return;
        }
        state.PauseTiming();
        loaded = ScriptFileText();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_LoadScriptFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// About 10 MB in 100,000 statements, every fifth naming its table and value
// through variables: 20,000 statements with $(name) uses, two :setvar lines
// on top.
const QString &commandScript()
{
    static const QString text = [] {
        constexpr int kCount = 100000;
        QString t;
        // A row takes 90 characters in both forms: $(tab) is one longer than items, $(who) one
        // shorter than item no. The 64 covers the 42 characters of the :setvar lines.
        t.reserve(qsizetype(kCount) * 100 + 64);
        t += QStringLiteral(":setvar tab items\r\n:setvar who \"item no\"\r\n");
        for (int i = 0; i < kCount; ++i) {
            // Row 0 is among those with variables, which is why BM_ScriptCommandsOn can look for
            // unexpanded $( in the first statement alone.
            if (i % 5 == 0)
                t += QStringLiteral("/* row %1 */\r\nINSERT INTO $(tab) (id, name) VALUES (%1, '$(who) %1');\r\nGO\r\n")
                         .arg(i, 7, 10, QChar(u'0'));
            else
                t += QStringLiteral("/* row %1 */\r\nINSERT INTO items (id, name) VALUES (%1, 'item no %1');\r\nGO\r\n")
                         .arg(i, 7, 10, QChar(u'0'));
        }
        return t;
    }();
    return text;
}

// The same script split as plain SQL (script commands off) and with its
// commands (on): the figure to compare is the ratio of the two times.
void BM_ScriptCommandsOff(benchmark::State &state)
{
    const QString &text = commandScript();
    for (auto _ : state) {
        StatementList list;
        benchmark::DoNotOptimize(SplitScript(list, text, QStringLiteral("GO"), false));
        state.PauseTiming();
        list = StatementList();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * utf8Size(text));
}
BENCHMARK(BM_ScriptCommandsOff)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ScriptCommandsOn(benchmark::State &state)
{
    const QString &text = commandScript();
    ScriptCommandOptions options;
    for (auto _ : state) {
        StatementList list;
        benchmark::DoNotOptimize(SplitScriptWithCommands(list, text, options, {}));
        state.PauseTiming();
        // One statement per row: the :setvar lines must add none of their own, and $(tab) in row 0
        // must have been replaced.
        if (list.size() != 100000 || list[0].SQLText.view().contains(u"$("))
            state.SkipWithError("the script was not split as expected");
        list = StatementList();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * utf8Size(text));
}
BENCHMARK(BM_ScriptCommandsOn)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Off and on in turns within one run, so that both see the same load on a
// shared machine: the ratios of processor time and of wall time are the
// figures to quote.
void BM_ScriptCommandsOnOffRatio(benchmark::State &state)
{
    const QString &text = commandScript();
    const QString delimiter = QStringLiteral("GO");
    ScriptCommandOptions options;
    // Seconds of processor time over all threads of the process.
    auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    auto wallNow = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // Index 0 is the plain split, 1 the one with commands, as the loop variable on.
    double cpu[2] = {0, 0}, wall[2] = {0, 0};
    for (auto _ : state) {
        for (int on = 0; on < 2; ++on) {
            StatementList list;
            const double c0 = cpuNow(), w0 = wallNow();
            if (on)
                benchmark::DoNotOptimize(SplitScriptWithCommands(list, text, options, {}));
            else
                benchmark::DoNotOptimize(SplitScript(list, text, delimiter, false));
            // Both sums are taken before the check and the release, so neither enters them. The
            // library's own time covers the two splits of an iteration together.
            cpu[on] += cpuNow() - c0;
            wall[on] += wallNow() - w0;
            state.PauseTiming();
            // The count is the same both ways: in the plain split no GO follows the :setvar lines,
            // so they stay part of the first statement.
            if (list.size() != 100000)
                state.SkipWithError("the script was not split as expected");
            list = StatementList();
            state.ResumeTiming();
        }
    }
    // The sums are seconds over all iterations, so / n * 1e3 gives mean milliseconds per split.
    // The ratios need no n, as it would cancel out.
    const double n = double(state.iterations());
    state.counters["off_cpu_ms"] = cpu[0] / n * 1e3;
    state.counters["on_cpu_ms"] = cpu[1] / n * 1e3;
    state.counters["off_wall_ms"] = wall[0] / n * 1e3;
    state.counters["on_wall_ms"] = wall[1] / n * 1e3;
    state.counters["ratio_cpu"] = cpu[1] / cpu[0];
    state.counters["ratio_wall"] = wall[1] / wall[0];
}
BENCHMARK(BM_ScriptCommandsOnOffRatio)->Unit(benchmark::kMillisecond)->MinTime(4.0)->UseRealTime();

} // namespace

// Defines main, which reads the library's command-line flags and runs the registered benchmarks.
BENCHMARK_MAIN();
