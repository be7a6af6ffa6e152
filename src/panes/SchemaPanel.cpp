/*
 * Shows a database catalog as a tree that can be filtered, and hands out names and SELECT
 * statements taken from it. The reader's object list is copied into an item model, which the tree
 * sees through a filter proxy, so the indexes its signals bring are proxy indexes and are read by
 * their data roles. Columns come late: opening a table asks the reader for them, and its
 * columnsChanged signal leads to fillColumns. Each new object list rebuilds the whole model, so
 * item pointers and list positions hold only until the next rebuild. Results leave through the
 * insertText signal or the clipboard.
 */
#include "panes/SchemaPanel.h"

#include "execution/CatalogReader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace cvls {

namespace {

// IndexRole is the object's position in the reader's list. KeyRole holds the object's key on an
// object row, but the bare column name on a column row. Only the item in the first column of a row
// carries these roles.
enum Role { KindRole = Qt::UserRole + 1, IndexRole, KeyRole };
// ContainerRow is 0, which is also what toInt() gives for a cell with no KindRole. Code that reads
// the kind therefore goes to the first column of the row before it looks.
enum Kind { ContainerRow, ObjectRow, ColumnRow, PlaceholderRow };

// Narrows to the objects whose name holds the filter text; a schema shows
// while one of its objects does, and an object keeps its columns.
class SchemaFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setText(const QString &text)
    {
        mText = text.trimmed();
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        // Blank input was trimmed to nothing in setText, so typing only spaces also shows the full
        // tree.
        if (mText.isEmpty())
            return true;
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        // Schema and column rows never match by themselves; the two proxy settings made in the
        // constructor bring them in. With "ord" typed, a schema row is refused here, yet it shows
        // because its child "Orders" is accepted.
        if (index.data(KindRole).toInt() != ObjectRow)
            return false;
        return index.data(Qt::DisplayRole).toString().contains(mText, Qt::CaseInsensitive);
    }

private:
    QString mText;
};

QString kindText(int kind)
{
    switch (kind) {
    case SchemaObject::View: return QStringLiteral("view");
    case SchemaObject::Procedure: return QStringLiteral("procedure");
    default: return QStringLiteral("table");
    }
}

} // namespace

// The reader is held by reference and must outlive the panel. The constructor ends by filling the
// tree itself, since the reader may already hold a catalog whose signals came before the
// connections were made.
SchemaPanel::SchemaPanel(CatalogReader &reader, QWidget *parent) : QWidget(parent), mReader(reader)
{
    setObjectName(QStringLiteral("SchemaPanel"));
    mFilter = new QLineEdit(this);
    mFilter->setObjectName(QStringLiteral("txtSchemaFilter"));
    mFilter->setPlaceholderText(QStringLiteral("Filter"));
    mFilter->setClearButtonEnabled(true);
    mRefresh = new QToolButton(this);
    mRefresh->setObjectName(QStringLiteral("cmdSchemaRefresh"));
    mRefresh->setText(QStringLiteral("&Refresh"));
    mRefresh->setToolTip(QStringLiteral("Read the catalog again"));
    mStatus = new QLabel(this);
    mStatus->setObjectName(QStringLiteral("lblSchemaStatus"));
    mStatus->setWordWrap(true);
    mModel = new QStandardItemModel(this);
    mModel->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type")});
    auto *proxy = new SchemaFilter(this);
    // Recursive filtering keeps the parents of a matching row, and auto-accept keeps its children.
    // Without the first, objects inside a schema could not show under a filter; without the
    // second, a matching table would lose its columns.
    proxy->setRecursiveFilteringEnabled(true);
    proxy->setAutoAcceptChildRows(true);
    proxy->setSourceModel(mModel);
    mProxy = proxy;
    mTree = new QTreeView(this);
    mTree->setObjectName(QStringLiteral("tvwSchema"));
    mTree->setModel(mProxy);
    mTree->setUniformRowHeights(true);
    mTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Needed for the tree to emit customContextMenuRequested, which showMenu answers.
    mTree->setContextMenuPolicy(Qt::CustomContextMenu);
    mTree->header()->setStretchLastSection(true);
    mTree->installEventFilter(this);
    mFilter->installEventFilter(this);
    // Tab stays in the editor; F10 brings the focus here, Down goes on to
    // the list, Alt+R refreshes.
    for (QWidget *w : {static_cast<QWidget *>(mFilter), static_cast<QWidget *>(mRefresh),
                       static_cast<QWidget *>(mTree)})
        w->setFocusPolicy(Qt::ClickFocus);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(mFilter, 1);
    top->addWidget(mRefresh);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(mStatus);
    layout->addWidget(mTree, 1);

    connect(mFilter, &QLineEdit::textChanged, this, [proxy](const QString &t) { proxy->setText(t); });
    connect(mRefresh, &QToolButton::clicked, &mReader, &CatalogReader::refresh);
    connect(mTree, &QTreeView::expanded, this, &SchemaPanel::expanded);
    connect(mTree, &QTreeView::doubleClicked, this, &SchemaPanel::insertItem);
    connect(mTree, &QWidget::customContextMenuRequested, this, &SchemaPanel::showMenu);
    connect(&mReader, &CatalogReader::objectsChanged, this, &SchemaPanel::rebuild);
    connect(&mReader, &CatalogReader::stateChanged, this, &SchemaPanel::showState);
    connect(&mReader, &CatalogReader::columnsChanged, this, &SchemaPanel::fillColumns);
    rebuild();
    showState();
}

// An empty text means there is nothing to report, and the label is then hidden. Refresh stays
// enabled after a failure, so the user can try again; only a closed connection disables it.
void SchemaPanel::showState()
{
    QString text;
    switch (mReader.state()) {
    case CatalogReader::State::Closed: text = QStringLiteral("No current ODBC data connection"); break;
    case CatalogReader::State::Loading: text = QStringLiteral("Reading the catalog..."); break;
    case CatalogReader::State::Failed: text = mReader.error(); break;
    case CatalogReader::State::Ready:
        if (mReader.objects().isEmpty())
            text = QStringLiteral("The database has no tables.");
        break;
    }
    mStatus->setText(text);
    mStatus->setVisible(!text.isEmpty());
    mRefresh->setEnabled(mReader.state() != CatalogReader::State::Closed);
}

void SchemaPanel::rebuild()
{
    // Filled while detached from the filter and the view: one reset for
    // them instead of a signal per row.
    mProxy->setSourceModel(nullptr);
    // removeRows keeps the header labels set in the constructor, which clear() would drop. It also
    // deletes the items, so the pointers in mItems have to go at the same time.
    mModel->removeRows(0, mModel->rowCount());
    mItems.clear();
    const QList<SchemaObject> &objects = mReader.objects();
    // When no object has a container, the objects sit directly at the top level, without group
    // rows.
    const bool containers =
        std::any_of(objects.begin(), objects.end(), [](const SchemaObject &o) { return !o.container().isEmpty(); });
    mQualify = false;
    QStandardItem *parent = mModel->invisibleRootItem();
    QString groupName;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const SchemaObject &o = objects[i];
        // A group starts whenever the container differs from that of the object before, so this
        // counts on the reader listing the objects of a container together. The test for the root
        // is needed because groupName starts empty: a first object without a container would
        // otherwise seem to be in its group already.
        if (containers && (parent == mModel->invisibleRootItem() || o.container() != groupName)) {
            // For containers a, a, b the first object opens a group while parent is still the
            // root, giving false; the third opens one while parent is group a, giving true. From
            // then on parent is never the root, so the value stays true.
            mQualify = parent != mModel->invisibleRootItem(); // more than one schema
            groupName = o.container();
            auto *group = new QStandardItem(groupName.isEmpty() ? QStringLiteral("(none)") : groupName);
            group->setData(ContainerRow, KindRole);
            mModel->invisibleRootItem()->appendRow(
                {group, new QStandardItem(o.schema.isEmpty() ? QStringLiteral("catalog") : QStringLiteral("schema"))});
            parent = group;
        }
        auto *item = new QStandardItem(o.name);
        item->setData(ObjectRow, KindRole);
        item->setData(int(i), IndexRole);
        item->setData(o.key(), KeyRole);
        // The placeholder child gives the row its expander, and opening it is what starts the
        // reading of columns. Procedures get no child and so cannot be opened.
        if (o.kind != SchemaObject::Procedure) {
            auto *placeholder = new QStandardItem(QStringLiteral("Reading..."));
            placeholder->setData(PlaceholderRow, KindRole);
            item->appendRow(placeholder);
        }
        mItems.insert(o.key(), item);
        parent->appendRow({item, new QStandardItem(kindText(o.kind))});
    }
    // Attaching the model again resets the tree, so rows that were open are closed. The filter
    // text lives in the proxy and still applies.
    mProxy->setSourceModel(mModel);
    // A single schema opens by itself.
    if (containers && mModel->rowCount() == 1)
        mTree->expand(mProxy->index(0, 0));
    showState();
}

// Columns may be present without their key information, so hasKeys decides, not the mere presence
// of columns. If the keys are missing, loadColumns is called and the rows are filled when
// columnsChanged arrives.
void SchemaPanel::expanded(const QModelIndex &index)
{
    if (const SchemaObject *o = objectAt(index)) {
        if (o->kind == SchemaObject::Procedure)
            return;
        if (mReader.hasKeys(o->key()))
            fillColumns(o->key());
        else
            mReader.loadColumns(*o);
    }
}

void SchemaPanel::fillColumns(const QString &objectKey)
{
    // Many tables at once (read for completion): the panel shows a table's
    // columns with its key, read when it is opened.
    if (objectKey.isEmpty() || !mReader.hasKeys(objectKey))
        return;
    // The object may be gone from the tree if the list was rebuilt while its columns were being
    // read; value() then gives null and the answer is dropped.
    QStandardItem *item = mItems.value(objectKey);
    const QList<SchemaColumn> *columns = mReader.columns(objectKey);
    if (!item || !columns)
        return;
    // Takes away the placeholder or the columns of an earlier fill, so opening a table again does
    // not double its rows.
    item->removeRows(0, item->rowCount());
    QList<QList<QStandardItem *>> rows;
    for (const SchemaColumn &c : *columns) {
        auto *name = new QStandardItem(c.keySequence > 0 ? c.name + QStringLiteral(" (key)") : c.name);
        name->setData(ColumnRow, KindRole);
        // The shown text may carry a suffix, so the plain name is kept apart for nameFor. A column
        // id with keySequence 1 shows as "id (key)" in bold but is inserted as id.
        name->setData(c.name, KeyRole);
        if (c.keySequence > 0) {
            QFont bold = name->font();
            bold.setBold(true);
            name->setFont(bold);
        }
        item->appendRow({name, new QStandardItem(c.describe())});
    }
    // Marked as a placeholder, so nameFor returns nothing for it and it cannot be inserted or
    // copied as a name.
    if (columns->isEmpty()) {
        auto *none = new QStandardItem(QStringLiteral("(no columns)"));
        none->setData(PlaceholderRow, KindRole);
        item->appendRow(none);
    }
    // Completes a copyColumnList that had to wait. There is one pending key, so a later request
    // replaces an earlier one.
    if (mCopyPending == objectKey) {
        mCopyPending.clear();
        QApplication::clipboard()->setText(columnList(objectKey));
    }
}

const SchemaObject *SchemaPanel::objectAt(const QModelIndex &index) const
{
    // A click may land in the Type column, whose cells carry no roles.
    const QModelIndex first = index.sibling(index.row(), 0);
    if (first.data(KindRole).toInt() != ObjectRow)
        return nullptr;
    const int i = first.data(IndexRole).toInt();
    const QList<SchemaObject> &objects = mReader.objects();
    return i >= 0 && i < objects.size() ? &objects[i] : nullptr;
}

// Objects are qualified only when the tree has more than one group; with a single one the plain
// name is enough. Placeholder rows give an empty string, which callers take as nothing to insert
// or copy.
QString SchemaPanel::nameFor(const QModelIndex &index) const
{
    const QModelIndex first = index.sibling(index.row(), 0);
    const QString quote = mReader.identifierQuote();
    switch (first.data(KindRole).toInt()) {
    case ObjectRow:
        if (const SchemaObject *o = objectAt(first))
            return mQualify ? QualifiedName(*o, quote) : QuoteIdentifierIfNeeded(o->name, quote);
        return {};
    case ColumnRow: return QuoteIdentifierIfNeeded(first.data(KeyRole).toString(), quote);
    case ContainerRow: return QuoteIdentifierIfNeeded(first.data(Qt::DisplayRole).toString(), quote);
    default: return {};
    }
}

void SchemaPanel::insertItem(const QModelIndex &index)
{
    const QString name = nameFor(index);
    if (!name.isEmpty())
        Q_EMIT insertText(name);
}

void SchemaPanel::selectTopRows(const QModelIndex &index)
{
    const SchemaObject *o = objectAt(index);
    if (!o || o->kind == SchemaObject::Procedure)
        return;
    // Always uses the qualified name, unlike nameFor, even with a single schema. The 100 must
    // agree with the menu text in showMenu.
    Q_EMIT insertText(SelectTopRowsStatement(mReader.dbmsName(), QualifiedName(*o, mReader.identifierQuote()), 100));
}

void SchemaPanel::copyName(const QModelIndex &index)
{
    const QString name = nameFor(index);
    if (!name.isEmpty())
        QApplication::clipboard()->setText(name);
}

// Gives the names in the reader's order, quoted where needed, such as "id, name". The result is
// empty while the columns have not been read.
QString SchemaPanel::columnList(const QString &objectKey) const
{
    QStringList names;
    if (const QList<SchemaColumn> *columns = mReader.columns(objectKey))
        for (const SchemaColumn &c : *columns)
            names.append(QuoteIdentifierIfNeeded(c.name, mReader.identifierQuote()));
    return names.join(QStringLiteral(", "));
}

void SchemaPanel::copyColumnList(const QModelIndex &index)
{
    const SchemaObject *o = objectAt(index);
    if (!o || o->kind == SchemaObject::Procedure)
        return;
    // Names are enough here, so columns that were read without their keys will do; expanded() is
    // stricter.
    if (mReader.columns(o->key())) {
        QApplication::clipboard()->setText(columnList(o->key()));
        return;
    }
    // Copied when the columns arrive.
    mCopyPending = o->key();
    // Called only after mCopyPending is set: should the answer come within this call, fillColumns
    // must already find the key.
    mReader.loadColumns(*o);
}

void SchemaPanel::showMenu(const QPoint &at)
{
    // Where the point hits no row, the menu is for the current row, if there is one.
    const QModelIndex index = mTree->indexAt(at).isValid() ? mTree->indexAt(at) : mTree->currentIndex();
    if (!index.isValid())
        return;
    const SchemaObject *o = objectAt(index);
    const bool table = o && o->kind != SchemaObject::Procedure;
    QMenu menu(this);
    QAction *top = menu.addAction(QStringLiteral("&Select top 100 rows"));
    top->setEnabled(table);
    QAction *name = menu.addAction(QStringLiteral("Copy &name"));
    name->setEnabled(!nameFor(index).isEmpty());
    QAction *list = menu.addAction(QStringLiteral("Copy &column list"));
    list->setEnabled(table);
    // The menu runs its own event loop, in which a rebuild can delete the row. The persistent
    // index turns invalid then and the choice is dropped. The pointer o must not be used after
    // exec for the same reason; the actions look the object up again.
    const QPersistentModelIndex keep(index);
    QAction *chosen = menu.exec(mTree->viewport()->mapToGlobal(mTree->visualRect(index).center()));
    if (!keep.isValid())
        return;
    // A menu closed without a choice gives null, which matches none of the actions.
    if (chosen == top)
        selectTopRows(keep);
    else if (chosen == name)
        copyName(keep);
    else if (chosen == list)
        copyColumnList(keep);
}

bool SchemaPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Down from the filter box goes to the list.
    if (watched == mFilter && key->key() == Qt::Key_Down) {
        mTree->setFocus();
        // Keeps an existing current row, so coming back from the filter box does not lose the
        // place; otherwise the first visible row is taken.
        if (!mTree->currentIndex().isValid())
            mTree->setCurrentIndex(mProxy->index(0, 0));
        return true;
    }
    // Returning true keeps the key from the tree's own handling, so Enter does the same as a
    // double-click and nothing more.
    if (watched == mTree && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        insertItem(mTree->currentIndex());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cvls
