// Our UTF-8 routines against Qt's converters on the values a fetch or a CSV
// run handles: short column texts, ASCII and not. The comments beside our own
// routines quote these figures.
#include "common/Utf8.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUtf8StringView>
#include <vector>

namespace {

// Builds the 4096 UTF-8 inputs that the benchmarks share: pure ASCII, or a mix of one-, two- and
// three-byte sequences. The number appended grows to 4095 * 7919 = 32428305, so the longest value
// is 25 + 8 = 33 bytes.
std::vector<QByteArray> sampleValues(bool ascii)
{
    std::vector<QByteArray> values;
    for (int i = 0; i < 4096; ++i) {
        QByteArray v = ascii ? QByteArray("note text for row number ") : QByteArray("Caf\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac row ");
        v += QByteArray::number(i * 7919);
        values.push_back(v);
    }
    return values;
}

void BM_DecodeOurs(benchmark::State &state)
{
    const auto values = sampleValues(state.range(0) == 1);
    // No capacity is passed along with the pointer, so the buffer has to fit the longest sample.
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so 33 would do.
    std::vector<char16_t> out(256);
    for (auto _ : state) {
        for (const QByteArray &v : values) {
            benchmark::DoNotOptimize(cvls::DecodeUtf8(v.constData(), v.size(), out.data()));
        }
    }
    // Counts values, not bytes, so the reported rate is values per second.
    state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

void BM_DecodeQt(benchmark::State &state)
{
    const auto values = sampleValues(state.range(0) == 1);
    QString out(256, Qt::Uninitialized);
    for (auto _ : state) {
        for (const QByteArray &v : values) {
            // Made anew for each value, so its construction is part of the measured time.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            benchmark::DoNotOptimize(decoder.appendToBuffer(out.data(), v));
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

void BM_ValidateOurs(benchmark::State &state)
{
    const auto values = sampleValues(state.range(0) == 1);
    QByteArray out;
    for (auto _ : state) {
        // Clearing a QByteArray releases its storage, so each pass also pays for growing it again,
        // here and in BM_ValidateQt alike.
        out.clear();
        for (const QByteArray &v : values)
            cvls::AppendValidUtf8(out, v.constData(), v.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

void BM_ValidateQt(benchmark::State &state)
{
    const auto values = sampleValues(state.range(0) == 1);
    QByteArray out;
    for (auto _ : state) {
        out.clear();
        for (const QByteArray &v : values) {
            // Valid text is appended as it is. The round trip through UTF-16 would replace
            // malformed sequences, but every sample is valid, so its cost is not in the figures.
            if (QUtf8StringView(v).isValidUtf8())
                out.append(v);
            else
                out.append(QString::fromUtf8(v).toUtf8());
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

} // namespace

// Argument 1 selects the ASCII samples, 0 the mixed ones.
BENCHMARK(BM_DecodeOurs)->Arg(1)->Arg(0);
BENCHMARK(BM_DecodeQt)->Arg(1)->Arg(0);
BENCHMARK(BM_ValidateOurs)->Arg(1)->Arg(0);
BENCHMARK(BM_ValidateQt)->Arg(1)->Arg(0);

namespace {

// UTF-16 to UTF-8 as cvls-run's JSON and text output writes every value.
void BM_EncodeQt(benchmark::State &state)
{
    std::vector<QString> values;
    // The UTF-16 values are prepared before the timed loop, so only encoding is measured.
    for (const QByteArray &v : sampleValues(state.range(0) == 1))
        values.push_back(QString::fromUtf8(v));
    QByteArray out;
    for (auto _ : state) {
        // Unlike clear(), this keeps the capacity, so later passes reuse the buffer.
        out.resize(0);
        for (const QString &v : values) {
            QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
            const qsizetype start = out.size();
            // Reserves the encoder's upper bound, since appendToBuffer does no bounds check; the
            // resize after it trims to the bytes written. The data pointer is taken only after
            // growing, which may move the buffer.
            out.resize(start + encoder.requiredSpace(v.size()));
            char *end = encoder.appendToBuffer(out.data() + start, v);
            out.resize(end - out.constData());
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

} // namespace

BENCHMARK(BM_EncodeQt)->Arg(1)->Arg(0);
