// The schema panel and name completion: the panel's first level for a
// database of 10,000 tables of 20 columns, from asking the catalog reader to
// open until the list is painted; from opening until every column is known
// for completion; one keystroke in the panel's filter; and Ctrl+Space in a
// 10 MB script with 200,000 names known, until the popup shows.
#ifdef CVLS_HAVE_GUI

#include "BenchData.h"
#include "execution/CatalogReader.h"
#include "execution/Connection.h"
#include "panes/SchemaPanel.h"
#include "ui/NameCompleter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

using namespace cvls;

namespace {

// Returns the one QApplication of the process, made at the first call. Widgets cannot be created
// without it, so each benchmark here calls this first. The environment is set before the
// constructor runs, since the platform plugin is chosen there; a platform set by the caller is
// kept.
QApplication &guiApp()
{
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return *existing;
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these must
    // be static, not locals.
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/cvls-bench-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // An empty temporary folder stands in for the user's settings, so a run neither depends on
    // them nor changes them.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    return *new QApplication(argc, argv); // lives to the end of the process
}

QString connectionString(const QString &path)
{
    return QStringLiteral("Driver=%1;Database=%2").arg(bench::SqliteDriverPath(), path);
}

// 10,000 tables t0..t9999 of 20 columns, made once in the build folder.
QString wideDatabase()
{
    // An existing file is taken as it is. After a change to the tables below, delete it or change
    // its name, or the old shape is measured.
    const QString path = QStringLiteral(CVLS_BENCH_DATA_DIR "/schema-10000-tables.sqlite");
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).path());
    // Built under another name and renamed at the end, so a build broken off halfway is not taken
    // for the finished database next time; its remains are removed here.
    const QString building = path + QStringLiteral(".part");
    QFile::remove(building);
    Connection c;
    if (!c.Open(connectionString(building), {}, {}))
        return {};
    // One transaction for all tables; otherwise SQLite would commit each of the 10,000 CREATE
    // statements by itself.
    c.Execute(u"BEGIN");
    for (int t = 0; t < 10000; ++t) {
        QString sql = QStringLiteral("CREATE TABLE t%1 (id INTEGER PRIMARY KEY").arg(t);
        // With id, columns 1 to 19 make 20. The table number is part of the name (c1_5 in t5), so
        // apart from id no two tables share a column name.
        for (int col = 1; col < 20; ++col)
            sql += QStringLiteral(", c%1_%2 VARCHAR(40)").arg(col).arg(t);
        c.Execute(sql + u')');
    }
    c.Execute(u"COMMIT");
    c.Close();
    // An empty path reports failure, and the callers then skip their benchmark.
    return QFile::rename(building, path) ? path : QString();
}

// Runs the event loop in slices of at most 5 ms until the predicate holds, so that queued events
// and signals reach the objects under test. It does not sleep between slices, which keeps the wait
// from adding idle time to the figure.
template<typename Pred>
void waitFor(Pred done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_SchemaPanelFirstLevel(benchmark::State &state)
{
    guiApp();
    const QString db = wideDatabase();
    if (db.isEmpty()) {
        state.SkipWithError("the database could not be made");
        return;
    }
    for (auto _ : state) {
        CatalogReader reader;
        SchemaPanel panel(reader);
        panel.resize(300, 700);
        panel.show();
        reader.open({false, connectionString(db), {}, {}, 0});
        waitFor([&] { return panel.tree()->model()->rowCount() == 10000; });
        // repaint() paints before it returns, whereas update() would only queue the painting and
        // leave it out of the time.
        panel.tree()->viewport()->repaint();
        state.PauseTiming();
        reader.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SchemaPanelFirstLevel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// From opening until every column is known to completion.
void BM_SchemaAllColumns(benchmark::State &state)
{
    guiApp();
    const QString db = wideDatabase();
    if (db.isEmpty()) {
        state.SkipWithError("the database could not be made");
        return;
    }
    for (auto _ : state) {
        CatalogReader reader;
        int known = 0;
        // Counts afresh at each signal, so a table reported twice is not counted twice. What is
        // counted is tables whose columns are known, hence the wait for 10,000 and not for 200,000
        // columns. The counting itself is part of the measured time.
        QObject::connect(&reader, &CatalogReader::columnsChanged, [&] {
            known = 0;
            for (const SchemaObject &o : reader.objects())
                known += reader.columns(o.key()) != nullptr;
        });
        reader.open({false, connectionString(db), {}, {}, 0});
        waitFor([&] { return known == 10000; });
        state.PauseTiming();
        reader.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SchemaAllColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The panel is opened and filled once, outside the loop; only the filter change and the repaint
// are timed.
void BM_SchemaFilterKeystroke(benchmark::State &state)
{
    guiApp();
    const QString db = wideDatabase();
    if (db.isEmpty()) {
        state.SkipWithError("the database could not be made");
        return;
    }
    CatalogReader reader;
    SchemaPanel panel(reader);
    panel.resize(300, 700);
    panel.show();
    reader.open({false, connectionString(db), {}, {}, 0});
    waitFor([&] { return panel.tree()->model()->rowCount() == 10000; });
    // Typing "t123" and erasing it again, one keystroke per iteration.
    const QString word = QStringLiteral("t123");
    int step = 0;
    for (auto _ : state) {
        // Steps 0 to 7 give the lengths 1, 2, 3, 4, 3, 2, 1, 0: t, t1, t12, t123, t12, t1, t and
        // the empty filter, after which the cycle starts again.
        const int length = step < 4 ? step + 1 : 7 - step;
        panel.filterBox()->setText(word.left(length));
        panel.tree()->viewport()->repaint();
        step = (step + 1) % 8;
    }
}
BENCHMARK(BM_SchemaFilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompletionPopup(benchmark::State &state)
{
    guiApp();
    QStringList names;
    names.reserve(200000);
    // 1000003 is prime, so the 200,000 numbers are all different, and they come out of order: i =
    // 1 gives name_7919, i = 127 gives name_5710. The largest product, 199,999 * 7919, still fits
    // an int.
    for (int i = 0; i < 200000; ++i)
        names.append(QStringLiteral("name_%1").arg(i * 7919 % 1000003));
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString script;
    while (script.size() < 10 * 1024 * 1024)
        script += QStringLiteral("SELECT name_1, name_2 FROM name_3 n WHERE n.name_4 = 'x';\n");
    // The unfinished word na is the start of every generated name, so the completion has all
    // 200,000 to offer. The cursor must be moved behind it below.
    script += QStringLiteral("SELECT na");
    QPlainTextEdit editor;
    editor.setPlainText(script);
    editor.resize(800, 600);
    editor.show();
    editor.moveCursor(QTextCursor::End);
    NameCompleter::Source source;
    source.ready = [] { return true; };
    // The written return type hands out the list itself; without it the lambda would return a
    // QStringList by value. The list is declared before the completer and so outlives it.
    source.names = [&names]() -> const QStringList & { return names; };
    source.columnsOf = [](const QString &) { return QStringList(); };
    source.quote = [] { return QStringLiteral("\""); };
    NameCompleter completer(editor, source);
    for (auto _ : state) {
        completer.complete();
        QApplication::processEvents();
        if (!completer.isPopupVisible())
            state.SkipWithError("no popup");
        state.PauseTiming();
        // Hidden with the clock stopped, so that each iteration has to show the popup again.
        completer.completer()->popup()->hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CompletionPopup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

#endif
