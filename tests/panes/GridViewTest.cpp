/*
 * Checks that a grid view stays exact and cheap on a model of ten million rows. ManyRows makes up
 * its cells on request and counts the requests; the GridView fixture shows it at 400 by 300
 * pixels. The tests compare geometry, scrolling, keys and clicks with arithmetic on topRow,
 * rowHeight and page, so they hold for any font. The vertical scroll bar counts whole rows and the
 * horizontal one whole columns. The model's counters are set to zero just before the step they
 * measure, as earlier painting adds to them too.
 */
#include "panes/ResultGridView.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace cvls;

namespace {

// Rows made up on demand, so ten million cost nothing; counts what the
// view asks for.
class ManyRows : public QAbstractTableModel
{
public:
    ManyRows(int rows, int columns) : mRows(rows), mColumns(columns) {}
    // A valid parent is a cell, and cells of a table have no children, hence 0 for it.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : mRows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : mColumns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only requests for text are counted; those for fonts, colours or alignment get an invalid
        // value and would blur the figures.
        if (role != Qt::DisplayRole)
            return {};
        ++cellsRead;
        return QStringLiteral("%1:%2").arg(index.row()).arg(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            ++numbersRead;
        // Row numbers start at 1, so the last of ten million rows is labelled 10000000; columns
        // are c0, c1 and so on.
        return orientation == Qt::Vertical ? QVariant(section + 1) : QVariant(QStringLiteral("c%1").arg(section));
    }
    // Appends rows, at least one. The last row announced is inclusive: 1000000 more after 10000000
    // announces 10000000 to 10999999. mRows has to change between the begin and end calls, as
    // views read the new count when the insertion ends.
    void grow(int rows)
    {
        beginInsertRows({}, mRows, mRows + rows - 1);
        mRows += rows;
        endInsertRows();
    }

    // Mutable because data() and headerData() are const and still have to count.
    mutable qint64 cellsRead = 0;
    mutable qint64 numbersRead = 0;

private:
    int mRows;
    int mColumns;
};

// Times a row height of up to 214 pixels this still fits an int, which the pixel positions
// computed below depend on.
constexpr int kTenMillion = 10000000;

class GridView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
        // Sizes and painting are settled only once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
    }
    QModelIndex at(int row, int column) const { return model.index(row, column); }
    // Number of rows that fit wholly; the division drops one cut off at the bottom.
    int page() const { return view.viewport()->height() / view.rowHeight(); }
    // Looked up by object name, so the result is null if no child of the view carries that name.
    QWidget *gutter() const { return view.findChild<QWidget *>(QStringLiteral("rowNumbers")); }
    // A point in the gutter on a row in view.
    QPoint onNumber(int row) const
    {
        // The gutter begins beside the column header, so the header's height comes first, then the
        // full rows down from the top one, then half a row to hit the middle.
        return QPoint(gutter()->width() / 2, view.horizontalHeader()->height()
                                                 + (row - view.topRow()) * view.rowHeight()
                                                 + view.rowHeight() / 2);
    }

    // Declared before the view, so it is destroyed after it and outlives its use there.
    ManyRows model{kTenMillion, 3};
    ResultGridView view;
};

} // namespace

TEST_F(GridView, PlacesRowsByNumberAtBothEndsOfTenMillion)
{
    const int h = view.rowHeight();
    EXPECT_EQ(view.visualRect(at(0, 0)).top(), 0);
    EXPECT_EQ(view.visualRect(at(2, 1)).top(), 2 * h);
    EXPECT_EQ(view.visualRect(at(2, 1)).left(), view.horizontalHeader()->sectionViewportPosition(1));
    EXPECT_EQ(view.indexAt(QPoint(1, 2 * h + 1)), at(2, 0));
    EXPECT_FALSE(view.indexAt(QPoint(1, -1)).isValid());

    view.scrollTo(at(kTenMillion - 1, 2));
    const int full = page();
    // With the last row at the bottom, the top row is the count less one page: if 10 rows fit, row
    // 9999990.
    EXPECT_EQ(view.topRow(), kTenMillion - full);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    const QRect last = view.visualRect(at(kTenMillion - 1, 2));
    EXPECT_TRUE(view.viewport()->rect().contains(last)) << last.top() << " " << last.bottom();
    EXPECT_EQ(view.indexAt(last.center()), at(kTenMillion - 1, 2));
    // If the height is no multiple of the row height, a strip remains below the last row that
    // belongs to no row, hence -1; otherwise the lowest pixel is still in the last row.
    EXPECT_EQ(view.rowAt(view.viewport()->height() - 1), full * h < view.viewport()->height() ? -1 : kTenMillion - 1);
    // The first row lies far above, and is still placed exactly.
    EXPECT_EQ(view.visualRect(at(0, 0)).top(), -(kTenMillion - full) * h);
    EXPECT_EQ(view.visualRect(at(kTenMillion - full, 0)).top(), 0);

    view.scrollTo(at(5000000, 0), QAbstractItemView::PositionAtTop);
    EXPECT_EQ(view.topRow(), 5000000);
    EXPECT_EQ(view.indexAt(QPoint(1, 1)), at(5000000, 0));
}

TEST_F(GridView, PaintsOnlyTheRowsInView)
{
    view.scrollTo(at(kTenMillion / 2, 0), QAbstractItemView::PositionAtTop);
    view.repaint(); // what scrolling left to paint
    model.cellsRead = model.numbersRead = 0;
    view.viewport()->repaint();
    EXPECT_GT(model.cellsRead, 0);
    // The whole rows of a page, one cut off at the bottom and one to spare, with three columns
    // each. A view that went through all rows would exceed this by far.
    EXPECT_LE(model.cellsRead, qint64(page() + 2) * 3);
    model.numbersRead = 0;
    gutter()->repaint();
    EXPECT_GT(model.numbersRead, 0);
    EXPECT_LE(model.numbersRead, page() + 2);

    // More rows coming in ask for nothing per row, and keep the place.
    model.cellsRead = model.numbersRead = 0;
    model.grow(1000000);
    view.viewport()->repaint();
    EXPECT_LE(model.cellsRead, qint64(page() + 2) * 3);
    EXPECT_EQ(view.topRow(), kTenMillion / 2);
    // The bar's value is the top row, so its maximum is the number of rows less one page.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), kTenMillion + 1000000 - page());
}

TEST_F(GridView, KeysMoveTheCurrentCell)
{
    view.setCurrentIndex(at(0, 0));
    const int last = kTenMillion - 1;
    // The steps build on each other, each starting from the cell the one before reached. Page Down
    // goes from row 1 to 1 + page(), Page Up returns to 1, and the next Page Up stops at 0 since
    // there is no full page above. New steps have to fit into this chain.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row, column;
    } steps[] = {
        {Qt::Key_Up, {}, 0, 0}, // stays at the edge
        {Qt::Key_Left, {}, 0, 0},
        {Qt::Key_Down, {}, 1, 0},
        {Qt::Key_Right, {}, 1, 1},
        {Qt::Key_End, {}, 1, 2},
        {Qt::Key_Right, {}, 1, 2},
        {Qt::Key_Home, {}, 1, 0},
        {Qt::Key_PageDown, {}, 1 + page(), 0},
        {Qt::Key_PageUp, {}, 1, 0},
        {Qt::Key_PageUp, {}, 0, 0},
        {Qt::Key_End, Qt::ControlModifier, last, 2},
        {Qt::Key_Down, {}, last, 2},
        {Qt::Key_PageDown, {}, last, 2},
        {Qt::Key_PageUp, {}, last - page(), 2},
        {Qt::Key_Home, Qt::ControlModifier, 0, 0},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(testing::Message() << QKeySequence(s.key | s.modifiers).toString().toStdString());
        QTest::keyClick(&view, s.key, s.modifiers);
        EXPECT_EQ(view.currentIndex(), at(s.row, s.column));
        // The current cell is always in view, wholly.
        EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));
    }
    EXPECT_EQ(view.topRow(), 0);

    // Shift extends the selection.
    QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(view.currentIndex(), at(page(), 0));
    EXPECT_TRUE(view.selectionModel()->isSelected(at(0, 0)));
    EXPECT_TRUE(view.selectionModel()->isSelected(at(page(), 0)));
    // The selection ends with the current cell: rows 0 to page() are in, the next one is not.
    EXPECT_FALSE(view.selectionModel()->isSelected(at(page() + 1, 0)));

    // A Shift+click on the last row reaches back to the first, ten million
    // rows above the viewport.
    view.scrollTo(at(last, 2));
    // Scrolling has moved neither the current cell nor the start of the selection, which is still
    // row 0 from the Shift+Page Down above.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, view.visualRect(at(last, 2)).center());
    EXPECT_EQ(view.currentIndex(), at(last, 2));
    EXPECT_TRUE(view.selectionModel()->isSelected(at(0, 0)));
    EXPECT_TRUE(view.selectionModel()->isSelected(at(kTenMillion / 2, 1)));
    EXPECT_TRUE(view.selectionModel()->isSelected(at(last, 2)));
}

TEST_F(GridView, ClicksOnRowNumbersSelectRows)
{
    ASSERT_NE(gutter(), nullptr);
    view.scrollTo(at(kTenMillion - 1, 0));
    // Taken from the last page, so row numbers are large here; the clicks below use offsets up to
    // 4 from it, which all have to be in view.
    const int top = view.topRow();
    QItemSelectionModel *selection = view.selectionModel();

    // Starts in column 2, so that the later check for column 0 shows a real move.
    view.setCurrentIndex(at(top, 2));
    QTest::mouseClick(gutter(), Qt::LeftButton, {}, onNumber(top + 2));
    EXPECT_TRUE(selection->isRowSelected(top + 2, {}));
    EXPECT_FALSE(selection->isRowSelected(top + 1, {}));
    // The row's first cell becomes current, as arrows then go on from there.
    EXPECT_EQ(view.currentIndex(), at(top + 2, 0));

    // Shift extends from the row clicked first; Ctrl adds and takes out.
    QTest::mouseClick(gutter(), Qt::LeftButton, Qt::ShiftModifier, onNumber(top + 4));
    for (int r : {top + 2, top + 3, top + 4})
        EXPECT_TRUE(selection->isRowSelected(r, {})) << r;
    QTest::mouseClick(gutter(), Qt::LeftButton, Qt::ControlModifier, onNumber(top));
    EXPECT_TRUE(selection->isRowSelected(top, {}));
    EXPECT_TRUE(selection->isRowSelected(top + 3, {}));
    // The row lies inside the range made with Shift, so taking it out has to split that range and
    // leave its neighbours selected.
    QTest::mouseClick(gutter(), Qt::LeftButton, Qt::ControlModifier, onNumber(top + 3));
    EXPECT_FALSE(selection->isRowSelected(top + 3, {}));
    EXPECT_TRUE(selection->isRowSelected(top + 4, {}));
    // A plain click starts over.
    QTest::mouseClick(gutter(), Qt::LeftButton, {}, onNumber(top + 1));
    // One range is left, so nothing remains of the pieces selected before.
    EXPECT_EQ(selection->selection().size(), 1);
    EXPECT_TRUE(selection->isRowSelected(top + 1, {}));

    // The corner above the numbers selects everything.
    QTest::mouseClick(gutter(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(selection->isSelected(at(0, 0)));
    EXPECT_TRUE(selection->isSelected(at(kTenMillion - 1, 2)));

    // A click on a column header selects the column.
    QHeaderView *header = view.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2));
    EXPECT_TRUE(selection->isColumnSelected(1, {}));
    // Everything was selected just before, so this shows that the column replaces the selection
    // and does not add to it.
    EXPECT_FALSE(selection->isSelected(at(0, 0)));
}

TEST_F(GridView, ClicksInTheGridSelectCellsAndTheGutterFitsTheNumbers)
{
    const QRect first = view.visualRect(at(1, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(view.currentIndex(), at(1, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, view.visualRect(at(3, 1)).center());
    const QItemSelection s = view.selectionModel()->selection();
    // A block made with Shift has to be one range from row 1, column 0 to row 3, column 1, not six
    // single cells.
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].topLeft(), at(1, 0));
    EXPECT_EQ(s[0].bottomRight(), at(3, 1));

    // Room for "10000000" at ten million rows, less for a few.
    EXPECT_GT(view.gutterWidth(), view.fontMetrics().horizontalAdvance(QStringLiteral("10000000")));
    ManyRows few(9, 1);
    view.setModel(&few);
    EXPECT_LT(view.gutterWidth(), view.fontMetrics().horizontalAdvance(QStringLiteral("10000000")));
    // Nine rows fit into the viewport, so there is nothing to scroll.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
}

TEST_F(GridView, ScrollsSidewaysAColumnAtATime)
{
    QHeaderView *header = view.horizontalHeader();
    // At three quarters of the width each, no two columns fit side by side, so showing one wholly
    // means making it the leftmost.
    for (int c = 0; c < 3; ++c)
        header->resizeSection(c, view.viewport()->width() * 3 / 4);
    QScrollBar *bar = view.horizontalScrollBar();
    // The bar's value is the leftmost column, so with three columns it ends at 2.
    EXPECT_EQ(bar->maximum(), 2);
    view.setCurrentIndex(at(0, 0));
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.currentIndex(), at(0, 2));
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(view.visualRect(at(0, 2)).left(), 0);
    EXPECT_EQ(view.indexAt(QPoint(1, 1)), at(0, 2));
    QTest::keyClick(&view, Qt::Key_Left);
    // Column 1 lay to the left of the view; bringing it in moves the bar by one column, not by
    // pixels.
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(header->sectionViewportPosition(1), 0);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
}
