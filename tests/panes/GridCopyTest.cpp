/*
 * Shows made-up results in the output panes and checks what leaves them: tab-separated text and an
 * HTML table on the clipboard, and a CSV file on export. resultOf builds a ResultSet, the Grid
 * fixture puts it into a one-statement list and shows it in the data pane, and the tests then act
 * through keys, actions and the mouse. Questions to the user go to ScriptedPrompts, so an answer
 * has to be queued before the export and the recorded calls are checked after it. The exported
 * file is read back by a strict CSV reader kept here, independent of the code that wrote it.
 */
#include "execution/ResultSet.h"
#include "panes/OutputPanes.h"
#include "panes/ResultCsv.h"
#include "panes/ResultGridModel.h"
#include "panes/ResultGridView.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace cvls;
using cvls::test::ScriptedPrompts;

namespace {

// One row of values; nullopt is Null.
using Row = QList<std::optional<QString>>;

// Fills the result row by row: the values go into the row being built, and finishRow closes it
// before the next begins. Each row should have as many values as there are names.
std::shared_ptr<ResultSet> resultOf(const QStringList &names, const QList<Row> &rows)
{
    QList<FieldInfo> fields;
    for (const QString &n : names)
        fields.append({n, 20, 12});
    auto rs = std::make_shared<ResultSet>(fields);
    for (const Row &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            // An empty string and a Null take different paths here, so a test can tell whether the
            // two are treated alike further on.
            if (row[c])
                rs->setValue(c, *row[c]);
            else
                rs->setNull(c);
        }
        rs->finishRow();
    }
    return rs;
}

class Grid : public ::testing::Test
{
protected:
    void show(std::shared_ptr<ResultSet> rs)
    {
        // The least the panes need to show data: one statement whose status says that it returned
        // rows, and the rows themselves.
        list = StatementList(1);
        list[0].Status = ssRows;
        list[0].Results = std::move(rs);
        // Set before any action can run, so that an export asks the script and opens no real
        // dialog.
        panes.setPrompts(&prompts);
        panes.resize(600, 200);
        panes.show();
        panes.ShowStatementResult(list, 0, opData);
        panes.lvwData->resize(600, 200);
    }
    ResultGridView &view() { return *panes.lvwData; }
    // Selects blocks of cells given as rectangles, x for the column and y for the row, replacing
    // any earlier selection. QRect's right() and bottom() are inclusive, so QRect(0, 0, 2, 2)
    // covers columns 0 to 1 and rows 0 to 1.
    void select(const QList<QRect> &cells)
    {
        QItemSelection s;
        const QAbstractItemModel *m = view().model();
        for (const QRect &r : cells)
            s.select(m->index(r.top(), r.left()), m->index(r.bottom(), r.right()));
        view().selectionModel()->select(s, QItemSelectionModel::ClearAndSelect);
    }
    static QString clipboardText() { return QGuiApplication::clipboard()->mimeData()->text(); }
    static QString clipboardHtml() { return QGuiApplication::clipboard()->mimeData()->html(); }

    OutputPanes panes;
    ScriptedPrompts prompts;
    StatementList list;
};

// Three rows with one difficulty or more each: a tab; a Null and a line break; double quotes and
// HTML markup.
std::shared_ptr<ResultSet> awkwardRows()
{
    return resultOf({"id", "name", "note"},
                    {
                        {"1", "plain", "a\tb"},
                        {"2", std::nullopt, "line1\nline2"},
                        {"3", "say \"hi\"", "<b>&</b>"},
                    });
}

// The frame around every copied table. The rows passed in bring their own line feeds, the last one
// included.
QString htmlTable(const QString &rows)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>\n") + rows
        + QStringLiteral("</table></body></html>\n");
}

} // namespace

TEST_F(Grid, CtrlCCopiesTextAndHtml)
{
    show(awkwardRows());
    // A column selected whole is copied with its header, a row selected whole without one, so the
    // cases have to say how the selection is made.
    enum class How { Cells, Row, Column };
    const struct
    {
        const char *what;
        How how;
        // Cells that lie apart form a table of just their rows and columns: row 0, column 0 with
        // row 2, column 2 gives two rows of two fields, and row 1 and column 1 do not appear.
        QList<QRect> cells; // x column, y row
        // Fields are joined by tabs and rows by line feeds, with none at the end. A tab or line
        // break puts a field in quotes; quotes alone do not, so say "hi" stays as it is.
        const char *text;
        // Here a line break becomes <br>, markup characters and quotes become entities, a tab
        // stays, and a Null is an empty cell.
        const char *html;
    } cases[] = {
        {"one cell with a line break", How::Cells, {QRect(2, 1, 1, 1)}, "\"line1\nline2\"",
         "<tr><td>line1<br>line2</td></tr>\n"},
        {"a block with a Null", How::Cells, {QRect(0, 0, 2, 2)}, "1\tplain\n2\t",
         "<tr><td>1</td><td>plain</td></tr>\n<tr><td>2</td><td></td></tr>\n"},
        {"a cell with a tab is quoted", How::Cells, {QRect(1, 0, 2, 1)}, "plain\t\"a\tb\"",
         "<tr><td>plain</td><td>a\tb</td></tr>\n"},
        {"a whole row", How::Row, {QRect(0, 2, 1, 1)}, "3\tsay \"hi\"\t<b>&</b>",
         "<tr><td>3</td><td>say &quot;hi&quot;</td><td>&lt;b&gt;&amp;&lt;/b&gt;</td></tr>\n"},
        {"a whole column gets its header", How::Column, {QRect(1, 0, 1, 1)},
         "name\nplain\n\nsay \"hi\"",
         "<tr><th>name</th></tr>\n<tr><td>plain</td></tr>\n<tr><td></td></tr>\n"
         "<tr><td>say &quot;hi&quot;</td></tr>\n"},
        {"two cells apart: their rows and columns, the rest empty", How::Cells,
         {QRect(0, 0, 1, 1), QRect(2, 2, 1, 1)}, "1\t\n\t<b>&</b>",
         "<tr><td>1</td><td></td></tr>\n<tr><td></td><td>&lt;b&gt;&amp;&lt;/b&gt;</td></tr>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that a copy that does not happen cannot pass with the text of
        // the case before.
        QGuiApplication::clipboard()->clear();
        view().clearSelection();
        // A row case uses only y of its first rectangle and a column case only x; the sizes play
        // no part there.
        if (c.how == How::Row)
            view().selectRow(c.cells[0].y());
        else if (c.how == How::Column)
            view().selectColumn(c.cells[0].x());
        else
            select(c.cells);
        view().setFocus();
        QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
        // Has to stop the test, since both clipboard helpers dereference this pointer.
        ASSERT_NE(QGuiApplication::clipboard()->mimeData(), nullptr);
        EXPECT_EQ(clipboardText(), QString::fromUtf8(c.text));
        EXPECT_EQ(clipboardHtml(), htmlTable(QString::fromUtf8(c.html)));
    }
}

TEST_F(Grid, ContextMenuCopyWithHeadersAndSelectAll)
{
    show(awkwardRows());
    const QStringList names = [&] {
        QStringList n;
        // Takes only the part of the caption before a tab, so a shortcut shown after it does not
        // matter.
        for (QAction *a : {view().actionCopy, view().actionCopyWithHeaders,
                           view().actionSelectAll, view().actionExportCsv})
            n << a->text().section(u'\t', 0, 0);
        return n;
    }();
    EXPECT_EQ(names, QStringList({"&Copy", "Copy with &headers", "Select &all",
                                  "&Export to CSV..."}));

    // Columns 1 and 2 of row 0. Neither column is selected whole, so the header line can only come
    // from the action itself.
    select({QRect(1, 0, 2, 1)});
    view().actionCopyWithHeaders->trigger();
    EXPECT_EQ(clipboardText(), "name\tnote\nplain\t\"a\tb\"");
    EXPECT_TRUE(clipboardHtml().contains("<tr><th>name</th><th>note</th></tr>"));

    view().actionSelectAll->trigger();
    view().actionCopy->trigger();
    // Everything selected is every column whole: the header comes along.
    EXPECT_EQ(clipboardText(), "id\tname\tnote\n1\tplain\t\"a\tb\"\n2\t\t\"line1\nline2\"\n"
                               "3\tsay \"hi\"\t<b>&</b>");
}

TEST_F(Grid, DoubleClickOnAColumnBorderFitsTheColumn)
{
    show(resultOf({"n"}, {{"a rather long value that needs room"}, {"x"}}));
    QHeaderView *header = view().horizontalHeader();
    // Far narrower than the text, so the column has to grow for the test to pass.
    header->resizeSection(0, 20);
    // The last pixel that still belongs to the section: position plus size minus 1, which is 19
    // for a section of 20 at position 0. The header takes a press this near the edge as one on the
    // border.
    const int border = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(border, header->height() / 2));
    // The cast goes to the base class, where sizeHintForColumn is public.
    EXPECT_GE(header->sectionSize(0), static_cast<QAbstractItemView &>(view()).sizeHintForColumn(0));
    // Guards against a hint that is itself too small, which the comparison above would accept.
    EXPECT_GT(header->sectionSize(0), 100);
}

TEST_F(Grid, StatementPaneHasCopyAndSelectAll)
{
    list = StatementList(1);
    list[0].Status = ssOK;
    list[0].SQLText = TextSlice(QStringLiteral("SELECT 1\nFROM t"));
    panes.ShowStatementResult(list, 0, opSQL);
    QPlainTextEdit *pane = panes.rtbStatement;
    EXPECT_EQ(pane->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList names;
    for (QAction *a : pane->actions())
        names << a->objectName();
    // Also fixes the order, as the actions are picked by position below: 0 copies, 1 selects all.
    ASSERT_EQ(names, QStringList({"statementCopy", "statementSelectAll"}));
    QAction *copy = pane->actions()[0];
    // Copy follows the selection: it is off while nothing is selected and comes on once the other
    // action has selected the text.
    EXPECT_FALSE(copy->isEnabled());
    pane->actions()[1]->trigger();
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "SELECT 1\nFROM t");
}

namespace {

// RFC 4180, strictly: records end in CR LF; quoted fields may hold commas,
// CR, LF and doubled quotes. Sets ok to false on anything else.
QList<QStringList> readCsv(const QByteArray &bytes, bool &ok)
{
    const QString s = QString::fromUtf8(bytes);
    // Invalid bytes decode to replacement characters and do not encode back to the same bytes, so
    // the round trip proves valid UTF-8. A byte order mark is refused as well.
    ok = s.toUtf8() == bytes && !bytes.startsWith("\xef\xbb\xbf");
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype i = 0;
    // Set once a closing quote has been read. From then on only a comma or CR LF may follow, so
    // "a"b is refused.
    bool quotedDone = false;
    while (i < s.size() && ok) {
        const QChar c = s[i];
        if (c == u'"' && field.isEmpty() && !quotedDone) {
            ++i;
            while (true) {
                // The text ended inside quotes. The break leaves only the inner loop; the outer
                // one stops because ok is false.
                if (i >= s.size()) {
                    ok = false;
                    break;
                }
                if (s[i] == u'"') {
                    // Two quotes in a row stand for one in the value, so "quote""d" reads as
                    // quote"d; a single one closes the field.
                    if (i + 1 < s.size() && s[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += s[i++];
            }
            quotedDone = true;
        } else if (c == u',') {
            // Stores the field even when it is empty, so "1,plain," and CR LF give three fields,
            // the last one empty.
            record << field;
            field.clear();
            quotedDone = false;
            ++i;
        } else if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') {
            // CR LF outside quotes ends the field and the record together; a CR without its LF
            // falls through to the refusal below.
            record << field;
            records << record;
            record.clear();
            field.clear();
            quotedDone = false;
            i += 2;
        } else if (c == u'"' || c == u'\r' || c == u'\n' || quotedDone) {
            // A quote inside an unquoted field, a lone CR or LF, or text after a closing quote.
            ok = false;
        } else {
            field += c;
            ++i;
        }
    }
    if (!record.isEmpty() || !field.isEmpty())
        ok = false; // the last record lacks its CR LF
    return records;
}

} // namespace

TEST_F(Grid, ExportWritesTheWholeResultAsCsv)
{
    // The first five rows hold what CSV tends to get wrong: commas, quotes, line breaks of both
    // kinds, characters outside ASCII, outer blanks, empty and Null values. The rows added below
    // are plain and only bring the number to 3000.
    QList<Row> rows = {
        {"1", "plain", ""},
        {"2", "a,b", "say \"hi\""},
        {"3", "two\r\nlines", std::nullopt},
        {"4", "emoji 😀 é", "lf\nonly"},
        {"5", "\"", " spaced "},
    };
    for (int i = 6; i <= 3000; ++i)
        rows.append({QString::number(i), QStringLiteral("row %1").arg(i), std::nullopt});
    show(resultOf({"id", "text, with comma", "quote\"d"}, rows));
    // Shows that only a small part is in view, so an export that wrote just the visible rows could
    // not pass.
    ASSERT_LT(view().rowAt(view().viewport()->height() - 1), 100); // far from all on screen

    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The export comes to less than 50000 bytes, so without truncation the rest of these would
        // follow the last record and readCsv would refuse the file.
        old.write(QByteArray(200000, 'x')); // a longer file is replaced whole
    }
    // Has to be queued before the action runs, since the export asks for its file name at once.
    prompts.files.push_back(path);
    view().actionExportCsv->trigger();
    ASSERT_EQ(prompts.callsOf("saveFile").size(), 1);
    EXPECT_TRUE(prompts.callsOf("message").isEmpty());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Checked on the raw bytes, because a reader accepts needless quotes: only names with a comma
    // or quote are quoted, and an empty value is written as nothing.
    EXPECT_TRUE(bytes.startsWith("id,\"text, with comma\",\"quote\"\"d\"\r\n1,plain,\r\n"));
    bool ok = false;
    const QList<QStringList> read = readCsv(bytes, ok);
    ASSERT_TRUE(ok);
    // One record more than there are rows, for the header; row r is therefore found at read[r +
    // 1].
    ASSERT_EQ(read.size(), rows.size() + 1);
    EXPECT_EQ(read[0], QStringList({"id", "text, with comma", "quote\"d"}));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList expected;
        for (const auto &v : rows[r])
            expected << v.value_or(QString()); // Null: empty, as the grid shows it
        ASSERT_EQ(read[r + 1], expected) << "row " << r;
    }
}

TEST_F(Grid, ExportCancelledOrImpossibleLeavesNoFile)
{
    show(awkwardRows());
    QTemporaryDir dir;

    prompts.files.push_back(std::nullopt); // Cancel
    view().exportCsv();
    EXPECT_TRUE(prompts.callsOf("message").isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // The folders do not exist, so the file cannot be created and the export has to tell the user,
    // naming the path.
    const QString missing = dir.filePath("no/such/folder/out.csv");
    prompts.files.push_back(missing);
    view().exportCsv();
    const auto messages = prompts.callsOf("message");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains(missing));
    EXPECT_EQ(messages[0].icon, PromptIcon::Critical);
    EXPECT_FALSE(QFile::exists(missing));
}
