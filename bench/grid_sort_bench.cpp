// Sorting the data grid: a million rows by one column, as a click on its
// header does. The goal is under a second per sort.
#include "execution/ResultSet.h"

#ifdef CVLS_HAVE_GUI
#include "panes/ResultGridModel.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>

using namespace cvls;

namespace {

// id (integer, shuffled), customer (text, many repeats), amount (decimal,
// with Nulls): the shapes a result usually has.
std::shared_ptr<const ResultSet> millionRows()
{
    static std::shared_ptr<ResultSet> rows = [] {
        constexpr int kRows = 1000000;
        auto rs = std::make_shared<ResultSet>(QList<FieldInfo>{
            {QStringLiteral("id"), 10, 4}, {QStringLiteral("customer"), 40, 12},
            {QStringLiteral("amount"), 12, 3}});
        rs->reserveRows(kRows);
        std::mt19937 random(46);
        for (int i = 0; i < kRows; ++i) {
            rs->setValue(0, QString::number(random() % 100000000));
            rs->setValue(1, QStringLiteral("Customer %1").arg(random() % 9973));
            if (i % 7 == 0)
                rs->setNull(2);
            else
                rs->setValue(2, QString::number(double(random() % 10000000) / 100.0, 'f', 2));
            rs->finishRow();
        }
        rs->squeeze();
        return rs;
    }();
    return rows;
}

void BM_SortMillionRows(benchmark::State &state)
{
    const int column = int(state.range(0));
    ResultGridModel model;
    model.setResultSet(millionRows());
    for (auto _ : state) {
        model.sort(column, Qt::AscendingOrder);
        state.PauseTiming();
        model.sort(-1);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(model.rowCount());
}
// Column 0: integers; 1: texts; 2: decimals with Nulls.
BENCHMARK(BM_SortMillionRows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Descending from ascending: the second click on the same header.
void BM_SortMillionRowsDescending(benchmark::State &state)
{
    ResultGridModel model;
    model.setResultSet(millionRows());
    for (auto _ : state) {
        state.PauseTiming();
        model.sort(1, Qt::AscendingOrder);
        state.ResumeTiming();
        model.sort(1, Qt::DescendingOrder);
    }
}
BENCHMARK(BM_SortMillionRowsDescending)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
#endif
