#include "panes/ResultGridView.h"

#include "common/AppError.h"
#include "execution/ResultSet.h"
#include "panes/GridCopy.h"
#include "panes/ResultCsv.h"
#include "panes/ResultGridModel.h"
#include "ui/Prompts.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyledItemDelegate>

namespace cvls {

namespace {

constexpr qsizetype kSelectionKeptThroughSort = 10000;

// Paints a Null as a greyed, slanted "NULL", so it stands apart from an
// empty text; what is copied or exported stays empty.
class NullCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(ResultGridModel::NullRole).toBool())
            return;
        option->text = QStringLiteral("NULL");
        option->font.setItalic(true);
        option->palette.setBrush(QPalette::Text,
                                 option->palette.brush(QPalette::Disabled, QPalette::Text));
    }
};

} // namespace

ResultGridView::ResultGridView(QWidget *parent) : QTableView(parent)
{
    auto make = [this](const char *name, const QString &text) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // The keys are shown, not registered: a shortcut of the view's own would
    // clash with the window's Edit commands; the view takes the keys itself
    // (event, keyPressEvent).
    const auto keys = [](QKeySequence::StandardKey key) {
        return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    actionCopy = make("gridCopy", QStringLiteral("&Copy") + keys(QKeySequence::Copy));
    actionCopyWithHeaders = make("gridCopyWithHeaders", QStringLiteral("Copy with &headers"));
    actionSelectAll = make("gridSelectAll", QStringLiteral("Select &all") + keys(QKeySequence::SelectAll));
    actionExportCsv = make("gridExportCsv", QStringLiteral("&Export to CSV..."));
    connect(actionCopy, &QAction::triggered, this, [this] { copySelection(false); });
    connect(actionCopyWithHeaders, &QAction::triggered, this, [this] { copySelection(true); });
    connect(actionSelectAll, &QAction::triggered, this, &QTableView::selectAll);
    connect(actionExportCsv, &QAction::triggered, this, &ResultGridView::exportCsv);

    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Double-click on a border: fit the column to the rows in view and its
    // header (the view's own sizing, which reads only what is shown).
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
            &QTableView::resizeColumnToContents, Qt::UniqueConnection);

    setItemDelegate(new NullCellDelegate(this));
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ResultGridView::cycleSort);
}

void ResultGridView::cycleSort(int column)
{
    auto *grid = qobject_cast<ResultGridModel *>(model());
    if (!grid || !grid->isComplete() || column < 0 || column >= grid->columnCount())
        return;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (grid->sortColumn() == column) {
        if (grid->sortOrder() == Qt::AscendingOrder)
            order = Qt::DescendingOrder;
        else
            column = -1;
    }
    // The selection model would follow every selected row through the sort
    // one by one, a million for a selected column. Whole columns stay whole
    // in any order, so they are put back as they were; a large selection of
    // parts of columns is dropped.
    // (Kept as column numbers: the ranges' own corners would move with
    // their rows.)
    QList<std::pair<int, int>> columns;
    if (selectionModel()) {
        const bool whole = wholeColumnsSelected();
        qsizetype cells = 0;
        for (const QItemSelectionRange &r : selectionModel()->selection()) {
            cells += qsizetype(r.height()) * r.width();
            if (whole)
                columns.append({r.left(), r.right()});
        }
        if (whole || cells > kSelectionKeptThroughSort)
            selectionModel()->clearSelection();
    }
    {
        WaitCursor wait;
        grid->sort(column, order);
    }
    if (!columns.isEmpty()) {
        QItemSelection again;
        const int lastRow = grid->rowCount() - 1;
        for (const auto &[left, right] : columns)
            again.select(grid->index(0, left), grid->index(lastRow, right));
        selectionModel()->select(again, QItemSelectionModel::Select);
    }
    showSortIndicator();
}

void ResultGridView::showSortIndicator()
{
    const auto *grid = qobject_cast<const ResultGridModel *>(model());
    const int column = grid ? grid->sortColumn() : -1;
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        horizontalHeader()->setSortIndicator(column, grid->sortOrder());
}

void ResultGridView::reset()
{
    QTableView::reset();
    // A new result comes unsorted.
    showSortIndicator();
}

bool ResultGridView::wholeColumnsSelected() const
{
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty() || model()->rowCount() == 0)
        return false;
    for (const QItemSelectionRange &r : selection) {
        for (int c = r.left(); c <= r.right(); ++c) {
            if (!selectionModel()->isColumnSelected(c, QModelIndex()))
                return false;
        }
    }
    return true;
}

void ResultGridView::copySelection(bool withHeaders)
{
    if (!model() || !selectionModel() || !selectionModel()->hasSelection())
        return;
    WaitCursor wait;
    const CopiedCells cells = CopyCells(*model(), selectionModel()->selection(),
                                        withHeaders || wholeColumnsSelected());
    auto *data = new QMimeData;
    data->setText(cells.text);
    data->setHtml(cells.html);
    QGuiApplication::clipboard()->setMimeData(data);
}

void ResultGridView::exportCsv()
{
    auto *grid = qobject_cast<ResultGridModel *>(model());
    // Rows still arriving are exported once they are all there.
    if (!mPrompts || !grid || !grid->resultSet() || !grid->isComplete())
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("Export to CSV");
    request.filter = QStringLiteral("CSV files (*.csv);;All files (*)");
    request.defaultSuffix = QStringLiteral("csv");
    QString path;
    try {
        path = mPrompts->saveFile(this, request);
    } catch (const AppError &e) {
        if (e.number() != errDialogCancelled)
            mPrompts->inform(this, e.description(), {}, PromptIcon::Critical);
        return;
    }
    QString error;
    {
        WaitCursor wait;
        error = ExportResultCsv(*grid->resultSet(), path);
    }
    if (!error.isEmpty())
        mPrompts->inform(this, QStringLiteral("The rows could not be written to %1: %2")
                                   .arg(path, error),
                         {}, PromptIcon::Critical);
}

bool ResultGridView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

void ResultGridView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copySelection(false);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ResultGridView::contextMenuEvent(QContextMenuEvent *event)
{
    const bool any = selectionModel() && selectionModel()->hasSelection();
    const bool rows = model() && model()->columnCount() > 0;
    actionCopy->setEnabled(any);
    actionCopyWithHeaders->setEnabled(any);
    actionSelectAll->setEnabled(rows);
    actionExportCsv->setEnabled(rows && mPrompts);
    QMenu menu(this);
    menu.addAction(actionCopy);
    menu.addAction(actionCopyWithHeaders);
    menu.addSeparator();
    menu.addAction(actionSelectAll);
    menu.addSeparator();
    menu.addAction(actionExportCsv);
    menu.exec(event->globalPos());
}

} // namespace cvls
