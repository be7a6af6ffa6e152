#pragma once

#include "mainwindow/CommandState.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;

namespace cvls {

// The menus and the toolbar of the main window. Every menu item is a member
// named as in the design, so the window connects each one to its command
// directly. Toolbar buttons are found and dispatched by key ("PARSE").
class MainCommands : public QObject
{
    Q_OBJECT
public:
    MainCommands(QMenuBar *menuBar, QToolBar *toolbar, QObject *parent = nullptr);

    QAction *mnuFileNew = nullptr;
    QAction *mnuFileOpen = nullptr;
    QAction *mnuFileSave = nullptr;
    QAction *mnuFileSaveAs = nullptr;
    QAction *mnuFileConnect = nullptr;
    QAction *mnuFileConnectString = nullptr;
    // [0] the hidden separator before the recent files, [1..4] the recent
    // files themselves, hidden until they are filled.
    QAction *mnuFileMRU[5] = {};
    QAction *mnuFileExit = nullptr;
    QAction *mnuEditUndo = nullptr;
    QAction *mnuEditRedo = nullptr;
    QAction *mnuEditCut = nullptr;
    QAction *mnuEditCopy = nullptr;
    QAction *mnuEditPaste = nullptr;
    QAction *mnuEditDelete = nullptr;
    QAction *mnuEditSelectAll = nullptr;
    QAction *mnuEditFind = nullptr;
    QAction *mnuEditFindNext = nullptr;
    QAction *mnuEditFindPrevious = nullptr;
    QAction *mnuEditReplace = nullptr;
    QAction *mnuViewHideOutput = nullptr;
    QAction *mnuViewSQLPane = nullptr;
    QAction *mnuViewGridPane = nullptr;
    QAction *mnuViewMsgPane = nullptr;
    QAction *mnuActionParse = nullptr;
    QAction *mnuActionRun = nullptr;
    QAction *mnuActionRunStatement = nullptr;
    QAction *mnuActionNextFailure = nullptr;
    QAction *mnuActionPreviousFailure = nullptr;
    QAction *mnuToolsOptions = nullptr;
    QAction *mnuToolsHistory = nullptr; // shows and hides the history panel
    QAction *mnuHelpHelp = nullptr;
    QAction *mnuHelpOnline = nullptr;
    QAction *mnuHelpAbout = nullptr;

    // Lookups by object name or key, for tests and tools.
    QAction *menuItem(const QString &name) const { return mMenuItems.value(name); }
    QAction *toolButton(const QString &key) const { return mToolButtons.value(key); }
    QMenu *menu(const QString &name) const { return mMenus.value(name); }
    QToolBar *toolbar() const { return mToolbar; }

    // Sets enabled, checked and pressed states.
    void apply(const CommandState &state);

Q_SIGNALS:
    // A toolbar button was clicked; the window dispatches on the key.
    void toolbarButtonClicked(const QString &key);

private:
    QMenu *addMenu(QMenuBar *bar, const QString &name, const QString &caption);
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption,
                     const QKeySequence &shortcut = {}, bool checkable = false);
    void addSeparator(QMenu *menu, const QString &name);
    void buildFileMenu(QMenuBar *bar);
    void buildEditMenu(QMenuBar *bar);
    void buildViewMenu(QMenuBar *bar);
    void buildActionMenu(QMenuBar *bar);
    void buildToolsMenu(QMenuBar *bar);
    void buildHelpMenu(QMenuBar *bar);
    void buildToolbar();

    QToolBar *mToolbar;
    QHash<QString, QMenu *> mMenus;
    QHash<QString, QAction *> mMenuItems;
    QHash<QString, QAction *> mToolButtons;
    // Toolbar buttons whose state code sets, looked up once.
    QAction *mToolAlwaysOn[4] = {}; // SAVE, COPY, CUT, PASTE
    QAction *mToolNew = nullptr;
    QAction *mToolOpen = nullptr;
    QAction *mToolConnect = nullptr;
    QAction *mToolParse = nullptr;
    QAction *mToolHide = nullptr;
    QAction *mToolPaneSQL = nullptr;
    QAction *mToolPaneData = nullptr;
    QAction *mToolPaneMsg = nullptr;
    QAction *mToolRun = nullptr;
    QAction *mToolRunStatement = nullptr;
};

} // namespace cvls
