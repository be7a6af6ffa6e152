#pragma once

#include <QTableView>

class QAction;

namespace cvls {

class Prompts;

// The data grid `lvwData`: a table view that copies its selection as text
// and HTML (Ctrl+C), and offers Copy, Copy with headers, Select all and
// Export to CSV in its context menu. A double-click on a column border fits
// the column to what it shows. A click on a column header sorts a complete
// result by it: ascending, then descending, then back to the order the rows
// came in. Nulls show as a greyed "NULL", unlike an empty text.
class ResultGridView : public QTableView
{
    Q_OBJECT
public:
    explicit ResultGridView(QWidget *parent = nullptr);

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

private:
    bool wholeColumnsSelected() const;
    void showSortIndicator();

    Prompts *mPrompts = nullptr;
};

} // namespace cvls
