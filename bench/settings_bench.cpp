/*
 * Measures reading a settings file in the REGEDIT4 text format, once with 20,000 keys of one value
 * and once with one key of 20,000 values. The text is generated in memory, written to a temporary
 * settings folder, and read anew in every iteration.
 */
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace cvls;

constexpr int kEntries = 20000;

// A settings folder of its own for the run, holding one generated file.
class GeneratedStore
{
public:
    // Saves the old variable before replacing it, and asks for the store's path only afterwards.
    // The folder is made first because QFile does not create parent folders. One instance at a
    // time, as the environment belongs to the whole process.
    explicit GeneratedStore(const QByteArray &text)
        : mOldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mDir.path()));
        QDir().mkpath(mDir.path() + QStringLiteral("/corvalis"));
        QFile f(RegStoreFilePath());
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    ~GeneratedStore() { qputenv("XDG_CONFIG_HOME", mOldConfig); }

private:
    QTemporaryDir mDir;
    QByteArray mOldConfig;
};

QByteArray manyKeys()
{
    QByteArray text = "REGEDIT4\n\n";
    for (int i = 0; i < kEntries; ++i)
        text += "[HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis\\Key" + QByteArray::number(i)
            + "]\n\"Value\"=\"text " + QByteArray::number(i) + "\"\n\n";
    return text;
}

QByteArray manyValues()
{
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Pellandine\\Corvalis]\n";
    // Names count in decimal, data in eight hex digits: Value19999 holds dword:00004e1f.
    for (int i = 0; i < kEntries; ++i)
        text += "\"Value" + QByteArray::number(i)
            + "\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + "\n";
    return text;
}

// Reads the whole file as the window does at start-up, then finds the last
// entry written.
void readStore(
    benchmark::State &state, const QByteArray &text, const QString &key, const QString &valueName)
{
    const GeneratedStore store(text);
    state.counters["file_MB"] = double(text.size()) / 1e6;
    for (auto _ : state) {
        // Built inside the loop, so each iteration pays for a full read; the last entry is looked
        // up because a read that stopped early would miss it.
        const RegSnapshot snapshot;
        const RegValue v = snapshot.value(HKEY_CURRENT_USER, key, valueName);
        if (v.isEmpty())
            state.SkipWithError("the last entry was not found");
        benchmark::DoNotOptimize(v);
    }
}

void BM_ReadSettings20000Keys(benchmark::State &state)
{
    readStore(state, manyKeys(),
        QStringLiteral("Software\\Pellandine\\Corvalis\\Key%1").arg(kEntries - 1),
        QStringLiteral("Value"));
}

void BM_ReadSettings20000Values(benchmark::State &state)
{
    readStore(state, manyValues(), QStringLiteral("Software\\Pellandine\\Corvalis"),
        QStringLiteral("Value%1").arg(kEntries - 1));
}

} // namespace

BENCHMARK(BM_ReadSettings20000Keys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSettings20000Values)->Unit(benchmark::kMillisecond)->UseRealTime();
