/*
 * Shows a table model as a scrolling grid in which all rows have one height, so a row's place is
 * plain arithmetic and nothing is stored per row. The vertical scroll bar counts rows and the
 * horizontal one columns; painting, hit testing and selection start from these values and from the
 * header's section positions. updateGeometries sets the margins, the header, the row numbers and
 * the bar ranges, and has to run again when rows, column widths or the row height change. Presses
 * on the header or on the row numbers end in selectBandTo, and a finished header click also sorts
 * through ResultGridModel. Copy and export read the model, not what is painted.
 */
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
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>

namespace cvls {

namespace {

// Counted in cells, not rows: 2,000 rows by 5 columns make exactly 10,000 and are still kept, as
// cycleSort drops only a selection above this number.
constexpr qsizetype kSelectionKeptThroughSort = 10000;

// Paints a Null as a greyed, slanted "NULL", so it stands apart from an
// empty text; what is copied or exported stays empty.
class NullCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills the option first, so the word set here replaces the empty text the
    // model gives for a Null. The delegate's size hint goes through the same option, so fitting a
    // column measures the word too.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(ResultGridModel::NullRole).toBool())
            return;
        option->text = QStringLiteral("NULL");
        option->font.setItalic(true);
        // Called without a colour group, setBrush applies to all groups, so a Null looks the same
        // in an active and an inactive window.
        option->palette.setBrush(QPalette::Text,
                                 option->palette.brush(QPalette::Disabled, QPalette::Text));
    }
};

// Puts the header's first column in view where the scroll bar says.
void syncHeaderOffset(QHeaderView *header, const QScrollBar *bar)
{
    // The bar's value is a visual position, hence the way through logicalIndex. Without columns,
    // first becomes -1 and the offset 0. With widths 100, 80 and 120, a value of 2 gives an offset
    // of 180 pixels.
    const int first = std::min(bar->value(), header->count() - 1);
    header->setOffset(first > 0 ? header->sectionPosition(header->logicalIndex(first)) : 0);
}

// Keeps a viewport y of a row far off screen within what a QRect holds.
int clampedY(qint64 y)
{
    // Rows times height can pass an int: 200 million rows of 20 pixels are 4 billion. The limit is
    // about half the int range, so adding a row's height to a clamped value still fits.
    constexpr qint64 kLimit = qint64(1) << 30;
    return int(std::clamp(y, -kLimit, kLimit));
}

} // namespace

// The row numbers beside the rows, and above them the corner that selects
// everything. Painted like header sections; nothing is kept per row.
class ResultGridView::RowGutter : public QWidget
{
public:
    explicit RowGutter(ResultGridView *view) : QWidget(view), mView(view)
    {
        // Without tracking, move events come only while a button is held, and the hover mark would
        // not follow the pointer.
        setMouseTracking(true);
        setObjectName(QStringLiteral("rowNumbers"));
    }

    // The row at a gutter y (below the corner), not clamped.
    qint64 rowAtY(int y) const { return mView->rowAtUnclamped(y - cornerHeight()); }

protected:
    // A hidden header leaves no corner, so the rows begin at the top of the gutter, just as
    // updateGeometries then gives the header no height.
    int cornerHeight() const { return mView->mHeader->isHidden() ? 0 : mView->mHeader->height(); }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const int corner = cornerHeight();
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.state |= QStyle::State_Raised;
        opt.orientation = Qt::Horizontal;
        opt.position = QStyleOptionHeader::OnlyOneSection;
        if (corner > 0) {
            opt.rect = QRect(0, 0, width(), corner);
            style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        }
        const QAbstractItemModel *model = mView->model();
        if (!model)
            return;
        const int rows = model->rowCount();
        const int h = mView->mRowHeight;
        const QItemSelectionModel *selection = mView->selectionModel();
        painter.setClipRect(QRect(0, corner, width(), height() - corner) & event->rect());
        const QFont plain = painter.font();
        QFont bold = plain;
        bold.setBold(true);
        opt.orientation = Qt::Vertical;
        // The loop ends at the last row or at the gutter's lower edge, so its cost follows the
        // rows in view and not the size of the result. With top row 100, a corner of 24 and a
        // height of 20, row 102 is drawn at y 64.
        for (qint64 r = mView->topRow(), y = corner; r < rows && y < height(); ++r, y += h) {
            const int row = int(r);
            QStyleOptionHeader section = opt;
            section.rect = QRect(0, int(y), width(), h);
            if (!section.rect.intersects(event->rect()))
                continue;
            section.section = row;
            // The text is the model's to decide: ResultGridModel gives the row's number before
            // sorting, while the hover and selection marks below go by the row as it is shown now.
            section.text = model->headerData(row, Qt::Vertical).toString();
            const QVariant align = model->headerData(row, Qt::Vertical, Qt::TextAlignmentRole);
            section.textAlignment = align.isValid() ? align.value<Qt::Alignment>()
                                                    : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
            section.position = rows == 1       ? QStyleOptionHeader::OnlyOneSection
                               : row == 0        ? QStyleOptionHeader::Beginning
                               : row == rows - 1 ? QStyleOptionHeader::End
                                                 : QStyleOptionHeader::Middle;
            if (row == mHover)
                section.state |= QStyle::State_MouseOver;
            bool marked = false;
            // One selected cell is enough to mark the row as on and set its number in bold; only a
            // row selected over its full width is drawn sunken as well.
            if (selection && selection->rowIntersectsSelection(row, mView->rootIndex())) {
                section.state |= QStyle::State_On;
                marked = true;
                if (selection->isRowSelected(row, mView->rootIndex()))
                    section.state |= QStyle::State_Sunken;
            }
            painter.setFont(marked ? bold : plain);
            style()->drawControl(QStyle::CE_Header, &section, &painter, this);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        const int y = event->position().toPoint().y();
        if (y < cornerHeight()) {
            mView->selectAll();
            return;
        }
        // No lower bound is needed here: y is below the corner, so the row is at least the top
        // row. A press under the last row leaves mPressed false, and a drag from there selects
        // nothing.
        const qint64 row = rowAtY(y);
        if (!mView->model() || row >= mView->model()->rowCount())
            return;
        mPressed = true;
        mView->selectRowsTo(int(row), event->modifiers(), true);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int y = event->position().toPoint().y();
        const QAbstractItemModel *model = mView->model();
        const int rows = model ? model->rowCount() : 0;
        if (mPressed && (event->buttons() & Qt::LeftButton) && rows > 0) {
            // Dragging past either end scrolls a row at a time.
            QScrollBar *bar = mView->verticalScrollBar();
            if (y < cornerHeight())
                bar->setValue(bar->value() - 1);
            else if (y >= height())
                bar->setValue(bar->value() + 1);
            // Worked out after the bar has moved, so the row just scrolled in joins the selection.
            // First y is held within the visible rows, then the row within the model, so a pointer
            // below a short result still reaches its last row. Scrolling goes on only with further
            // move events, as no timer drives it.
            const int row = int(std::clamp<qint64>(rowAtY(std::clamp(y, cornerHeight(), height() - 1)), 0,
                                                   rows - 1));
            mView->selectRowsTo(row, event->modifiers(), false);
        }
        // The corner and the space under the last row both give -1, which matches no row. The
        // gutter is repainted only when the hovered row changes, not for each pixel of movement.
        const qint64 row = y < cornerHeight() ? -1 : rowAtY(y);
        const int hover = row < rows ? int(row) : -1;
        if (hover != mHover) {
            mHover = hover;
            update();
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        mPressed = false;
        QWidget::mouseReleaseEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        mHover = -1;
        update();
        QWidget::leaveEvent(event);
    }

private:
    ResultGridView *mView;
    // The shown row under the pointer, or -1 for none.
    int mHover = -1;
    // Set by a left press on a row and cleared on release. It keeps a drag that began in the
    // corner from replacing the full selection with rows.
    bool mPressed = false;
};

ResultGridView::~ResultGridView()
{
    // The header outlives this part of the view: hiding it while the widget
    // underneath goes would call back into a view no longer there.
    mHeader->disconnect(this);
}

ResultGridView::ResultGridView(QWidget *parent) : QAbstractItemView(parent)
{
    mHeader = new QHeaderView(Qt::Horizontal, this);
    mHeader->setObjectName(QStringLiteral("columnHeader"));
    mGutter = new RowGutter(this);
    // Text height plus four pixels, for every row alike, until setRowHeight says otherwise.
    mRowHeight = fontMetrics().height() + 4;
    setTabKeyNavigation(true);
    // A changed column width also changes how many columns fit at the right end, and with that the
    // range of the horizontal bar, so the whole layout is worked out again.
    connect(mHeader, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(mHeader, &QHeaderView::sectionCountChanged, this, &ResultGridView::updateGeometries);
    connect(mHeader, &QHeaderView::geometriesChanged, this, &ResultGridView::updateGeometries);
    // A press starts a band of columns and entering a section with the left button down extends
    // it. The click signal follows on release and sorts, so a plain click both selects a column
    // and sorts by it; cycleSort therefore has to cope with a whole column being selected.
    connect(mHeader, &QHeaderView::sectionPressed, this,
            [this](int column) { selectColumnsTo(column, QGuiApplication::keyboardModifiers(), true); });
    connect(mHeader, &QHeaderView::sectionEntered, this, [this](int column) {
        if (QGuiApplication::mouseButtons() & Qt::LeftButton)
            selectColumnsTo(column, QGuiApplication::keyboardModifiers(), false);
    });

    auto make = [this](const char *name, const QString &text) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // The keys are shown, not registered: a shortcut of the view's own would
    // clash with the window's Edit commands; the view takes the keys itself
    // (event, keyPressEvent).
    const auto keys = [](QKeySequence::StandardKey key) {
        // Menus show the text after a tab in the shortcut column, without the action having a
        // shortcut.
        return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    actionCopy = make("gridCopy", QStringLiteral("&Copy") + keys(QKeySequence::Copy));
    actionCopyWithHeaders = make("gridCopyWithHeaders", QStringLiteral("Copy with &headers"));
    actionSelectAll = make("gridSelectAll", QStringLiteral("Select &all") + keys(QKeySequence::SelectAll));
    actionExportCsv = make("gridExportCsv", QStringLiteral("&Export to CSV..."));
    connect(actionCopy, &QAction::triggered, this, [this] { copySelection(false); });
    connect(actionCopyWithHeaders, &QAction::triggered, this, [this] { copySelection(true); });
    connect(actionSelectAll, &QAction::triggered, this, &ResultGridView::selectAll);
    connect(actionExportCsv, &QAction::triggered, this, &ResultGridView::exportCsv);

    setSelectionBehavior(QAbstractItemView::SelectItems);
    // selectBandTo heeds Ctrl and Shift only in this mode or in MultiSelection.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Double-click on a border: fit the column to the rows in view and its
    // header (the view's own sizing, which reads only what is shown).
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
            &ResultGridView::resizeColumnToContents, Qt::UniqueConnection);

    // A view does not take ownership of its delegate; the parent given here is what deletes it.
    setItemDelegate(new NullCellDelegate(this));
    // A QHeaderView's sections are not clickable by default, and without this it would send
    // neither the pressed nor the clicked signal used above and below.
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ResultGridView::cycleSort);
}

// Clicks on one column go from ascending to descending to the order the rows came in, and a click
// on another column starts again at ascending. A result that is still growing is left alone, and
// so is its selection, since the model would refuse to sort it.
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
            // Widened before multiplying: ten million rows by 300 columns are 3 billion cells,
            // more than an int holds.
            cells += qsizetype(r.height()) * r.width();
            if (whole)
                columns.append({r.left(), r.right()});
        }
        // A selection that passes neither test stays in place, and its cells are followed through
        // the sort as persistent indexes.
        if (whole || cells > kSelectionKeptThroughSort)
            selectionModel()->clearSelection();
    }
    {
        WaitCursor wait;
        grid->sort(column, order);
    }
    if (!columns.isEmpty()) {
        QItemSelection again;
        // Never -1 here: columns is filled only after wholeColumnsSelected returned true, which
        // needs at least one row.
        const int lastRow = grid->rowCount() - 1;
        for (const auto &[left, right] : columns)
            again.select(grid->index(0, left), grid->index(lastRow, right));
        selectionModel()->select(again, QItemSelectionModel::Select);
    }
    showSortIndicator();
}

void ResultGridView::showSortIndicator()
{
    // The arrow is taken from the model's own sort state rather than from the click, so the two
    // agree also after a reset. With column -1, or a model of another type, it is hidden.
    const auto *grid = qobject_cast<const ResultGridModel *>(model());
    const int column = grid ? grid->sortColumn() : -1;
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        horizontalHeader()->setSortIndicator(column, grid->sortOrder());
}

void ResultGridView::reset()
{
    // Runs when the model is reset, as for a different result set. A growing result that becomes
    // complete only gets more rows, without a reset, so its scroll position and selection stay.
    QAbstractItemView::reset();
    // A new result starts at its first row and column.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    // A new result comes unsorted.
    showSortIndicator();
}

// Each column touched by a selected range must be selected from top to bottom; a single partly
// selected column makes the answer false. The model and the selection model are used unchecked, so
// callers must have tested both, as cycleSort and copySelection do.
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
    // Whole columns are copied as if headers had been asked for, even by the plain Copy command; a
    // selection of loose cells gets them only on request.
    const CopiedCells cells = CopyCells(*model(), selectionModel()->selection(),
                                        withHeaders || wholeColumnsSelected());
    // The clipboard takes ownership of the mime data, so it is not deleted here.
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
    // A cancelled dialog arrives as an AppError too. It ends the export without a message, while
    // any other error is shown to the user.
    try {
        path = mPrompts->saveFile(this, request);
    } catch (const AppError &e) {
        if (e.number() != errDialogCancelled)
            mPrompts->inform(this, e.description(), {}, PromptIcon::Critical);
        return;
    }
    QString error;
    {
        // The inner block ends the life of the WaitCursor before a message box can open below.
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
    // Accepting a ShortcutOverride tells Qt that the focused widget wants this key for itself. It
    // then arrives as an ordinary key press instead of setting off a shortcut of the window: Copy
    // is taken in keyPressEvent, Select All in the base class.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QAbstractItemView::event(event);
}

void ResultGridView::keyPressEvent(QKeyEvent *event)
{
    // Has to come before the base class, whose own handling of Copy takes only the current cell.
    if (event == QKeySequence::Copy) {
        copySelection(false);
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void ResultGridView::contextMenuEvent(QContextMenuEvent *event)
{
    const bool any = selectionModel() && selectionModel()->hasSelection();
    const bool rows = model() && model()->columnCount() > 0;
    // The states are worked out each time the menu opens, as nothing keeps them up to date in
    // between. Select all needs only columns, so it is offered for a result without rows too.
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
    // exec returns after the menu has closed, so the menu can live on the stack; its actions
    // belong to the view and outlast it.
    menu.exec(event->globalPos());
}

// ---- Layout: rows at row * height, columns where the header puts them ----

void ResultGridView::setModel(QAbstractItemModel *model)
{
    // The header first: the view's selection model is handed to it, which
    // needs its model to be the same.
    mHeader->setModel(model);
    QAbstractItemView::setModel(model);
    updateGeometries();
}

void ResultGridView::setSelectionModel(QItemSelectionModel *selectionModel)
{
    QAbstractItemView::setSelectionModel(selectionModel);
    // A view refuses a selection model that works on another model than its own, so the header
    // gets it only when the two match.
    if (selectionModel && selectionModel->model() == mHeader->model())
        mHeader->setSelectionModel(selectionModel);
}

void ResultGridView::setRowHeight(int pixels)
{
    // At least one pixel, because the height is a divisor in fullRowsInView and rowAtUnclamped.
    mRowHeight = std::max(1, pixels);
    updateGeometries();
    viewport()->update();
}

int ResultGridView::topRow() const
{
    return verticalScrollBar()->value();
}

int ResultGridView::fullRowsInView() const
{
    // A row cut off at the bottom does not count: 250 pixels at 20 a row give 12. A viewport lower
    // than one row still counts as one, so the page step is never 0.
    return std::max(1, viewport()->height() / mRowHeight);
}

// The result may be negative or past the last row, so callers must test or clamp it. With top row
// 5 and a height of 20, y 45 is two steps down, row 7; y -1 gives (1 + 19) / 20 = 1 step up, row
// 4; y -21 gives 2 steps, row 3. Plain division would put -1 in row 5.
qint64 ResultGridView::rowAtUnclamped(int y) const
{
    // Rounded down also above the viewport.
    const qint64 steps = y >= 0 ? y / mRowHeight : -((-qint64(y) + mRowHeight - 1) / mRowHeight);
    return topRow() + steps;
}

int ResultGridView::rowAt(int y) const
{
    // A negative y is turned away first, since rowAtUnclamped would answer it with a row scrolled
    // off the top.
    if (!model() || y < 0)
        return -1;
    const qint64 row = rowAtUnclamped(y);
    return row < model()->rowCount(rootIndex()) ? int(row) : -1;
}

int ResultGridView::columnAt(int x) const
{
    // The header holds the horizontal offset itself, so a viewport x can be passed as it is.
    // Beyond the last column the answer is -1.
    return mHeader->logicalIndexAt(x);
}

int ResultGridView::gutterWidth() const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    // As wide as the widest number can get: it grows a digit at a time.
    QStyleOptionHeader opt;
    opt.initFrom(mGutter);
    opt.orientation = Qt::Vertical;
    // For 1,234 rows this measures 9999. Without rows it measures a single 9, so the gutter keeps
    // a width.
    opt.text = QString(QString::number(std::max(rows, 1)).size(), u'9');
    opt.textAlignment = Qt::AlignRight | Qt::AlignVCenter;
    // Measured in bold, as a number shows when its row is selected.
    QFont bold = mGutter->font();
    bold.setBold(true);
    opt.fontMetrics = QFontMetrics(bold);
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), mGutter).width();
}

void ResultGridView::updateGeometries()
{
    // The layout below needs both child widgets; until they exist only the base class has work to
    // do.
    if (!mHeader || !mGutter)
        return QAbstractItemView::updateGeometries();
    const int headerHeight = mHeader->isHidden()
                                 ? 0
                                 : std::clamp(mHeader->sizeHint().height(), mHeader->minimumHeight(),
                                              mHeader->maximumHeight());
    const int gutter = gutterWidth();
    const QMargins margins(gutter, headerHeight, 0, 0);
    // New margins resize the viewport, and its resize event leads back into this method. The
    // comparison avoids setting them, and going round again, when nothing changed.
    if (viewportMargins() != margins)
        setViewportMargins(margins);
    // Read after the margins are set, because they move the viewport that the header and the
    // gutter are placed against.
    const QRect area = viewport()->geometry();
    mHeader->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    mGutter->setGeometry(area.left() - gutter, area.top() - headerHeight, gutter, area.height() + headerHeight);

    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const int full = fullRowsInView();
    QScrollBar *vertical = verticalScrollBar();
    // At the bar's end the last full page is shown: 100 rows with 12 in view give a maximum of 88,
    // for rows 88 to 99.
    vertical->setRange(0, std::max(0, rows - full));
    vertical->setPageStep(full);
    vertical->setSingleStep(1);
    // Sideways a column at a time: the bar's value is the first column in
    // view, and at its end the last columns fit whole.
    const int columns = mHeader->count();
    // Goes back from the last column until the widths no longer fit. For widths 100, 80 and 120 in
    // 210 pixels, 120 and then 200 fit but 300 does not, so it stops at 1 and the bar runs from 0
    // to 1.
    int firstOfLast = columns;
    for (int width = 0; firstOfLast > 0; --firstOfLast) {
        width += mHeader->sectionSize(mHeader->logicalIndex(firstOfLast - 1));
        if (width > area.width())
            break;
    }
    QScrollBar *horizontal = horizontalScrollBar();
    // If the last column alone is wider than the viewport, firstOfLast is still the column count;
    // the limit of columns - 1 lets the bar end on that column. Without columns the range is 0 to
    // 0.
    horizontal->setRange(0, std::min(firstOfLast, std::max(0, columns - 1)));
    horizontal->setPageStep(std::max(1, columns - firstOfLast));
    horizontal->setSingleStep(1);
    // Needed even if the bar's value is unchanged: after a column to the left was resized, the
    // same first column begins at another pixel.
    syncHeaderOffset(mHeader, horizontalScrollBar());
    mGutter->update();
    // The base class comes last, as it places open editors by visualRect, which depends on the
    // positions set above.
    QAbstractItemView::updateGeometries();
}

// The distances are in columns and rows, the units of the bars, so the painted pixels cannot
// simply be shifted by them. The header is moved to its new offset and everything in view is
// painted again.
void ResultGridView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dy)
    if (dx != 0)
        syncHeaderOffset(mHeader, horizontalScrollBar());
    viewport()->update();
    mGutter->update();
}

int ResultGridView::horizontalOffset() const
{
    return mHeader->offset();
}

int ResultGridView::verticalOffset() const
{
    return clampedY(qint64(topRow()) * mRowHeight);
}

bool ResultGridView::isIndexHidden(const QModelIndex &index) const
{
    return mHeader->isSectionHidden(index.column());
}

// In viewport coordinates; empty for an invalid index, one under another parent or one in a hidden
// column. Rows too far away for clampedY share its limit as their y, which is well off screen.
QRect ResultGridView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || isIndexHidden(index))
        return {};
    const int y = clampedY((qint64(index.row()) - topRow()) * mRowHeight);
    return QRect(mHeader->sectionViewportPosition(index.column()), y, mHeader->sectionSize(index.column()),
                 mRowHeight);
}

QModelIndex ResultGridView::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    // The space below the last row or beyond the last column belongs to no cell.
    if (row < 0 || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

void ResultGridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || !model())
        return;
    const int full = fullRowsInView();
    const int row = index.row();
    const int top = topRow();
    int newTop = top;
    // EnsureVisible moves no further than it must. With top row 10 and 12 full rows, row 25 is
    // below the view, so the new top is 25 - 12 + 1 = 14 and row 25 becomes the last full row. A
    // row already in view leaves the top as it is.
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            newTop = row;
        else if (row >= top + full)
            newTop = row - full + 1;
        break;
    case PositionAtTop: newTop = row; break;
    case PositionAtBottom: newTop = row - full + 1; break;
    case PositionAtCenter: newTop = row - full / 2; break;
    }
    // A negative top is cut here, and one past the end by the bar's own range.
    verticalScrollBar()->setValue(std::max(0, newTop));

    const int column = index.column();
    if (isIndexHidden(index))
        return;
    const int visual = mHeader->visualIndex(column);
    const int right = mHeader->sectionPosition(column) + mHeader->sectionSize(column);
    const int width = viewport()->width();
    QScrollBar *horizontal = horizontalScrollBar();
    int first = horizontal->value();
    if (visual < first) {
        first = visual;
    } else {
        // Advances the first column only until the cell's right edge fits. With widths 100, 80 and
        // 120 in 210 pixels, going from column 0 to column 2: 300 - 0 is too wide, 300 - 100 fits,
        // so the first column becomes 1. A column wider than the viewport ends up first, showing
        // its left part.
        while (first < visual && right - mHeader->sectionPosition(mHeader->logicalIndex(first)) > width)
            ++first;
    }
    horizontal->setValue(first);
}

int ResultGridView::sizeHintForRow(int) const
{
    return mRowHeight;
}

int ResultGridView::sizeHintForColumn(int column) const
{
    // The rows in view stand for the column, as the fit reads only what is
    // shown.
    if (!model() || column < 0 || column >= model()->columnCount(rootIndex()))
        return -1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int rows = model()->rowCount(rootIndex());
    // One row beyond the full ones, to include a row partly visible at the bottom.
    const int last = std::min(rows - 1, topRow() + fullRowsInView());
    int hint = 0;
    for (int r = topRow(); r <= last; ++r) {
        const QModelIndex index = model()->index(r, column, rootIndex());
        hint = std::max(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return hint;
}

void ResultGridView::resizeColumnToContents(int column)
{
    if (!model() || column < 0 || column >= mHeader->count())
        return;
    // The wider of the cells and the header text wins. The resize signal then runs
    // updateGeometries, so no layout call is needed here.
    mHeader->resizeSection(column, std::max(sizeHintForColumn(column), mHeader->sectionSizeHint(column)));
}

void ResultGridView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    // More rows lengthen the vertical range and may widen the gutter, as when 999 rows become
    // 1,000.
    updateGeometries();
    // Rows added well below the view change nothing that is painted, so a growing result does not
    // repaint the cells with each batch.
    if (start <= topRow() + fullRowsInView())
        viewport()->update();
}

// ---- Painting: only the rows in view, through the item delegate ----

void ResultGridView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    if (!model() || mHeader->count() == 0)
        return;
    const int rows = model()->rowCount(rootIndex());
    const QRect area = event->rect();
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    const QItemSelectionModel *selection = selectionModel();
    int firstColumn = mHeader->visualIndexAt(area.left());
    int lastColumn = mHeader->visualIndexAt(area.right());
    if (firstColumn < 0)
        firstColumn = 0;
    // visualIndexAt gives -1 where there is no section; to the right of the last column this means
    // painting up to that column.
    if (lastColumn < 0)
        lastColumn = mHeader->count() - 1;
    const int top = topRow();
    // Only rows touching the exposed area are visited: with top row 100 and a height of 20, y 40
    // to 79 means rows 102 and 103. If the area lies entirely below the last row, firstRow ends up
    // above lastRow and the loop does not run.
    const int firstRow = int(std::min<qint64>(rows, top + std::max(0, area.top()) / mRowHeight));
    const int lastRow = int(std::min<qint64>(rows - 1, top + area.bottom() / mRowHeight));
    for (int r = firstRow; r <= lastRow; ++r) {
        QStyleOptionViewItem rowOption = base;
        // The stripe follows the row's own number and not its place in the view, so it moves along
        // with the row when scrolling.
        if (alternatingRowColors() && (r & 1))
            rowOption.features |= QStyleOptionViewItem::Alternate;
        const int y = (r - top) * mRowHeight;
        // Runs over visual positions and turns each into a logical column, so columns are painted
        // in the order the header shows them.
        for (int v = firstColumn; v <= lastColumn; ++v) {
            const int column = mHeader->logicalIndex(v);
            if (mHeader->isSectionHidden(column))
                continue;
            const QModelIndex index = model()->index(r, column, rootIndex());
            // A fresh copy for each cell, so that the selected, focused or disabled look of one is
            // not carried over to the next.
            QStyleOptionViewItem opt = rowOption;
            opt.rect = QRect(mHeader->sectionViewportPosition(column), y, mHeader->sectionSize(column), mRowHeight);
            if (selection && selection->isSelected(index))
                opt.state |= QStyle::State_Selected;
            if (focused && index == current)
                opt.state |= QStyle::State_HasFocus;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                opt.state &= ~QStyle::State_Enabled;
                opt.palette.setCurrentColorGroup(QPalette::Disabled);
            }
            // The row panel goes beneath the cell, so it has to be drawn before the delegate
            // paints.
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, opt, index);
        }
    }
}

void ResultGridView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    // The gutter is a separate widget that marks selected rows, so repainting the viewport alone
    // would leave its marks out of date.
    mGutter->update();
}

void ResultGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    mGutter->update();
}

// ---- Keys and selection ----

QModelIndex ResultGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (!model())
        return {};
    const int rows = model()->rowCount(rootIndex());
    const int columns = model()->columnCount(rootIndex());
    if (rows == 0 || columns == 0)
        return {};
    const QModelIndex current = currentIndex();
    // Without a current cell, whichever movement is asked for begins at the first cell.
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    // Kept in 64 bits so that a page step near the largest int row cannot overflow before it is
    // clamped below.
    qint64 row = current.row();
    int column = current.column();
    const int page = fullRowsInView();
    const bool control = modifiers & Qt::ControlModifier;
    switch (cursorAction) {
    case MoveUp: --row; break;
    case MoveDown: ++row; break;
    case MoveLeft: --column; break;
    case MoveRight: ++column; break;
    case MovePrevious:
        // From the first column this goes on to the end of the row above. In the first row there
        // is none, so the column becomes -1 and the clamp below brings it back to 0.
        if (--column < 0 && row > 0) {
            column = columns - 1;
            --row;
        }
        break;
    case MoveNext:
        // The mirror of MovePrevious: with 5 columns, row 3 column 4 leads to row 4 column 0, and
        // the last cell of the last row stays where it is.
        if (++column >= columns && row < rows - 1) {
            column = 0;
            ++row;
        }
        break;
    case MoveHome:
        column = 0;
        if (control)
            row = 0;
        break;
    case MoveEnd:
        column = columns - 1;
        if (control)
            row = rows - 1;
        break;
    case MovePageUp: row -= page; break;
    case MovePageDown: row += page; break;
    }
    row = std::clamp<qint64>(row, 0, rows - 1);
    column = std::clamp(column, 0, columns - 1);
    return model()->index(int(row), column, rootIndex());
}

void ResultGridView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    const int rows = model()->rowCount(rootIndex());
    const int columns = mHeader->count();
    if (rows == 0 || columns == 0) {
        // The command is still carried out with nothing in it, so a flag that clears the selection
        // takes effect.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const QRect r = rect.normalized();
    const auto rowOf = [&](int y) { return int(std::clamp<qint64>(rowAtUnclamped(y), 0, rows - 1)); };
    const auto columnOf = [&](int x) {
        const int v = mHeader->visualIndexAt(x);
        if (v >= 0)
            return mHeader->logicalIndex(v);
        // An x without a section counts as the nearest end, so a drag past the edge of the columns
        // still reaches the first or last one shown.
        return x < mHeader->sectionViewportPosition(mHeader->logicalIndex(0)) ? mHeader->logicalIndex(0)
                                                                              : mHeader->logicalIndex(columns - 1);
    };
    int top = rowOf(r.top());
    int bottom = rowOf(r.bottom());
    int left = columnOf(r.left());
    int right = columnOf(r.right());
    // The header may show columns in another order than the model has them, while a selection
    // range needs its left column to be the lower number.
    if (left > right)
        std::swap(left, right);
    if (selectionBehavior() == SelectRows) {
        left = 0;
        right = columns - 1;
    } else if (selectionBehavior() == SelectColumns) {
        top = 0;
        bottom = rows - 1;
    }
    const QItemSelection selection(model()->index(top, left, rootIndex()),
                                   model()->index(bottom, right, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion ResultGridView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int top = topRow();
    const int bottom = top + fullRowsInView();
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        // Each range is cut to the rows in view and the partly visible one below, so a selected
        // column of a million rows gives one small rectangle. With top row 100 and a height of 20,
        // a range of rows 98 to 103 becomes y 0 with a height of 80, if that many are in view.
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last)
            continue;
        const int left = mHeader->sectionViewportPosition(range.left());
        const int right = mHeader->sectionViewportPosition(range.right()) + mHeader->sectionSize(range.right());
        region += QRect(std::min(left, right), (first - top) * mRowHeight, std::abs(right - left),
                        (last - first + 1) * mRowHeight);
    }
    return region;
}

void ResultGridView::selectRow(int row)
{
    // Counts as a plain press: it replaces the selection and makes this row the anchor of a later
    // Shift+click.
    selectRowsTo(row, Qt::NoModifier, true);
}

void ResultGridView::selectColumn(int column)
{
    selectColumnsTo(column, Qt::NoModifier, true);
}

void ResultGridView::selectRowsTo(int row, Qt::KeyboardModifiers modifiers, bool press)
{
    selectBandTo(Qt::Vertical, row, modifiers, press);
}

void ResultGridView::selectColumnsTo(int column, Qt::KeyboardModifiers modifiers, bool press)
{
    selectBandTo(Qt::Horizontal, column, modifiers, press);
}

// Selects whole rows or columns between an anchor and `to`. A press fixes the anchor, the
// selection to build on, and whether the band adds or removes; the drag calls that follow, with
// press false, reuse all three. As each call starts again from the selection kept at the press, a
// drag that turns back gives up what it had covered: pressing row 5, going to 9 and back to 7
// leaves 5 to 7.
void ResultGridView::selectBandTo(Qt::Orientation band, int to, Qt::KeyboardModifiers modifiers, bool press)
{
    if (!model() || !selectionModel() || selectionMode() == NoSelection)
        return;
    const int rows = model()->rowCount(rootIndex());
    const int columns = model()->columnCount(rootIndex());
    const bool byRow = band == Qt::Vertical;
    const int count = byRow ? rows : columns;
    // The other direction must not be empty either: in a result with columns but no rows there is
    // no cell to select.
    if (to < 0 || to >= count || (byRow ? columns : rows) == 0)
        return;
    // Rows and columns have an anchor each, so a press on the header does not disturb where a
    // Shift+click in the row numbers starts.
    int &anchor = byRow ? mRowAnchor : mColumnAnchor;
    const bool several = selectionMode() == ExtendedSelection || selectionMode() == MultiSelection;
    const bool control = several && (modifiers & Qt::ControlModifier);
    const bool shift = several && (modifiers & Qt::ShiftModifier);
    if (press) {
        // Shift keeps the earlier anchor unless it is unset or lies outside the present model.
        // After a click on 3, Shift+click on 8 selects 3 to 8, and Shift+click on 1 then selects 1
        // to 3.
        if (!shift || anchor < 0 || anchor >= count)
            anchor = to;
        // Without Ctrl the band starts from nothing and so replaces what was selected before.
        mSelectionAtPress = control ? selectionModel()->selection() : QItemSelection();
        // A Ctrl+click on a selected band takes it out, also while dragging on.
        mBandDeselects = control
            && (byRow ? selectionModel()->isRowSelected(to, rootIndex())
                      : selectionModel()->isColumnSelected(to, rootIndex()));
    }
    const int from = std::min(anchor, to);
    const int last = std::max(anchor, to);
    QItemSelection selection = mSelectionAtPress;
    selection.merge(byRow ? QItemSelection(model()->index(from, 0, rootIndex()),
                                           model()->index(last, columns - 1, rootIndex()))
                          : QItemSelection(model()->index(0, from, rootIndex()),
                                           model()->index(rows - 1, last, rootIndex())),
                    mBandDeselects ? QItemSelectionModel::Deselect : QItemSelectionModel::Select);
    // A row's current cell is its first one in view; a column's, its cell in
    // the first row in view.
    const QModelIndex current = byRow ? model()->index(to, std::max(0, columnAt(0)), rootIndex())
                                      : model()->index(std::min(topRow(), rows - 1), to, rootIndex());
    // The current cell moves first, with the selection untouched; the finished selection then
    // replaces the old one in a single step. The base view scrolls to a new current cell, and
    // choosing one in view along the other direction keeps the grid from jumping there.
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

} // namespace cvls
