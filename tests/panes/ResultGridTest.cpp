/*
 * Exercises the result grid from stored rows to column pixels: widths, sorting, selection, Nulls
 * and results that are still growing. Tests fill a ResultSet cell by cell, finish each row, then
 * hand the set to a ResultGridModel directly, to a ResultGridView through RecordsetToListView, or
 * to OutputPanes inside a statement list. View tests attach the model first, since the rows reach
 * the view through it. Where a QAbstractItemModelTester is attached, a wrong signal or index
 * aborts the run even if no expectation looks at it. The tables from sample and mixed are shared,
 * so changing a value or a row's place there changes expected results in several tests.
 */
#include "execution/ResultSet.h"
#include "panes/OutputPanes.h"
#include "panes/ResultGridModel.h"
#include "panes/ResultGridColumns.h"
#include "panes/ResultGridView.h"
#include "layout/PaneLayout.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <QTimer>

using namespace cvls;

namespace {

// Values count from 1 while row indexes count from 0, so index 1 holds "2", "name 2" and a Null
// note. With no rows the set still carries its three fields, which ThreeColumnsWithoutRows depends
// on.
std::shared_ptr<ResultSet> sample(int rows)
{
    // A field is given as name, declared size and SQL type code. The size drives the column width,
    // the type code decides whether the column counts as numeric.
    auto rs = std::make_shared<ResultSet>(QList<FieldInfo>{
        {"id", 10, 4}, {"name", 50, 12}, {"note", 2147483647, -1}});
    for (int r = 0; r < rows; ++r) {
        rs->setValue(0, QString::number(r + 1));
        rs->setValue(1, QStringLiteral("name %1").arg(r + 1));
        if (r % 2)
            rs->setNull(2);
        else
            rs->setValue(2, QStringLiteral("note"));
        // The cells set so far become one row only here, so it must come after all three columns
        // are set.
        rs->finishRow();
    }
    return rs;
}

} // namespace

TEST(ResultGrid, ModelReadsTheResultSetInPlace)
{
    ResultGridModel model;
    // It has to be attached before the first result is set, so that the change from an empty model
    // to a filled one is checked too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);

    model.setResultSet(sample(3));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "id");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "note");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "name 2");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "note");
    // Null: an empty cell.
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), "");
    EXPECT_FALSE(model.data(model.index(1, 2), Qt::DecorationRole).isValid());

    // A null pointer is a valid way to clear the grid, and the tester above also checks this
    // transition.
    model.setResultSet(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ResultGrid, ColumnWidthsFromDeclaredSizes)
{
    // From 12 to 200 the width is 70 twips for each unit of size: 12 gives 840 and 50 gives 3500.
    // Size 11 would give 770 and is raised to the least width of 800, as are 0 and -1. Above 200
    // the size no longer counts and the width is 4000, so 201 comes out narrower than 200.
    const struct
    {
        int64_t size;
        int twips;
    } cases[] = {{0, 800},     {10, 800},   {11, 800},     {12, 840},
                 {50, 3500},   {200, 14000}, {201, 4000}, {2147483647, 4000},
                 {-1, 800}};
    for (const auto &c : cases)
        EXPECT_EQ(ColumnWidthTwips(c.size), c.twips) << c.size;

    ResultGridView view;
    ResultGridModel model;
    view.setModel(&model);
    auto rs = std::make_shared<ResultSet>(
        QList<FieldInfo>{{"a", 10, 1}, {"b", 50, 1}, {"c", 200, 1}, {"d", 201, 1}});
    ASSERT_TRUE(RecordsetToListView(view, rs));
    // A pixel is 15 twips here and the result is rounded to the nearest: 800 / 15 is 53.3 and
    // gives 53, while 4000 / 15 is 266.7 and gives 267. The one-letter names and the missing rows
    // keep content from widening the columns.
    EXPECT_EQ(view.horizontalHeader()->sectionSize(0), 53); // 800 twips
    EXPECT_EQ(view.horizontalHeader()->sectionSize(1), 233); // 3500
    EXPECT_EQ(view.horizontalHeader()->sectionSize(2), 933); // 14000
    EXPECT_EQ(view.horizontalHeader()->sectionSize(3), 267); // 4000
}

// A query that found nothing still shows its headers and keeps the grid button checked, unlike a
// statement that returns no result set at all, which leaves the grid without columns.
TEST(ResultGrid, ThreeColumnsWithoutRows)
{
    OutputPanes panes;
    StatementList list(1);
    list[0].Status = ssRows;
    list[0].Results = sample(0);
    panes.ShowStatementResult(list, 0, opData);
    EXPECT_EQ(panes.gridModel->columnCount(), 3);
    EXPECT_EQ(panes.gridModel->rowCount(), 0);
    EXPECT_TRUE(panes.radGrid->isChecked());
}

// Showing a pane must replace the rows, not append them: a second call that appended would give 10
// rows instead of 5.
TEST(ResultGrid, ShowingTheDataPaneTwiceShowsTheRowsOnce)
{
    OutputPanes panes;
    StatementList list(2);
    list[0].Status = ssOK;
    list[0].SQLText = TextSlice(QStringLiteral("CREATE TABLE t (a)"));
    list[1].Status = ssRows;
    list[1].Results = sample(5);
    panes.ShowStatementResult(list, 1, opData);
    panes.ShowStatementResult(list, 1, opData);
    EXPECT_EQ(panes.gridModel->rowCount(), 5);
    panes.ShowStatementResult(list, 0, opSQL);
    // The pane is read back from the statement's own record, where the earlier calls stored
    // opData. Visiting statement 0 in between must not disturb it.
    panes.ShowStatementResult(list, 1, list[1].Pane);
    EXPECT_EQ(panes.gridModel->rowCount(), 5);
    // The panes are never shown on screen, so isVisible would be false for both widgets. isHidden
    // tells which one was hidden explicitly.
    EXPECT_FALSE(panes.lvwData->isHidden());
    EXPECT_TRUE(panes.rtbStatement->isHidden());
}

// One statement of each kind, successful, failed and with rows, goes through the same panes
// object, so each call also has to undo what the previous one left in the text, the wrapping and
// the buttons.
TEST(ResultGrid, PaneSelectionAndButtonStates)
{
    OutputPanes panes;
    StatementList list(3);
    list[0].Status = ssOK;
    list[0].SQLText = TextSlice(QStringLiteral("SELECT 1"));
    list[0].Message = QStringLiteral("Ran Successfully");
    list[1].Status = ssError;
    list[1].SQLText = TextSlice(QStringLiteral("SELEC 1"));
    list[1].Message = QStringLiteral("syntax error");
    list[2].Status = ssRows;
    list[2].Results = sample(2);

    panes.ShowStatementResult(list, 1, opMessage);
    EXPECT_EQ(panes.rtbStatement->toPlainText(), "syntax error");
    EXPECT_EQ(panes.rtbStatement->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(panes.radMsg->isChecked());
    EXPECT_FALSE(panes.radGrid->isEnabled());
    EXPECT_TRUE(panes.radSQL->isEnabled());
    // The list is changed by the call: the chosen pane is written into the statement, so that
    // coming back to it can restore the choice.
    EXPECT_EQ(list[1].Pane, opMessage);

    // The data pane of a statement without rows: an empty grid, button disabled.
    panes.ShowStatementResult(list, 0, opData);
    EXPECT_EQ(panes.gridModel->rowCount(), 0);
    EXPECT_EQ(panes.gridModel->columnCount(), 0);
    EXPECT_FALSE(panes.radGrid->isEnabled());
    EXPECT_EQ(list[0].Pane, opData);

    // Any other pane code is the statement text.
    panes.ShowStatementResult(list, 0, 9);
    // Code 9 is shown and also stored as opSQL, so an unknown code does not stay in the record.
    // Wrapping goes off again here, after the message pane had turned it on.
    EXPECT_EQ(panes.rtbStatement->toPlainText(), "SELECT 1");
    EXPECT_EQ(panes.rtbStatement->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(list[0].Pane, opSQL);
    EXPECT_TRUE(panes.radSQL->isChecked());

    panes.ShowStatementResult(list, 2, opData);
    EXPECT_TRUE(panes.radGrid->isEnabled());
    // Without a focus policy a click on a pane button leaves the keyboard focus where it was.
    for (QToolButton *b : {panes.radSQL, panes.radGrid, panes.radMsg})
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
}

// Three calls that must be ignored follow a valid one, and the valid one's text and checked button
// serve as the proof that nothing moved.
TEST(ResultGrid, EmptyRecordAndOutOfRangeChangeNothing)
{
    OutputPanes panes;
    StatementList list(1);
    list[0].Status = ssOK;
    list[0].SQLText = TextSlice(QStringLiteral("SELECT 1"));
    panes.ShowStatementResult(list, 0, opSQL);

    // A record left at its defaults has neither status nor text set. Its Pane must stay opSQL
    // although opMessage is asked for, so an ignored call may not store the pane either.
    StatementList empty(1);
    panes.ShowStatementResult(empty, 0, opMessage);
    // The list has one entry, so 5 lies past its end and -1 before its start; both must be
    // rejected before the list is indexed.
    panes.ShowStatementResult(list, 5, opMessage);
    panes.ShowStatementResult(list, -1, opMessage);
    EXPECT_EQ(panes.rtbStatement->toPlainText(), "SELECT 1");
    EXPECT_TRUE(panes.radSQL->isChecked());
    EXPECT_EQ(empty[0].Pane, opSQL);
}

// ---- Alignment, Nulls, sorting, row numbers, fitted widths -------------------

namespace {

// A numeric column (SQL_INTEGER), a text column and a decimal one, with
// Nulls, empty texts, equal keys and numbers that sort wrongly as text.
std::shared_ptr<ResultSet> mixed()
{
    auto rs = std::make_shared<ResultSet>(
        QList<FieldInfo>{{"n", 10, 4}, {"t", 20, 12}, {"d", 10, 3}});
    // A null pointer stands for a Null and "" for an empty text. The two rows with 9 in the first
    // column, arrival numbers 3 and 5, show whether sorting keeps equal keys in order, and "Alpha"
    // and "alpha" in the same rows do so for texts.
    const struct
    {
        const char *n, *t, *d;
    } rows[] = {
        {"10", "beta", "1.5"}, {nullptr, "", "-2"}, {"9", "Alpha", nullptr},
        {"100", nullptr, "0"}, {"9", "alpha", "x"},
    };
    for (const auto &r : rows) {
        int c = 0;
        for (const char *v : {r.n, r.t, r.d}) {
            if (v)
                rs->setValue(c, QString::fromUtf8(v));
            else
                rs->setNull(c);
            ++c;
        }
        rs->finishRow();
    }
    rs->squeeze();
    return rs;
}

// Reads the column in the order the model shows it. NullRole has to be asked first, because the
// display text of a Null is the same empty string as that of an empty cell.
QStringList column(const ResultGridModel &m, int c)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << (m.data(m.index(r, c), ResultGridModel::NullRole).toBool()
                    ? QStringLiteral("NULL")
                    : m.data(m.index(r, c)).toString());
    return out;
}

// The vertical header carries each row's arrival number, so after a sort this list is the
// permutation that was applied.
QStringList rowNumbers(const ResultGridModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.headerData(r, Qt::Vertical).toString();
    return out;
}

} // namespace

TEST(ResultGrid, NumbersAlignRightAndNullsAreTold)
{
    ResultGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setResultSet(mixed());
    const auto align = [&](int c) {
        // Row 0 has a value in all three columns, so the alignment read here is that of ordinary
        // cells, not of Nulls.
        return model.data(model.index(0, c), Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    EXPECT_TRUE(align(0) & Qt::AlignRight);
    EXPECT_FALSE(align(1) & Qt::AlignRight);
    EXPECT_TRUE(align(2) & Qt::AlignRight);
    EXPECT_TRUE(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>()
                & Qt::AlignRight);
    // A Null and an empty text read the same, but only one is a Null.
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "");
    EXPECT_TRUE(model.data(model.index(1, 0), ResultGridModel::NullRole).toBool());
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "");
    EXPECT_FALSE(model.data(model.index(1, 1), ResultGridModel::NullRole).toBool());
    EXPECT_EQ(rowNumbers(model), QStringList({"1", "2", "3", "4", "5"}));

    // The sign of a code says nothing: -5 and -6 are numeric, while -7 and -9 are not. The test
    // therefore has to list the codes one by one.
    const struct
    {
        int type;
        bool numeric;
    } types[] = {{4, true}, {5, true}, {-5, true}, {-6, true}, {2, true}, {3, true}, {6, true},
                 {7, true}, {8, true}, {12, false}, {-9, false}, {1, false}, {93, false}, {-7, false}};
    for (const auto &t : types)
        EXPECT_EQ(IsNumericSqlType(t.type), t.numeric) << t.type;
}

TEST(ResultGrid, SortsAscendingDescendingAndBack)
{
    ResultGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setResultSet(mixed());
    // Taken before any sort, as the reference for the arrival order that sort(-1) and a new result
    // must bring back.
    const QStringList original = column(model, 0);

    const struct
    {
        int column;
        Qt::SortOrder order;
        QStringList shown;
        QStringList numbers;
    } cases[] = {
        // Numbers by value, Nulls first, equal keys in their first order.
        {0, Qt::AscendingOrder, {"NULL", "9", "9", "10", "100"}, {"2", "3", "5", "1", "4"}},
        {0, Qt::DescendingOrder, {"100", "10", "9", "9", "NULL"}, {"4", "1", "3", "5", "2"}},
        // Texts without regard to case; the empty text is no Null.
        {1, Qt::AscendingOrder, {"NULL", "", "Alpha", "alpha", "beta"}, {"4", "2", "3", "5", "1"}},
        // A decimal column: a text that is no number goes after the numbers.
        {2, Qt::AscendingOrder, {"NULL", "-2", "0", "1.5", "x"}, {"3", "2", "4", "1", "5"}},
    };
    // The cases run one after another on the same model without a reset between them. Each sort
    // must give its own order whatever the last one left. Descending is not ascending reversed:
    // the two 9s stay as rows 3 and 5 in both directions.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " " << c.order);
        model.sort(c.column, c.order);
        EXPECT_EQ(model.sortColumn(), c.column);
        EXPECT_EQ(column(model, c.column), c.shown);
        // The row numbers tell where each row came in.
        EXPECT_EQ(rowNumbers(model), c.numbers);
    }
    // Column -1 means unsorted and restores the arrival order, which the row numbers confirm for
    // rows with equal values.
    model.sort(-1);
    EXPECT_EQ(model.sortColumn(), -1);
    EXPECT_EQ(column(model, 0), original);
    EXPECT_EQ(rowNumbers(model), QStringList({"1", "2", "3", "4", "5"}));

    // A new result comes unsorted.
    model.sort(0, Qt::DescendingOrder);
    model.setResultSet(mixed());
    EXPECT_EQ(model.sortColumn(), -1);
    EXPECT_EQ(column(model, 0), original);
}

// While a set is growing a sort request is dropped, not postponed: sortColumn stays -1 and the
// rows stay in arrival order even after more of them are shown.
TEST(ResultGrid, RowsStillArrivingAreNotSorted)
{
    auto rs = mixed();
    ResultGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Only the first 3 of the 5 rows count as arrived. The 5 passed to showMoreRows below is the
    // new total, not a number to add.
    model.setGrowingResultSet(rs, 3);
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.sortColumn(), -1);
    EXPECT_EQ(column(model, 0), QStringList({"10", "NULL", "9"}));
    model.showMoreRows(5);
    EXPECT_EQ(rowNumbers(model), QStringList({"1", "2", "3", "4", "5"}));
}

TEST(ResultGrid, HeaderClicksCycleTheSortAndTheSelectionFollowsItsRow)
{
    ResultGridView view;
    ResultGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.setModel(&model);
    ASSERT_TRUE(RecordsetToListView(view, mixed()));
    view.setCurrentIndex(model.index(3, 0)); // "100", row 4
    QHeaderView *header = view.horizontalHeader();

    // The cycle is ascending, descending, unsorted. The current cell "100" is the largest value,
    // so it moves from index 3 to 4, then to 0, and back to 3; the current index must follow the
    // row and not the position.
    view.cycleSort(0);
    EXPECT_EQ(model.sortColumn(), 0);
    EXPECT_EQ(model.sortOrder(), Qt::AscendingOrder);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(view.currentIndex().row(), 4);
    EXPECT_EQ(view.currentIndex().data().toString(), "100");

    view.cycleSort(0);
    EXPECT_EQ(model.sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(view.currentIndex().row(), 0);

    view.cycleSort(0);
    EXPECT_EQ(model.sortColumn(), -1);
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(view.currentIndex().row(), 3);

    // Another column starts ascending; a new result hides the arrow.
    view.cycleSort(0);
    view.cycleSort(1);
    EXPECT_EQ(model.sortColumn(), 1);
    EXPECT_EQ(model.sortOrder(), Qt::AscendingOrder);
    ASSERT_TRUE(RecordsetToListView(view, mixed()));
    EXPECT_FALSE(header->isSortIndicatorShown());

    // The header's own click does the same.
    Q_EMIT header->sectionClicked(2);
    EXPECT_EQ(model.sortColumn(), 2);
}

TEST(ResultGrid, ASelectedColumnStaysSelectedThroughASort)
{
    // Enough rows that following each selected one would show.
    auto rs = std::make_shared<ResultSet>(QList<FieldInfo>{{"n", 10, 4}, {"t", 10, 12}});
    for (int r = 0; r < 200000; ++r) {
        // 7919 shares no factor with 200000, so the products modulo 200000 give each number from 0
        // to 199999 exactly once, in scattered order. Row 0 holds 0, row 1 holds 7919. The largest
        // product, 199999 * 7919, is 1583792081 and still fits a 32-bit int.
        rs->setValue(0, QString::number((r * 7919) % 200000));
        rs->setValue(1, QStringLiteral("x"));
        rs->finishRow();
    }
    rs->squeeze();
    ResultGridView view;
    ResultGridModel model;
    view.setModel(&model);
    ASSERT_TRUE(RecordsetToListView(view, rs));
    view.selectColumn(0);
    view.cycleSort(0);
    // The column must be selected in full after the sort, and the selection must not spill into
    // the neighbouring column. The first and last values below prove that the sort really took
    // place.
    EXPECT_TRUE(view.selectionModel()->isColumnSelected(0, {}));
    EXPECT_FALSE(view.selectionModel()->isColumnSelected(1, {}));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "0");
    EXPECT_EQ(model.data(model.index(199999, 0)).toString(), "199999");
}

TEST(ResultGrid, ANullCellShowsMoreThanAnEmptyOne)
{
    ResultGridView view;
    ResultGridModel model;
    view.setModel(&model);
    ASSERT_TRUE(RecordsetToListView(view, mixed()));
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // Both cells are in row 1, column 0 being Null and column 1 an empty text. The model gives the
    // same empty string for both, so the extra width for the word NULL must come from the
    // delegate. Two pixels of difference are tolerated.
    const int nullWidth = view.itemDelegate()->sizeHint(option, model.index(1, 0)).width();
    const int emptyWidth = view.itemDelegate()->sizeHint(option, model.index(1, 1)).width();
    EXPECT_GE(nullWidth - emptyWidth, view.fontMetrics().horizontalAdvance("NULL") - 2);
}

TEST(ResultGrid, ColumnsFitTheirHeaderAndFirstRows)
{
    // The result is the larger of the declared width and the content's width, with the content
    // counted up to 6000 at most. For size 201 that is 4000 against 20000 cut to 6000, giving
    // 6000; for size 200 the declared 14000 wins.
    const struct
    {
        int64_t size;
        int content;
        int twips;
    } cases[] = {
        {10, 500, 800},     // the declared size's width is the least
        {10, 1800, 1800},   // wider content widens it
        {50, 1800, 3500},
        {201, 20000, 6000}, // up to the cap
        {200, 20000, 14000}, // a declared width above the cap stays
    };
    for (const auto &c : cases)
        EXPECT_EQ(FittedColumnWidthTwips(c.size, c.content), c.twips) << c.size << " " << c.content;

    // Declared as 10 wide, holding 1000000000000: the number shows whole.
    auto rs = std::make_shared<ResultSet>(QList<FieldInfo>{{"a_rather_long_header", 1, 4}, {"n", 10, -5}});
    for (const char *v : {"1", "1000000000000", "7"}) {
        rs->setValue(0, QStringLiteral("1"));
        rs->setValue(1, QString::fromUtf8(v));
        rs->finishRow();
    }
    rs->squeeze();
    ResultGridView view;
    ResultGridModel model;
    view.setModel(&model);
    ASSERT_TRUE(RecordsetToListView(view, rs));
    QHeaderView *header = view.horizontalHeader();
    EXPECT_GT(header->sectionSize(0), header->fontMetrics().horizontalAdvance("a_rather_long_header"));
    EXPECT_GT(header->sectionSize(1), view.fontMetrics().horizontalAdvance("1000000000000") + 6);
    EXPECT_LE(header->sectionSize(1), twipsToPixels(kMaxFittedColumnTwips));
}

TEST(ResultGrid, NumbersSortByValueInEveryNotation)
{
    auto rs = std::make_shared<ResultSet>(QList<FieldInfo>{{"v", 30, 8}});
    // As text "+7" would come first and "1e3" before "999.999". By value -1E2 is -100 and leads,
    // and 1e3 is 1000 and follows 999.999. The original spelling must still be shown after the
    // sort.
    for (const char *v : {"1e3", "+7", "-0.5", "12345678901234567", "999.999", "-1E2", "0.25"}) {
        rs->setValue(0, QString::fromUtf8(v));
        rs->finishRow();
    }
    rs->squeeze();
    ResultGridModel model;
    model.setResultSet(rs);
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(column(model, 0),
              QStringList({"-1E2", "-0.5", "0.25", "+7", "999.999", "1e3", "12345678901234567"}));
}

TEST(ResultGrid, AGrowingSetThatCompletesKeepsTheViewsRows)
{
    auto rs = sample(3000);
    rs->squeeze();
    ResultGridModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // All 3000 rows are already stored; the second argument limits how many the model admits to,
    // leaving 1976 for the completion step.
    model.setGrowingResultSet(rs, 1024);
    ASSERT_EQ(model.rowCount(), 1024);
    ResultGridView view;
    view.setModel(&model);
    view.selectRow(7);
    // The spies start after the view is set up, so they count only what the completing call emits.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    model.setResultSet(rs);

    // Only the new rows are announced: a reset would make the view set up
    // every row again and lose the selection.
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // The signal's arguments are parent, first and last, with both ends included: 1024 to 2999
    // covers the 1976 missing rows.
    EXPECT_EQ(inserted[0][1].toInt(), 1024);
    EXPECT_EQ(inserted[0][2].toInt(), 2999);
    EXPECT_TRUE(model.isComplete());
    EXPECT_EQ(model.rowCount(), 3000);
    EXPECT_EQ(model.index(2999, 1).data().toString(), QStringLiteral("name 3000"));
    EXPECT_TRUE(view.selectionModel()->isRowSelected(7, {}));
}

// A large growing result is shown less often, but every row that arrived
// is shown in time, also when no more come; a small one at once.
TEST(ResultGrid, ALargeGrowingSetShowsItsNewRowsInTime)
{
    constexpr qsizetype kRows = 3000000;
    auto rs = std::make_shared<ResultSet>(QList<FieldInfo>{{"i", 10, 4}});
    for (qsizetype r = 0; r < kRows; ++r) {
        rs->setValue(0, u"7");
        rs->finishRow();
    }
    rs->squeeze();
    OutputPanes panes;
    panes.resize(600, 400);
    // What counts is how many rows are on show already, not how many are added: from 1000 the jump
    // to 2500000 is immediate, from 2500000 a step of 100000 waits.
    panes.showGrowing(rs, 1000);
    EXPECT_EQ(panes.gridModel->rowCount(), 1000);
    // Few rows shown: more are shown at once.
    panes.showGrowing(rs, 2500000);
    EXPECT_EQ(panes.gridModel->rowCount(), 2500000);
    // Many shown: the next ones wait a little, and come without another call.
    panes.showGrowing(rs, 2600000);
    panes.showGrowing(rs, 2700000);
    // No events are processed between the calls, so a timer cannot have fired yet. The wait below
    // runs the event loop, and the later count, 2700000, must be reached without a further call.
    EXPECT_EQ(panes.gridModel->rowCount(), 2500000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panes.gridModel->rowCount() == 2700000; }, 5000));
    // The end of the run shows the rest.
    panes.showGrowing(rs, 2800000);
    // The set is completed on the model itself while the step to 2800000 may still be waiting. A
    // late timer must not bring the count back down from 3000000.
    panes.gridModel->setResultSet(rs);
    EXPECT_EQ(panes.gridModel->rowCount(), kRows);
    EXPECT_TRUE(panes.gridModel->isComplete());
    // The wait still pending when the set ended changes nothing.
    const auto *moreRows = panes.findChild<QTimer *>(QStringLiteral("moreRows"));
    ASSERT_NE(moreRows, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !moreRows->isActive(); }, 5000));
    EXPECT_EQ(panes.gridModel->rowCount(), kRows);
}

TEST(ResultGrid, ALongValueIsPaintedCutAndGivenWhole)
{
    auto rs = std::make_shared<ResultSet>(QList<FieldInfo>{{"v", 0, -1}});
    // Three times the limit, so that the whole text and the painted part cannot be mistaken for
    // each other.
    const QString longText(ResultGridModel::kPaintedChars * 3, u'w');
    rs->setValue(0, longText);
    rs->finishRow();
    rs->squeeze();
    ResultGridModel model;
    model.setResultSet(rs);
    const QModelIndex cell = model.index(0, 0);
    EXPECT_EQ(cell.data().toString(), longText);
    // data and multiData answer the same role differently: the first gives the whole text, the
    // second only the first kPaintedChars characters. Qt's item delegates fetch what they paint
    // through multiData, so long values cost little to draw.
    QModelRoleData painted(Qt::DisplayRole);
    model.multiData(cell, QModelRoleDataSpan(painted));
    EXPECT_EQ(painted.data().toString(), longText.left(ResultGridModel::kPaintedChars));
}
