#pragma once

#include <QAbstractItemView>

class QAction;
class QHeaderView;

namespace cvls {

class Prompts;

// The data grid `lvwData`: a table view that copies its selection as text
// and HTML (Ctrl+C), and offers Copy, Copy with headers, Select all and
// Export to CSV in its context menu. A double-click on a column border fits
// the column to what it shows. A click on a column header sorts a complete
// result by it: ascending, then descending, then back to the order the rows
// came in. Nulls show as a greyed "NULL", unlike an empty text.
//
// Every row has the same height, so a row's place is its number times that
// height and the view keeps nothing per row: ten million rows cost no more
// to lay out than ten. The row numbers are painted in a gutter on the left;
// a click there selects rows.
class ResultGridView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit ResultGridView(QWidget *parent = nullptr);
    ~ResultGridView() override;

    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

    QHeaderView *horizontalHeader() const { return mHeader; }
    int rowHeight() const { return mRowHeight; }
    void setRowHeight(int pixels);
    // The row or column at a point of the viewport, -1 where there is none.
    int rowAt(int y) const;
    int columnAt(int x) const;
    // The first row in view.
    int topRow() const;
    int gutterWidth() const;

    void selectRow(int row);
    void selectColumn(int column);
    void resizeColumnToContents(int column);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    int sizeHintForColumn(int column) const override;
    int sizeHintForRow(int row) const override;

    // Where the export asks for its file; without it there is no export.
    void setPrompts(Prompts *prompts) { mPrompts = prompts; }

    // Puts the selected cells on the clipboard; with a header row when asked
    // or when whole columns are selected.
    void copySelection(bool withHeaders);
    // Asks for a file and writes the whole result to it.
    void exportCsv();
    // What a click on the header of column does: the next step of
    // ascending, descending, unsorted. Nothing while rows still arrive.
    void cycleSort(int column);

    QAction *actionCopy = nullptr;
    QAction *actionCopyWithHeaders = nullptr;
    QAction *actionSelectAll = nullptr;
    QAction *actionExportCsv = nullptr;

    void reset() override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    class RowGutter;
    friend class RowGutter;

    bool wholeColumnsSelected() const;
    void showSortIndicator();
    // Rows wholly in view (at least one).
    int fullRowsInView() const;
    // The row at a viewport y, also outside the viewport (not clamped).
    qint64 rowAtUnclamped(int y) const;
    // Selects the rows from mRowAnchor to row, as a press or drag in the
    // gutter asks; and likewise for columns from the header.
    void selectRowsTo(int row, Qt::KeyboardModifiers modifiers, bool press);
    void selectColumnsTo(int column, Qt::KeyboardModifiers modifiers, bool press);
    // Both: band Vertical selects rows, Horizontal columns.
    void selectBandTo(Qt::Orientation band, int to, Qt::KeyboardModifiers modifiers, bool press);

    Prompts *mPrompts = nullptr;
    QHeaderView *mHeader = nullptr;
    RowGutter *mGutter = nullptr;
    int mRowHeight = 20;
    int mRowAnchor = -1;
    int mColumnAnchor = -1;
    QItemSelection mSelectionAtPress;
    bool mBandDeselects = false;
};

} // namespace cvls
