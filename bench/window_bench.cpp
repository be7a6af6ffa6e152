// The window's speed goals: showing a million rows in the data pane, and
// parsing a 10 MB script up to the first page of tabs.
#ifdef CVLS_HAVE_GUI

#include "execution/Connection.h"
#include "execution/ResultSet.h"
#include "mainwindow/Prompts.h"
#include "mainwindow/ScriptFontBinding.h"
#include "mainwindow/frmMain.h"
#include "panes/OutputPanes.h"
#include "panes/ResultGridModel.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <memory>

using namespace cvls;

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/cvls-bench-XXXXXX"));
    static std::unique_ptr<QApplication> instance = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never the user's own settings.
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *instance;
}

std::shared_ptr<ResultSet> bigResult(qsizetype rows)
{
    auto rs = std::make_shared<ResultSet>(QList<FieldInfo>{
        {"id", 10, 4}, {"customer", 40, 12}, {"city", 30, 12}, {"amount", 12, 3}});
    rs->reserveRows(rows);
    for (qsizetype r = 0; r < rows; ++r) {
        rs->setValue(0, QString::number(r + 1));
        rs->setValue(1, QStringLiteral("Customer %1").arg(r % 9973));
        if (r % 7 == 0)
            rs->setNull(2);
        else
            rs->setValue(2, QStringLiteral("City %1").arg(r % 101));
        rs->setValue(3, QString::number((r * 37) % 100000 / 100.0, 'f', 2));
        rs->finishRow();
    }
    rs->squeeze();
    return rs;
}

// Click on the data pane button of a statement holding 1,000,000 rows, until
// the grid has been painted.
void BM_ShowMillionRowGrid(benchmark::State &state)
{
    app();
    StatementList list(1);
    list[0].Status = ssRows;
    list[0].SQLText = TextSlice(QStringLiteral("SELECT * FROM orders"));
    list[0].Results = bigResult(1000000);
    OutputPanes panes;
    panes.resize(900, 400);
    panes.rtbStatement->setGeometry(24, 0, 870, 400);
    panes.lvwData->setGeometry(24, 0, 870, 400);
    QObject::connect(&panes, &OutputPanes::paneButtonClicked,
                     [&](int32_t pane) { panes.ShowStatementResult(list, 0, pane); });
    panes.show();
    panes.ShowStatementResult(list, 0, opSQL);
    QApplication::processEvents();
    for (auto _ : state) {
        panes.radGrid->click();
        panes.lvwData->repaint();
        state.PauseTiming();
        benchmark::DoNotOptimize(panes.gridModel->rowCount());
        panes.radSQL->click();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(panes.gridModel->rowCount());
}
BENCHMARK(BM_ShowMillionRowGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

QString bigScript(int statements)
{
    QString s;
    s.reserve(statements * 104);
    for (int i = 0; i < statements; ++i) {
        s += QStringLiteral("SELECT id, customer, city, amount FROM orders WHERE id = %1 "
                            "AND city <> 'nowhere at all' /* c */\nGO\n")
                 .arg(i, 8, 10, QLatin1Char('0'));
    }
    return s;
}

// F8 on a 10 MB script of 100,000 statements, until the first page of tabs
// is painted.
void BM_ParseTenMegabyteScript(benchmark::State &state)
{
    app();
    InstallDefaultScriptFont();
    clsAppOptions options(clsAppOptions::Mode::ReadOnly);
    Connection connection;
    QtPrompts prompts;
    frmMain window(options, connection, prompts);
    window.resize(900, 650);
    window.show();
    const QString script = bigScript(100000);
    window.rtbSQLScript->setPlainText(script);
    QApplication::processEvents();
    for (auto _ : state) {
        window.mnuActionParse_Click();
        window.repaint();
        state.PauseTiming();
        benchmark::DoNotOptimize(window.tabs->count());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["statements"] = double(window.statements().size());
    state.counters["MB"] = double(script.size()) / 1e6;
    state.counters["tabs"] = double(window.tabs->count());
}
BENCHMARK(BM_ParseTenMegabyteScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

#endif
