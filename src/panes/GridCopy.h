#pragma once

#include <QItemSelection>
#include <QString>

class QAbstractItemModel;

namespace cvls {

struct CopiedCells
{
    QString text; // tab-separated, one line per row
    QString html; // a table, for spreadsheets
};

// The cells of `selection`, as the grid shows them (a Null is an empty
// cell), in the rows and the columns that hold selected cells; a cell of
// those outside the selection is empty. headerRow puts the column names
// first. A text cell holding a tab, a line break or a leading quote is
// quoted, quotes doubled, as spreadsheets read it.
CopiedCells CopyCells(const QAbstractItemModel &model, const QItemSelection &selection,
                      bool headerRow);

} // namespace cvls
