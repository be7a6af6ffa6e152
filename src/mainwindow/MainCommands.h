#pragma once

#include "mainwindow/CommandState.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace cvls {

// The menus and the toolbar of the main window. Menu items are named as in
// the design ("mnuActionParse"); toolbar buttons are found by key ("PARSE").
// The toolbar is built from its full table in order, taking the buttons whose
// commands exist so far; separators appear only between present buttons.
class MainCommands : public QObject
{
    Q_OBJECT
public:
    MainCommands(QMenuBar *menuBar, QToolBar *toolbar, const QSet<QString> &toolbarKeys,
                 QObject *parent = nullptr);

    QAction *menuItem(const QString &name) const { return mMenuItems.value(name); }
    QAction *toolButton(const QString &key) const { return mToolButtons.value(key); }
    QMenu *menu(const QString &name) const { return mMenus.value(name); }
    QToolBar *toolbar() const { return mToolbar; }

    // Sets enabled, checked and pressed states; items not built yet are skipped.
    void apply(const CommandState &state);

Q_SIGNALS:
    void menuItemClicked(const QString &name);
    void toolbarButtonClicked(const QString &key);

private:
    QMenu *addMenu(QMenuBar *bar, const QString &name, const QString &caption);
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption,
                     const QKeySequence &shortcut, bool checkable = false);
    void buildViewMenu(QMenuBar *bar);
    void buildActionMenu(QMenuBar *bar);
    void buildToolbar(const QSet<QString> &keys);

    QToolBar *mToolbar;
    QHash<QString, QMenu *> mMenus;
    QHash<QString, QAction *> mMenuItems;
    QHash<QString, QAction *> mToolButtons;
};

} // namespace cvls
