// Start-up of the window: from exec until its first paint is done, with
// stored settings and a 1 MB script named on the command line, against the
// smallest Qt Widgets program (a QMainWindow with a QPlainTextEdit given the
// same script) started the same way. Both run offscreen, in turn; each
// prints the monotonic clock at its first paint (CVLS_FIRST_PAINT_EXIT).
#if defined(CVLS_HAVE_GUI) && defined(CVLS_PATH)
#include "settings/clsAppOptions.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Seconds from exec to the first paint the program reports; -1 on failure.
double startUntilPainted(const char *program, const QByteArray &script, const QByteArray &configHome)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const int64_t start = monotonicNs();
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("CVLS_FIRST_PAINT_EXIT", "1", 1);
        setenv("XDG_CONFIG_HOME", configHome.constData(), 1);
        execl(program, program, script.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    QByteArray text;
    char buf[64];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    bool ok = false;
    const qint64 painted = text.trimmed().toLongLong(&ok);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(painted - start) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_StartUntilFirstPaint(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString script = dir.filePath(QStringLiteral("script.sql"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return state.SkipWithError("cannot write the script");
        for (int i = 0; f.size() < (1 << 20); ++i)
            f.write(QByteArray("SELECT id, name FROM items WHERE id = ") + QByteArray::number(i) + "\nGO\n");
    }
    // Stored settings as the window leaves them.
    const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    {
        cvls::clsAppOptions options;
        options.setAutoOpenFile(false);
        options.AddMRU(script);
        options.Save();
    }
    qputenv("XDG_CONFIG_HOME", oldHome);

    std::vector<double> ours, minimal;
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            const double a = startUntilPainted(CVLS_PATH, script.toLocal8Bit(), config.toLocal8Bit());
            const double b = startUntilPainted(MINIMAL_WINDOW_PATH, script.toLocal8Bit(), config.toLocal8Bit());
            if (a < 0 || b < 0)
                return state.SkipWithError("a program did not report its first paint");
            ours.push_back(a);
            minimal.push_back(b);
        }
        state.SetIterationTime(median(ours));
    }
    state.counters["cvls_ms"] = median(ours) * 1e3;
    state.counters["minimal_ms"] = median(minimal) * 1e3;
    state.counters["ratio"] = median(ours) / median(minimal);
}
BENCHMARK(BM_StartUntilFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
#endif
