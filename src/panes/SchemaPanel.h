#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QModelIndex;
class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;

namespace cvls {

class CatalogReader;
struct SchemaObject;

// The tables, views and procedures of the open connection, grouped by
// schema (or catalog) where the driver has them; a table opens to its
// columns, read when it is first opened. Shows what the catalog reader has
// and follows it; never calls the database itself.
class SchemaPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SchemaPanel(CatalogReader &reader, QWidget *parent = nullptr);

    QLineEdit *filterBox() const { return mFilter; }
    QTreeView *tree() const { return mTree; }
    QToolButton *refreshButton() const { return mRefresh; }
    QLabel *statusLabel() const { return mStatus; }

    // The context menu's commands on the row at index of the tree's model;
    // public for the keyboard and the tests.
    void insertItem(const QModelIndex &index);
    void selectTopRows(const QModelIndex &index);
    void copyName(const QModelIndex &index);
    void copyColumnList(const QModelIndex &index);
    // The name as it goes into the editor (quoted when needed).
    QString nameFor(const QModelIndex &index) const;

Q_SIGNALS:
    // Text for the editor, at the caret.
    void insertText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void showState();
    void fillColumns(const QString &objectKey);
    void expanded(const QModelIndex &index);
    void showMenu(const QPoint &at);
    const SchemaObject *objectAt(const QModelIndex &index) const;
    QString columnList(const QString &objectKey) const;

    CatalogReader &mReader;
    QLineEdit *mFilter = nullptr;
    QToolButton *mRefresh = nullptr;
    QLabel *mStatus = nullptr;
    QTreeView *mTree = nullptr;
    QStandardItemModel *mModel = nullptr;
    QSortFilterProxyModel *mProxy = nullptr;
    QHash<QString, QStandardItem *> mItems; // object key -> its row
    bool mQualify = false;                   // names with their schema
    QString mCopyPending;                    // copy the column list of this object once read
};

} // namespace cvls
