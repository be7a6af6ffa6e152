#include "execution/ResultSet.h"
#include "panes/OutputPanes.h"
#include "panes/ResultGridModel.h"
#include "panes/ResultGridColumns.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace cvls;

namespace {

std::shared_ptr<ResultSet> sample(int rows)
{
    auto rs = std::make_shared<ResultSet>(QList<FieldInfo>{
        {"id", 10, 4}, {"name", 50, 12}, {"note", 2147483647, -1}});
    for (int r = 0; r < rows; ++r) {
        rs->setValue(0, QString::number(r + 1));
        rs->setValue(1, QStringLiteral("name %1").arg(r + 1));
        if (r % 2)
            rs->setNull(2);
        else
            rs->setValue(2, QStringLiteral("note"));
        rs->finishRow();
    }
    return rs;
}

} // namespace

TEST(ResultGrid, ModelReadsTheResultSetInPlace)
{
    ResultGridModel model;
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

    model.setResultSet(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ResultGrid, ColumnWidthsFromDeclaredSizes)
{
    const struct
    {
        int64_t size;
        int twips;
    } cases[] = {{0, 800},     {10, 800},   {11, 800},     {12, 840},
                 {50, 3500},   {200, 14000}, {201, 4000}, {2147483647, 4000},
                 {-1, 800}};
    for (const auto &c : cases)
        EXPECT_EQ(ColumnWidthTwips(c.size), c.twips) << c.size;

    QTableView view;
    ResultGridModel model;
    view.setModel(&model);
    auto rs = std::make_shared<ResultSet>(
        QList<FieldInfo>{{"a", 10, 1}, {"b", 50, 1}, {"c", 200, 1}, {"d", 201, 1}});
    ASSERT_TRUE(RecordsetToListView(view, rs));
    EXPECT_EQ(view.horizontalHeader()->sectionSize(0), 53); // 800 twips
    EXPECT_EQ(view.horizontalHeader()->sectionSize(1), 233); // 3500
    EXPECT_EQ(view.horizontalHeader()->sectionSize(2), 933); // 14000
    EXPECT_EQ(view.horizontalHeader()->sectionSize(3), 267); // 4000
}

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
    panes.ShowStatementResult(list, 1, list[1].Pane);
    EXPECT_EQ(panes.gridModel->rowCount(), 5);
    EXPECT_FALSE(panes.lvwData->isHidden());
    EXPECT_TRUE(panes.rtbStatement->isHidden());
}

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
    EXPECT_EQ(list[1].Pane, opMessage);

    // The data pane of a statement without rows: an empty grid, button disabled.
    panes.ShowStatementResult(list, 0, opData);
    EXPECT_EQ(panes.gridModel->rowCount(), 0);
    EXPECT_EQ(panes.gridModel->columnCount(), 0);
    EXPECT_FALSE(panes.radGrid->isEnabled());
    EXPECT_EQ(list[0].Pane, opData);

    // Any other pane code is the statement text.
    panes.ShowStatementResult(list, 0, 9);
    EXPECT_EQ(panes.rtbStatement->toPlainText(), "SELECT 1");
    EXPECT_EQ(panes.rtbStatement->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(list[0].Pane, opSQL);
    EXPECT_TRUE(panes.radSQL->isChecked());

    panes.ShowStatementResult(list, 2, opData);
    EXPECT_TRUE(panes.radGrid->isEnabled());
    for (QToolButton *b : {panes.radSQL, panes.radGrid, panes.radMsg})
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
}

TEST(ResultGrid, EmptyRecordAndOutOfRangeChangeNothing)
{
    OutputPanes panes;
    StatementList list(1);
    list[0].Status = ssOK;
    list[0].SQLText = TextSlice(QStringLiteral("SELECT 1"));
    panes.ShowStatementResult(list, 0, opSQL);

    StatementList empty(1);
    panes.ShowStatementResult(empty, 0, opMessage);
    panes.ShowStatementResult(list, 5, opMessage);
    panes.ShowStatementResult(list, -1, opMessage);
    EXPECT_EQ(panes.rtbStatement->toPlainText(), "SELECT 1");
    EXPECT_TRUE(panes.radSQL->isChecked());
    EXPECT_EQ(empty[0].Pane, opSQL);
}
