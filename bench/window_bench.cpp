// The window's speed goals, measured on the window itself (offscreen):
// showing the data pane of a million-row result, from the click on the pane
// button to the painted grid; F8 on a 10 MB script, until the first page of
// tabs has been painted; the command state refresh on that script; opening
// that script until the editor has painted it; one typed character in it, as
// the window handles it and with highlighting on and off; and the grid's CSV
// export of a million rows against cvls-run writing the same query as CSV; and
// the connection dialog with 1,000 data sources, from loading it to its first paint;
// and Ctrl+Enter in the 10 MB script until its statement starts.
#ifdef CVLS_HAVE_GUI

#include "BenchData.h"
#include "MemoryMeter.h"
#include "common/AppError.h"
#include "execution/Connection.h"
#include "execution/ResultSet.h"
#include "connections/DataSources.h"
#include "dialogs/dlgConnString.h"
#include "dialogs/dlgFind.h"
#include "dialogs/dlgOpenConnection.h"
#include "dialogs/dlgSQLError.h"
#include "documents/ScriptFile.h"
#include "mainwindow/MainCommands.h"
#include "ui/Prompts.h"
#include "mainwindow/ScriptFontBinding.h"
#include "mainwindow/frmMain.h"
#include "panes/OutputPanes.h"
#include "panes/ResultCsv.h"
#include "panes/ResultGridModel.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"
#include "ui/ScriptEditor.h"
#include "ui/SqlHighlighter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QComboBox>
#include <QSaveFile>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace cvls;

namespace {

// An ODBC configuration of the benchmark's own, with 1,000 data sources. The
// driver manager reads ODBCSYSINI once, so it is set before main(). Their
// names are "0" to "999": unixODBC lists only as many names as fit in about
// 4 KB (341 names of 11 characters).
const QString &odbcFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/cvls-bench-odbc-XXXXXX"));
    static const QString path = [] {
        const QString folder = dir.path();
        QString drivers;
        for (const QString &d : QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs))
            if (QFileInfo::exists(QStringLiteral("/usr/lib/%1/odbc/libsqlite3odbc.so").arg(d)))
                drivers = QStringLiteral("[SQLite3]\nDriver=/usr/lib/%1/odbc/libsqlite3odbc.so\n").arg(d);
        QString sources;
        for (int i = 0; i < 1000; ++i)
            sources += QStringLiteral("[%1]\nDriver=SQLite3\nDatabase=%2/db%1.sqlite\n\n").arg(i).arg(folder);
        for (const auto &[name, text] : {std::pair{QStringLiteral("odbcinst.ini"), drivers},
                                         std::pair{QStringLiteral("odbc.ini"), sources}}) {
            QSaveFile f(folder + u'/' + name);
            if (f.open(QIODevice::WriteOnly)) {
                f.write(text.toUtf8());
                f.commit();
            }
        }
        qputenv("ODBCSYSINI", folder.toLocal8Bit());
        qputenv("ODBCINI", (folder + QStringLiteral("/odbc.ini")).toLocal8Bit());
        return folder;
    }();
    return path;
}
const bool odbcReady = !odbcFolder().isEmpty();

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/cvls-bench-XXXXXX"));
    // Left to the end of the process on purpose: destroyed by an exit
    // handler, after Qt's own globals, it crashes.
    static QApplication *instance = [] {
        // Another benchmark of this program may have made it first.
        if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
            return existing;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never the user's own settings.
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// Answers every box at once: nobody is there to press OK.
class QuietPrompts : public Prompts
{
public:
    PromptAnswer message(QWidget *, const QString &, const QString &, PromptButtons,
                         PromptIcon) override
    {
        return PromptAnswer::Ok;
    }
    QString openFile(QWidget *, const FileDialogRequest &) override
    {
        return fileToOpen.isEmpty() ? cancelled() : fileToOpen;
    }
    QString saveFile(QWidget *, const FileDialogRequest &) override { return cancelled(); }
    QFont chooseFont(QWidget *, const QFont &initial, const QString &) override { return initial; }
    void showModal(QDialog &dialog) override
    {
        if (auto *error = dynamic_cast<dlgSQLError *>(&dialog))
            error->cmdClose->click();
        else if (auto *find = dynamic_cast<dlgFind *>(&dialog))
            find->cmdCancel->click();
        else
            dialog.reject();
    }

    // What the Open dialog chooses; cancelled while empty.
    QString fileToOpen;

private:
    static QString cancelled()
    {
        throw AppError(errDialogCancelled, QStringLiteral("Cancel was selected."));
    }
};

// Notes when a widget has been painted.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
    bool painted = false;

    // Runs the event loop until the widget was painted; false after 10 s.
    bool wait()
    {
        QElapsedTimer clock;
        clock.start();
        while (!painted && clock.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return painted;
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

using bench::SqliteDriverPath;

struct Window
{
    clsAppOptions options{clsAppOptions::Mode::ReadOnly};
    Connection connection;
    QuietPrompts prompts;
    std::unique_ptr<frmMain> window;

    Window()
    {
        app();
        InstallDefaultScriptFont();
        window = std::make_unique<frmMain>(options, connection, prompts);
        window->resize(900, 650);
        window->show();
        PaintWatch(window.get()).wait();
    }
};

// Runs the window's script as F5 does and returns when the run has ended.
void runInWindow(frmMain &window)
{
    window.mnuActionRun_Click();
    while (window.isRunning())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A million rows from the SQLite driver, run in the window as the user runs
// them (F5); then, timed: a click on the window's data pane button until the
// grid has painted. Between clicks the statement text pane is shown again.
void BM_ShowMillionRowGrid(benchmark::State &state)
{
    Window w;
    QString error;
    if (!w.connection.Open(QStringLiteral("Driver=%1;Database=:memory:").arg(SqliteDriverPath()), {},
                           {}, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    w.window->rtbSQLScript()->setPlainText(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)\n"
        "SELECT i AS id, 'Customer ' || (i % 9973) AS customer,\n"
        "       CASE WHEN i % 7 = 0 THEN NULL ELSE 'City ' || (i % 101) END AS city,\n"
        "       (i * 37) % 100000 / 100.0 AS amount\n"
        "FROM n"));
    runInWindow(*w.window);
    const StatementList &list = w.window->statements();
    if (list.size() != 1 || list[0].Status != ssRows || list[0].Results->rowCount() != 1000000) {
        state.SkipWithError("the query did not return a million rows");
        return;
    }
    OutputPanes *panes = w.window->Frame1();
    for (auto _ : state) {
        state.PauseTiming();
        panes->radSQL->click();
        PaintWatch(panes->rtbStatement->viewport()).wait();
        PaintWatch grid(panes->lvwData->viewport());
        state.ResumeTiming();

        panes->radGrid->click();
        if (!grid.wait()) {
            state.SkipWithError("the grid was never painted");
            return;
        }
    }
    state.counters["rows"] = double(panes->gridModel->rowCount());
    w.connection.Close();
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

// F8 (the Parse menu item's action) on a 10 MB script of 100,000
// statements, until the first page of tabs has been painted.
void BM_ParseTenMegabyteScript(benchmark::State &state)
{
    Window w;
    const QString script = bigScript(100000);
    w.window->rtbSQLScript()->setPlainText(script);
    QAction *parse = w.window->commands()->menuItem(QStringLiteral("mnuActionParse"));
    QTabBar *tabRow = w.window->tabs()->tabBar();
    PaintWatch(w.window.get()).wait();
    for (auto _ : state) {
        PaintWatch painted(tabRow);
        parse->trigger();
        if (!painted.wait()) {
            state.SkipWithError("the tabs were never painted");
            return;
        }
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["statements"] = double(w.window->statements().size());
    state.counters["MB"] = double(script.size()) / 1e6;
    state.counters["tabs"] = double(w.window->tabs()->count());
}
BENCHMARK(BM_ParseTenMegabyteScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Ctrl+Enter (the Run Statement item's action) with the caret in the middle
// of the 10 MB script, until the statement has started executing (the status
// bar says so). Argument 0: the script is unchanged since the last press, so
// its split is used again; 1: a character was typed and removed before each
// press, so the whole script is split again, as the first press does.
void BM_RunStatementInTenMegabyteScript(benchmark::State &state)
{
    Window w;
    QString error;
    if (!w.connection.Open(QStringLiteral("Driver=%1;Database=:memory:").arg(SqliteDriverPath()), {},
                           {}, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    ScriptEditor *editor = w.window->rtbSQLScript();
    editor->setPlainText(QStringLiteral("CREATE TABLE orders (id, customer, city, amount)\nGO\n")
                         + bigScript(100000));
    QAction *runStatement = w.window->commands()->menuItem(QStringLiteral("mnuActionRunStatement"));
    QLabel *status = w.window->StatusPanel(0);
    auto runAt = [&](qsizetype pos) {
        QTextCursor c = editor->textCursor();
        c.setPosition(int(pos));
        editor->setTextCursor(c);
        runStatement->trigger();
    };
    auto waitForEnd = [&] {
        while (w.window->isRunning())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    runAt(0); // creates the table
    waitForEnd();
    const bool changed = state.range(0) == 1;
    const qsizetype middle = editor->document()->characterCount() / 2;
    for (auto _ : state) {
        state.PauseTiming();
        if (changed) {
            QTextCursor end = editor->textCursor();
            end.movePosition(QTextCursor::End);
            end.insertText(QStringLiteral(" "));
            end.deletePreviousChar();
        }
        status->clear();
        state.ResumeTiming();
        runAt(middle);
        while (!status->text().startsWith(QStringLiteral("Running SQL 1 of 1")) && w.window->isRunning())
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        state.PauseTiming();
        waitForEnd();
        state.ResumeTiming();
    }
    const StatementList &list = w.window->statements();
    if (list.size() != 1 || list[0].Status != ssRows)
        state.SkipWithError("the statement did not run");
    state.counters["MB"] = double(editor->document()->characterCount()) / 1e6;
    w.connection.Close();
}
BENCHMARK(BM_RunStatementInTenMegabyteScript)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The command state as every keystroke and caret move refreshes it, on a
// 10 MB script with a selection and text on the clipboard.
void BM_RefreshCommandState(benchmark::State &state)
{
    Window w;
    const QString script = bigScript(100000);
    w.window->rtbSQLScript()->setPlainText(script);
    QTextCursor selection = w.window->rtbSQLScript()->textCursor();
    selection.setPosition(5000000);
    selection.setPosition(5000100, QTextCursor::KeepAnchor);
    w.window->rtbSQLScript()->setTextCursor(selection);
    QApplication::clipboard()->setText(QStringLiteral("SELECT 1"));
    for (auto _ : state)
        w.window->RefreshCommandState();
    state.counters["MB"] = double(script.size()) / 1e6;
    QApplication::clipboard()->clear();
}
BENCHMARK(BM_RefreshCommandState)->Unit(benchmark::kMicrosecond);

// The 10 MB script of 100,000 statements in a file, as saved by the window.
const QString &bigScriptFile()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/cvls-bench-XXXXXX"));
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("big.sql"));
        SaveScriptFile(p, bigScript(100000), ScriptEncoding::Utf8, false);
        return p;
    }();
    return path;
}

// CPU seconds of the calling thread so far.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// File > Open on the 10 MB script, from the command until the editor has
// painted the opened text and takes keys. Argument: highlighting on (1) or
// off (0), the same open without it being what highlighting is compared
// with. With it on, "coloured_cpu_ms" is the main thread's CPU time from the
// command until every line is coloured (the rest is done in idle time after
// the paint; past the highlighter's line limit, as this script is, until
// every line's comment state is known, the lines shown being coloured),
// "coloured_ms" the wall time of the same, and
// "longest_pass_cpu_ms" the CPU time of the longest pass of the event loop
// meanwhile (how long a key may wait on a machine of its own).
void BM_OpenTenMegabyteScript(benchmark::State &state)
{
    Window w;
    const bool highlighting = state.range(0) != 0;
    w.options.setSyntaxHighlighting(highlighting);
    w.window->applyEditorOptions();
    w.prompts.fileToOpen = bigScriptFile();
    SqlHighlighter *highlighter = w.window->rtbSQLScript()->highlighter();
    double colouredCpu = 1e9;
    double colouredWall = 1e9;
    double longestPass = 0;
    for (auto _ : state) {
        PaintWatch painted(w.window->rtbSQLScript()->viewport());
        const double cpu = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        w.window->mnuFileOpen_Click();
        if (!painted.wait() || w.window->fileName() != bigScriptFile()) {
            state.SkipWithError("the script was not opened and painted");
            return;
        }
        state.PauseTiming();
        if (highlighting) {
            while (!highlighter->isComplete()) {
                const double passStart = threadCpuSeconds();
                QApplication::processEvents();
                longestPass = std::max(longestPass, (threadCpuSeconds() - passStart) * 1e3);
            }
            colouredCpu = std::min(colouredCpu, threadCpuSeconds() - cpu);
            colouredWall = std::min(colouredWall, double(wall.nsecsElapsed()) / 1e9);
        }
        w.window->mnuFileNew_Click();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(QFileInfo(bigScriptFile()).size()) / 1e6;
    if (highlighting) {
        state.counters["coloured_cpu_ms"] = colouredCpu * 1e3;
        state.counters["coloured_ms"] = colouredWall * 1e3;
        state.counters["longest_pass_cpu_ms"] = longestPass;
    }
    state.SetLabel(highlighting ? "highlighting" : "plain");
}
BENCHMARK(BM_OpenTenMegabyteScript)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// One typed character in the open 10 MB script. "handling": what the window
// itself does for it (the change notification with the modified flag, the
// caption and the command state, and the command state for the caret move);
// "keystroke": the whole key press, the editor's own insert included.
void BM_TypeInTenMegabyteScript(benchmark::State &state)
{
    Window w;
    w.prompts.fileToOpen = bigScriptFile();
    w.window->mnuFileOpen_Click();
    QPlainTextEdit *editor = w.window->rtbSQLScript();
    QTextCursor middle = editor->textCursor();
    middle.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(middle);
    QApplication::processEvents();
    const bool wholeKey = state.range(0) == 1;
    for (auto _ : state) {
        if (wholeKey) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(editor, &press);
            QApplication::sendEvent(editor, &release);
        } else {
            Q_EMIT editor->textChanged();
            Q_EMIT editor->cursorPositionChanged();
        }
    }
    if (!w.window->isModified())
        state.SkipWithError("the change was not noticed");
    state.SetLabel(wholeKey ? "keystroke" : "handling");
}
BENCHMARK(BM_TypeInTenMegabyteScript)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
// One character typed in the middle of a 10 MB script: the handling of the
// key press (the edit, highlighting its line, the window's change handler),
// without the paint that follows. Argument: highlighting on (1) or off (0);
// or on, with the keystroke on the first line replacing the "/" of its "/*"
// by an "x" and back in turn (2), so that the comment state of every line
// after it changes each time. (Replaced, not inserted, so that the line
// keeps its width: the editor's layout looks at every line when the widest
// one narrows, which is no part of highlighting.)
void BM_TypeWithHighlighting(benchmark::State &state)
{
    Window w;
    ScriptEditor *editor = w.window->rtbSQLScript();
    editor->setHighlighting(state.range(0) != 0);
    editor->setPlainText(bigScript(100000));
    const bool flip = state.range(0) == 2;
    QTextCursor c(editor->document()->findBlockByNumber(flip ? 0 : 100000));
    const int slash = c.block().position() + int(c.block().text().indexOf(QStringLiteral("/*")));
    if (flip) {
        c.setPosition(slash);
        c.setPosition(slash + 1, QTextCursor::KeepAnchor);
    } else {
        // Inside the line's block comment, where the comment state matters.
        c.movePosition(QTextCursor::EndOfBlock);
        c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 4);
    }
    editor->setTextCursor(c);
    editor->setFocus();
    QApplication::processEvents();
    bool typed = false;
    for (auto _ : state) {
        const bool back = flip && typed;
        const Qt::Key key = back ? Qt::Key_Slash : Qt::Key_X;
        const QString text = back ? QStringLiteral("/") : QStringLiteral("x");
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        typed = !typed;
        state.PauseTiming();
        QApplication::processEvents();
        if (flip) {
            // With the "x", the line's "*/" opens a comment it does not close.
            if (SqlHighlighter::endsInComment(c.block()) != typed) {
                state.SkipWithError("the comment state did not change");
                return;
            }
            c.setPosition(slash);
            c.setPosition(slash + 1, QTextCursor::KeepAnchor);
            editor->setTextCursor(c);
        }
        state.ResumeTiming();
    }
    state.counters["MB"] = double(editor->document()->characterCount()) / 1e6;
    state.SetLabel(flip ? "comment state flips" : "");
}
BENCHMARK(BM_TypeWithHighlighting)
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(200);

const char *const kMillionRowQuery =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)\n"
    "SELECT i AS id, 'Customer ' || (i % 9973) AS customer,\n"
    "       CASE WHEN i % 7 = 0 THEN NULL ELSE 'City ' || (i % 101) END AS city,\n"
    "       (i * 37) % 100000 / 100.0 AS amount\n"
    "FROM n";

// Seconds that cvls-run takes to write the query's rows as CSV to a file.
double cvlsRunCsvSeconds(const QString &dir)
{
    const QString script = dir + QStringLiteral("/query.sql");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write(kMillionRowQuery);
    f.close();
    QProcess run;
    run.setStandardOutputFile(dir + QStringLiteral("/run.csv"));
    run.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    run.start(QStringLiteral(CVLS_RUN_PATH),
              {QStringLiteral("--connect"),
               QStringLiteral("Driver=%1;Database=:memory:").arg(SqliteDriverPath()),
               QStringLiteral("--format"), QStringLiteral("csv"), script});
    if (!run.waitForFinished(300000) || run.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

// The grid's "Export to CSV..." of a million rows (the file written, without
// the file dialog), against cvls-run fetching and writing the same query.
void BM_ExportMillionRowsToCsv(benchmark::State &state)
{
    Window w;
    QString error;
    if (!w.connection.Open(QStringLiteral("Driver=%1;Database=:memory:").arg(SqliteDriverPath()), {},
                           {}, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    w.window->rtbSQLScript()->setPlainText(QString::fromLatin1(kMillionRowQuery));
    runInWindow(*w.window);
    const StatementList &list = w.window->statements();
    if (list.size() != 1 || list[0].Status != ssRows || list[0].Results->rowCount() != 1000000) {
        state.SkipWithError("the query did not return a million rows");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    double best = 1e9;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QString failed = ExportResultCsv(*list[0].Results, path);
        best = std::min(best, double(clock.nsecsElapsed()) / 1e9);
        if (!failed.isEmpty()) {
            state.SkipWithError(qPrintable(failed));
            return;
        }
    }
    double runBest = 1e9;
    for (int i = 0; i < 3; ++i)
        runBest = std::min(runBest, cvlsRunCsvSeconds(dir.path()));
    state.counters["export_s"] = best;
    state.counters["cvls_run_s"] = runBest;
    state.counters["ratio"] = runBest > 0 ? best / runBest : -1;
    state.counters["same_bytes"] =
        QFileInfo(path).size() == QFileInfo(dir.filePath(QStringLiteral("run.csv"))).size();
    w.connection.Close();
}
BENCHMARK(BM_ExportMillionRowsToCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);


// Opens the window's connection on the million-row database and returns
// its path; empty (and the benchmark skipped) when that cannot be done.
QString connectMillionRows(Window &w, benchmark::State &state)
{
    const QString database = bench::MillionRowDatabase();
    QString error = QStringLiteral("cannot create the benchmark database");
    if (database.isEmpty()
        || !w.connection.Open(QStringLiteral("Driver=%1;Database=%2").arg(SqliteDriverPath(), database), {}, {},
                              &error)) {
        state.SkipWithError(qPrintable(error));
        return {};
    }
    return database;
}

// Seconds sqlite3 takes to print every row of the query, to /dev/null.
double sqliteShellSeconds(const QString &database, const QString &query)
{
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    shell.start(QStringLiteral("sqlite3"), {database, query});
    if (!shell.waitForFinished(300000) || shell.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

// Seconds cvls-run takes to write the query's rows as CSV (to /dev/null),
// from its start to its exit, connection included.
double cvlsRunCsvSeconds(const QString &database, const QString &query, const QString &dir)
{
    const QString script = dir + QStringLiteral("/window-query.sql");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write(query.toUtf8());
    f.close();
    QProcess run;
    run.setStandardOutputFile(QProcess::nullDevice());
    run.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    run.start(QStringLiteral(CVLS_RUN_PATH),
              {QStringLiteral("--connect"), QStringLiteral("Driver=%1;Database=%2").arg(SqliteDriverPath(), database),
               QStringLiteral("--format"), QStringLiteral("csv"), script});
    if (!run.waitForFinished(300000) || run.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

// F5 on SELECT * FROM big (a million rows, four columns) until the run has
// ended and its report was answered, against the sqlite3 shell printing the
// same rows; and, alternating with the window's runs, cvls-run writing the
// same query on the same file as CSV (ratio_csv: the median of the pairs'
// ratios, window over cvls-run).
void BM_RunMillionRowsInWindow(benchmark::State &state)
{
    Window w;
    const QString database = connectMillionRows(w, state);
    if (database.isEmpty())
        return;
    QTemporaryDir dir;
    const QString query = QStringLiteral("SELECT * FROM big");
    w.window->rtbSQLScript()->setPlainText(query);
    double best = 1e9;
    double csvBest = 1e9;
    std::vector<double> ratios;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        runInWindow(*w.window);
        const double window = double(clock.nsecsElapsed()) / 1e9;
        best = std::min(best, window);
        const StatementList &list = w.window->statements();
        if (list.size() != 1 || list[0].Status != ssRows || list[0].Results->rowCount() != 1000000) {
            state.SkipWithError("the query did not return a million rows");
            return;
        }
        state.PauseTiming();
        const double csv = cvlsRunCsvSeconds(database, query, dir.path());
        state.ResumeTiming();
        if (csv <= 0) {
            state.SkipWithError("cvls-run failed");
            return;
        }
        csvBest = std::min(csvBest, csv);
        ratios.push_back(window / csv);
    }
    double shellBest = 1e9;
    for (int i = 0; i < 3; ++i)
        shellBest = std::min(shellBest, sqliteShellSeconds(database, query));
    std::sort(ratios.begin(), ratios.end());
    state.counters["run_s"] = best;
    state.counters["sqlite3_s"] = shellBest;
    state.counters["ratio"] = shellBest > 0 ? best / shellBest : -1;
    state.counters["cvls_run_csv_s"] = csvBest;
    state.counters["ratio_csv"] = ratios.empty() ? -1 : ratios[ratios.size() / 2];
    w.connection.Close();
}
BENCHMARK(BM_RunMillionRowsInWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);


// Turns of the window's event loop during a run: a precise 1 ms timer notes
// when it fires; the longest gap between two firings is how long the window
// did not answer.
class LoopWatch
{
public:
    LoopWatch()
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setInterval(1);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            const qint64 now = mClock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (mLast >= 0 && now - mLast > mLongest) {
                mLongest = now - mLast;
                mLongestAt = mLast;
                mLongestCpu = cpu - mLastCpu;
            }
            if (mLast >= 0 && now - mLast > 50000000)
                ++mOver50;
            mLast = now;
            mLastCpu = cpu;
        });
        mClock.start();
        mTimer.start();
    }
    double longestMs() const { return double(mLongest) / 1e6; }
    // When the longest gap began, in seconds from the start of the watch.
    double longestAtS() const { return double(mLongestAt) / 1e9; }
    // How much of the longest gap the window's thread spent on the processor:
    // near the gap, the window was busy; near 0, it waited (for a lock, or
    // for a processor on a loaded machine).
    double longestCpuMs() const { return double(mLongestCpu) / 1e6; }
    // Gaps longer than 50 ms.
    int gapsOver50Ms() const { return mOver50; }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mLast = -1;
    qint64 mLongest = 0;
    qint64 mLongestAt = 0;
    qint64 mLastCpu = 0;
    qint64 mLongestCpu = 0;
    int mOver50 = 0;

    static qint64 threadCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
};

// The longest gap between two turns of the window's event loop during a
// run: Arg 0, one SQLite statement of several seconds (a count over a
// recursive query, no rows to show); Arg 1, SELECT * FROM big, a million rows
// fetched and shown while they arrive. Before the worker thread, the gap was
// the whole run.
void BM_EventLoopGapDuringRun(benchmark::State &state)
{
    Window w;
    if (connectMillionRows(w, state).isEmpty())
        return;
    w.window->rtbSQLScript()->setPlainText(
        state.range(0) == 0 ? QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                             "WHERE x < 25000000) SELECT count(*) FROM c")
                            : QStringLiteral("SELECT * FROM big"));
    double longest = 0;
    double longestAt = 0;
    double runSeconds = 0;
    for (auto _ : state) {
        LoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        runInWindow(*w.window);
        runSeconds = double(clock.nsecsElapsed()) / 1e9;
        if (watch.longestMs() > longest) {
            longest = watch.longestMs();
            longestAt = watch.longestAtS();
        }
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["gap_at_s"] = longestAt;
    state.counters["run_s"] = runSeconds;
    w.connection.Close();
}
BENCHMARK(BM_EventLoopGapDuringRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// SELECT * FROM big: from the moment the window learns that the statement's
// execute has returned (the grid gets the columns of the growing result)
// until the grid has painted its first rows.
void BM_FirstRowsPainted(benchmark::State &state)
{
    Window w;
    if (connectMillionRows(w, state).isEmpty())
        return;
    w.window->rtbSQLScript()->setPlainText(QStringLiteral("SELECT * FROM big"));
    ResultGridModel *model = w.window->Frame1()->gridModel;
    QWidget *viewport = w.window->Frame1()->lvwData->viewport();
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        bool described = false;
        double paintedMs = -1;
        const auto reset = QObject::connect(model, &QAbstractItemModel::modelReset, [&] {
            if (!described && !model->isComplete() && model->columnCount() > 0) {
                described = true;
                clock.start();
            }
        });
        struct Painted : QObject
        {
            std::function<void()> onPaint;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    onPaint();
                return false;
            }
        } painted;
        painted.onPaint = [&] {
            if (described && paintedMs < 0 && model->rowCount() > 0)
                paintedMs = double(clock.nsecsElapsed()) / 1e6;
        };
        viewport->installEventFilter(&painted);
        runInWindow(*w.window);
        viewport->removeEventFilter(&painted);
        QObject::disconnect(reset);
        if (paintedMs < 0) {
            state.SkipWithError("the first rows were never painted while the run went on");
            return;
        }
        worst = std::max(worst, paintedMs);
    }
    state.counters["first_rows_ms"] = worst;
    w.connection.Close();
}
BENCHMARK(BM_FirstRowsPainted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The Connect command's work until the user sees the dialog: load it (list
// the 1,000 data sources afresh, restore the last choice) and show it, until
// it has been painted. The window keeps one dialog, so it is made once.
void BM_ShowConnectionDialog(benchmark::State &state)
{
    Window w;
    w.options.setLastConnType(QStringLiteral("0"));
    w.options.setLastConnText(QStringLiteral("500"));
    dlgOpenConnection dialog(w.options, w.connection, w.prompts, w.window.get());
    // How much of it is the driver manager's enumeration alone.
    QElapsedTimer clock;
    clock.start();
    const qsizetype found = GetDataSourceNames().size();
    state.counters["enumerate_ms"] = double(clock.nsecsElapsed()) / 1e6;
    state.counters["enumerated"] = double(found);
    for (auto _ : state) {
        PaintWatch painted(&dialog);
        dialog.Form_Load();
        dialog.show();
        if (!painted.wait()) {
            state.SkipWithError("the dialog was never painted");
            return;
        }
        state.PauseTiming();
        dialog.hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (dialog.cboDSN->count() != 1000 || dialog.cboDSN->currentText() != QStringLiteral("500"))
        state.SkipWithError(qPrintable(QStringLiteral("the dialog listed %1 data sources, selected %2").arg(dialog.cboDSN->count()).arg(dialog.cboDSN->currentText())));
    state.counters["sources"] = double(dialog.cboDSN->count());
}
BENCHMARK(BM_ShowConnectionDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// One 50 MB value run in the window (Arg 0 text, 1 binary): kept in the
// result set and shown in the grid (peak_x: the resident peak above the level
// before the run, over the value's size), then its cell read whole through
// the model as a copy does (read_x: the same, up to the end of the read; the
// text it gives is 2 bytes a character).
void BM_BigValueInWindow(benchmark::State &state)
{
    constexpr qint64 kBytes = qint64(50) << 20;
    // A file, and a BLOB column: the driver describes only a column as binary.
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("big.db"));
    QProcess make;
    make.start(QStringLiteral("sqlite3"),
               {database, QStringLiteral("CREATE TABLE v(t TEXT, b BLOB); "
                                         "INSERT INTO v VALUES (hex(randomblob(%1)), randomblob(%2));")
                              .arg(kBytes / 2)
                              .arg(kBytes)});
    if (!make.waitForFinished(120000) || make.exitCode() != 0) {
        state.SkipWithError("cannot make the database (sqlite3)");
        return;
    }
    Window w;
    QString error;
    if (!w.connection.Open(QStringLiteral("Driver=%1;Database=%2").arg(SqliteDriverPath(), database), {}, {},
                           &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    w.window->rtbSQLScript()->setPlainText(state.range(0) == 1 ? QStringLiteral("SELECT b FROM v")
                                                               : QStringLiteral("SELECT t FROM v"));
    int64_t peak = 0;
    int64_t readPeak = 0;
    for (auto _ : state) {
        bench::resetResidentPeak();
        const int64_t before = bench::residentNow();
        runInWindow(*w.window);
        const StatementList &list = w.window->statements();
        if (list.size() != 1 || list[0].Status != ssRows || list[0].Results->rowCount() != 1) {
            state.SkipWithError("the query did not return its value");
            return;
        }
        QApplication::processEvents();
        peak = bench::residentPeak() - before;
        auto *grid = w.window->findChild<ResultGridView *>();
        const qsizetype shown = grid && grid->model() && grid->model()->rowCount() > 0
                                    ? grid->model()->index(0, 0).data().toString().size()
                                    : -1;
        if (shown != (state.range(0) == 1 ? 2 * kBytes : kBytes)) {
            state.SkipWithError("the grid does not give the value back");
            return;
        }
        readPeak = bench::residentPeak() - before;
    }
    state.counters["peak_MB"] = double(peak) / double(1 << 20);
    state.counters["peak_x"] = double(peak) / double(kBytes);
    state.counters["read_x"] = double(readPeak) / double(kBytes);
    w.connection.Close();
}
BENCHMARK(BM_BigValueInWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 10,000,000 rows of one integer column run in the window: the resident
// peak of the whole program, and the longest gap of its event loop.
void BM_TenMillionIntegersInWindow(benchmark::State &state)
{
    Window w;
    QString error;
    if (!w.connection.Open(QStringLiteral("Driver=%1;Database=:memory:").arg(SqliteDriverPath()), {}, {}, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    w.window->rtbSQLScript()->setPlainText(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000000) SELECT i FROM n"));
    double longest = 0;
    double longestCpu = 0;
    double longestAt = 0;
    int over50 = 0;
    int64_t peak = 0;
    for (auto _ : state) {
        bench::resetResidentPeak();
        LoopWatch watch;
        runInWindow(*w.window);
        const StatementList &list = w.window->statements();
        if (list.size() != 1 || list[0].Status != ssRows || list[0].Results->rowCount() != 10000000) {
            state.SkipWithError("the query did not return ten million rows");
            return;
        }
        if (watch.longestMs() > longest) {
            longest = watch.longestMs();
            longestCpu = watch.longestCpuMs();
            longestAt = watch.longestAtS();
        }
        over50 = std::max(over50, watch.gapsOver50Ms());
        peak = std::max(peak, bench::residentPeak());
    }
    state.counters["peak_MB"] = double(peak) / double(1 << 20);
    state.counters["longest_gap_ms"] = longest;
    state.counters["gap_cpu_ms"] = longestCpu;
    state.counters["gap_at_s"] = longestAt;
    state.counters["gaps_over_50ms"] = over50;
    w.connection.Close();
}
BENCHMARK(BM_TenMillionIntegersInWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A 100 MB script of 1,000,000 statements: File > Open until the editor has
// painted it and moved its caret at a key ("editable"), until all of it
// is in ("loaded"), the resident memory the open added at its peak and once
// loaded ("held") against the file's size, and F8 on it until the tabs are
// painted, first as opened, then after a typed character; beside it, in the
// same run, a bare QPlainTextEdit given the same text (read and decoded as
// plainly as can be), the floor of the editor. f8_peak_x_file is the peak
// from the open through the first F8.
void BM_OpenHundredMegabyteScript(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.sql"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bigScript(1000000).toUtf8()) < 0) {
            state.SkipWithError("cannot write the script");
            return;
        }
    }
    const double size = double(QFileInfo(path).size());
    double open = 0, loaded = 0, parse = 0, bare = 0;
    // The main thread's CPU time of the same, less moved by other programs.
    double openCpu = 0, loadedCpu = 0, parseCpu = 0, bareCpu = 0;
    int64_t peak = 0, barePeak = 0, held = 0, bareHeld = 0, f8Peak = 0;
    for (auto _ : state) {
        {
            Window w;
            w.prompts.fileToOpen = path;
            ScriptEditor *editor = w.window->rtbSQLScript();
            // 0: the whole text put in at once, as before slices.
            if (state.range(0) == 0)
                editor->setLoadAtOnceChars(std::numeric_limits<qsizetype>::max());
            bench::resetResidentPeak();
            const int64_t before = bench::residentNow();
            QElapsedTimer clock;
            clock.start();
            double cpu = threadCpuSeconds();
            PaintWatch painted(editor->viewport());
            w.window->mnuFileOpen_Click();
            if (!painted.wait()) {
                state.SkipWithError("the script was never painted");
                return;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(editor, &press);
            QApplication::processEvents();
            open = double(clock.nsecsElapsed()) / 1e9;
            openCpu = threadCpuSeconds() - cpu;
            // A long script goes on loading in slices after that; F8 and the
            // peak are taken with all of it in.
            auto *script = w.window->rtbSQLScript();
            while (script->isLoading())
                QApplication::processEvents();
            loaded = double(clock.nsecsElapsed()) / 1e9;
            loadedCpu = threadCpuSeconds() - cpu;
            peak = bench::residentPeak() - before;
            held = bench::residentNow() - before;

            QAction *f8 = w.window->commands()->menuItem(QStringLiteral("mnuActionParse"));
            PaintWatch tabs(w.window->tabs()->tabBar());
            clock.restart();
            cpu = threadCpuSeconds();
            f8->trigger();
            if (!tabs.wait()) {
                state.SkipWithError("the tabs were never painted");
                return;
            }
            parse = double(clock.nsecsElapsed()) / 1e9;
            parseCpu = threadCpuSeconds() - cpu;
            f8Peak = bench::residentPeak() - before;
            state.counters["statements"] = double(w.window->statements().size());

            // An edit: the text now has to come out of the document.
            QKeyEvent type(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(editor, &type);
            QApplication::processEvents();
            cpu = threadCpuSeconds();
            f8->trigger();
            QApplication::processEvents();
            state.counters["f8_edited_cpu_s"] = threadCpuSeconds() - cpu;
        }
        {
            QPlainTextEdit plain;
            plain.resize(900, 650);
            plain.show();
            PaintWatch(&plain).wait();
            bench::resetResidentPeak();
            const int64_t before = bench::residentNow();
            QElapsedTimer clock;
            clock.start();
            const double cpu = threadCpuSeconds();
            PaintWatch painted(plain.viewport());
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return;
            plain.setPlainText(QString::fromUtf8(f.readAll()));
            painted.wait();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(&plain, &press);
            QApplication::processEvents();
            bare = double(clock.nsecsElapsed()) / 1e9;
            bareCpu = threadCpuSeconds() - cpu;
            barePeak = bench::residentPeak() - before;
            bareHeld = bench::residentNow() - before;
        }
        state.SetIterationTime(open);
    }
    state.counters["MB"] = size / 1e6;
    state.counters["editable_s"] = open;
    state.counters["peak_x_file"] = double(peak) / size;
    state.counters["loaded_s"] = loaded;
    state.counters["held_x_file"] = double(held) / size;
    state.counters["bare_held_x_file"] = double(bareHeld) / size;
    state.counters["f8_s"] = parse;
    state.counters["f8_peak_x_file"] = double(f8Peak) / size;
    state.counters["bare_editable_s"] = bare;
    state.counters["bare_peak_x_file"] = double(barePeak) / size;
    state.counters["editable_x_bare"] = open / bare;
    state.SetLabel(state.range(0) == 0 ? "at once" : "in slices");
    state.counters["editable_cpu_s"] = openCpu;
    state.counters["loaded_cpu_s"] = loadedCpu;
    state.counters["f8_cpu_s"] = parseCpu;
    state.counters["bare_cpu_s"] = bareCpu;
}
BENCHMARK(BM_OpenHundredMegabyteScript)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

#endif
