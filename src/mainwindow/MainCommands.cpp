/*
 * Builds the main window's menus and toolbar and later sets their enabled and checked states from
 * a CommandState. The constructor creates every action, so apply() can use the stored pointers
 * without checking them. Menu items and toolbar buttons are separate actions even for the same
 * command, which is why apply() sets both. A toolbar click leaves here as toolbarButtonClicked()
 * with the button's key; the menu actions are not connected to anything here.
 */
#include "mainwindow/MainCommands.h"

#include "ui/Icons.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace cvls {

namespace {

// One toolbar position. The table is walked in order, so moving a row moves its button.
struct ToolbarEntry
{
    // Names the button in the code: it becomes the action's data, the argument of the click signal
    // and, after "tb", the object name.
    const char *key; // nullptr: a separator
    // Passed to ToolbarImage(); it can differ from the key, as PANESQL uses the image SQL.
    const char *image;
    // True for the buttons that stay pressed, whose state apply() sets with setChecked().
    bool check;
    // Key names in a tip are only text. The shortcuts belong to the menu items, so changing one
    // there means changing the tip here too.
    const char *tip;
};

// Left to right.
constexpr ToolbarEntry kToolbar[] = {
    {"NEW", "NEW", false, "Open new SQL file"},
    {"OPEN", "OPEN", false, "Open existing SQL file"},
    {"SAVE", "SAVE", false, "Save currently open SQL file"},
    {nullptr, nullptr, false, nullptr},
    {"CUT", "CUT", false, "Cut highlighted text to clipboard"},
    {"COPY", "COPY", false, "Copy text to the clipboard"},
    {"PASTE", "PASTE", false, "Paste clipboard text"},
    {nullptr, nullptr, false, nullptr},
    {"FIND", "FIND", false, "Search for text  F3"},
    {nullptr, nullptr, false, nullptr},
    {"CONNECT", "CONNECT", false, "Connect to database  F2"},
    {"PARSE", "PARSE", false, "Parse text into individual statements  F8"},
    {"RUN", "RUN", false, "Execute statements  F5"},
    {"RUNSTATEMENT", "RUNSTATEMENT", false, "Execute the statement at the caret  Ctrl+Enter"},
    {nullptr, nullptr, false, nullptr},
    {"HIDE", "HIDE", true, "Do not display output panels  F4"},
    {"PANESQL", "SQL", true, "Flip to SQL panel  F9"},
    {"PANEDATA", "GRID", true, "Flip to data panel  F11"},
    {"PANEMSG", "MSG", true, "Flip to message panel  F12"},
    {nullptr, nullptr, false, nullptr},
    {"HELP", "HELP", false, "Open online help"},
};

// Reads the bytes as Latin-1, so captions and tips with characters beyond that set need another
// way in.
QString str(const char *s)
{
    return QString::fromLatin1(s);
}

} // namespace

MainCommands::MainCommands(QMenuBar *menuBar, QToolBar *toolbar, QObject *parent)
    : QObject(parent), mToolbar(toolbar)
{
    buildFileMenu(menuBar);
    buildEditMenu(menuBar);
    buildViewMenu(menuBar);
    buildActionMenu(menuBar);
    buildToolsMenu(menuBar);
    buildHelpMenu(menuBar);
    buildToolbar();
}

QMenu *MainCommands::addMenu(QMenuBar *bar, const QString &name, const QString &caption)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(name);
    // Filed under its object name; a second menu with the same name would replace this entry.
    mMenus.insert(name, menu);
    return menu;
}

QAction *MainCommands::addItem(QMenu *menu, const QString &name, const QString &caption,
                               const QKeySequence &shortcut, bool checkable)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    // An empty sequence leaves the item without a shortcut. Two enabled items of the window with
    // the same key make it ambiguous for Qt, and then neither is triggered, so a new shortcut must
    // be unique across all the menus.
    a->setShortcut(shortcut);
    // The key works wherever the focus is in the window, with the menu closed. A disabled action
    // does not react to its shortcut, so apply() switches the key off together with the item.
    a->setShortcutContext(Qt::WindowShortcut);
    a->setCheckable(checkable);
    mMenuItems.insert(name, a);
    return a;
}

void MainCommands::addSeparator(QMenu *menu, const QString &name)
{
    QAction *a = menu->addSeparator();
    a->setObjectName(name);
    // Named separators are filed with the real items, so code that walks mMenuItems meets both.
    mMenuItems.insert(name, a);
}

void MainCommands::buildFileMenu(QMenuBar *bar)
{
    QMenu *m = addMenu(bar, str("mnuFile"), str("&File"));
    mnuFileNew = addItem(m, str("mnuFileNew"), str("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFileOpen =
        addItem(m, str("mnuFileOpen"), str("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFileSave = addItem(m, str("mnuFileSave"), str("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSaveAs = addItem(m, str("mnuFileSaveAs"), str("Save &As..."));
    addSeparator(m, str("mnuFileSep"));
    mnuFileConnect = addItem(m, str("mnuFileConnect"), str("&Connect..."), QKeySequence(Qt::Key_F2));
    mnuFileConnectString =
        addItem(m, str("mnuFileConnectString"), str("C&urrent Connect String"));
    // Index 0 is the separator above the recent files and 1 to 4 are the files themselves. It is
    // made directly on the menu and so, unlike the other separators, is not entered in mMenuItems.
    mnuFileMRU[0] = m->addSeparator();
    mnuFileMRU[0]->setObjectName(str("mnuFileMRU0"));
    mnuFileMRU[0]->setVisible(false);
    for (int i = 1; i <= 4; ++i) {
        mnuFileMRU[i] = addItem(m, QStringLiteral("mnuFileMRU%1").arg(i), QString());
        // The four places exist from the start, without a caption and hidden, so the menu order
        // stays fixed. Whoever fills one has to set its text and show it, and show the separator
        // as well.
        mnuFileMRU[i]->setVisible(false);
    }
    addSeparator(m, str("mnuFileSep2"));
    mnuFileExit = addItem(m, str("mnuFileExit"), str("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void MainCommands::buildEditMenu(QMenuBar *bar)
{
    QMenu *m = addMenu(bar, str("mnuEdit"), str("&Edit"));
    mnuEditUndo = addItem(m, str("mnuEditUndo"), str("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuEditRedo = addItem(m, str("mnuEditRedo"), str("&Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y));
    // setShortcuts() replaces the key given to addItem(), so Ctrl+Y has to be listed again. The
    // first in the list is the one the menu displays.
    mnuEditRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    addSeparator(m, str("mnuEditSepUndo"));
    mnuEditCut = addItem(m, str("mnuEditCut"), str("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuEditCopy = addItem(m, str("mnuEditCopy"), str("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditPaste =
        addItem(m, str("mnuEditPaste"), str("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_P));
    // A window-wide Delete key: while this action is enabled, Qt offers the key to the focused
    // widget first and triggers the action if that widget does not claim it.
    mnuEditDelete = addItem(m, str("mnuEditDelete"), str("&Delete"), QKeySequence(Qt::Key_Delete));
    addSeparator(m, str("mnuEditSep"));
    mnuEditSelectAll = addItem(m, str("mnuEditSelectAll"), str("Select &All"),
                               QKeySequence(Qt::CTRL | Qt::Key_A));
    addSeparator(m, str("mnuEditSep2"));
    mnuEditFind = addItem(m, str("mnuEditFind"), str("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuEditFindNext =
        addItem(m, str("mnuEditFindNext"), str("Find &Next"), QKeySequence(Qt::Key_F3));
    mnuEditFindPrevious = addItem(m, str("mnuEditFindPrevious"), str("Find Pre&vious"),
                                  QKeySequence(Qt::SHIFT | Qt::Key_F3));
    mnuEditReplace =
        addItem(m, str("mnuEditReplace"), str("R&eplace..."), QKeySequence(Qt::CTRL | Qt::Key_H));
}

void MainCommands::buildViewMenu(QMenuBar *bar)
{
    QMenu *m = addMenu(bar, str("mnuView"), str("&View"));
    // The last argument makes the item checkable. A click flips the mark by itself before the
    // handler runs, and the next apply() puts it back to what the state says.
    mnuViewHideOutput = addItem(m, str("mnuViewHideOutput"), str("&Hide Output Pane"),
                                QKeySequence(Qt::Key_F4), true);
    addSeparator(m, str("mnuViewSep"));
    // The three pane items are checkable but not in an exclusive group; that at most one is marked
    // comes from ComputeCommandState(), which compares each with the one selected pane.
    mnuViewSQLPane = addItem(m, str("mnuViewSQLPane"), str("Display SQL Pane"),
                             QKeySequence(Qt::Key_F9), true);
    mnuViewGridPane = addItem(m, str("mnuViewGridPane"), str("Display Data Pane"),
                              QKeySequence(Qt::Key_F11), true);
    mnuViewMsgPane = addItem(m, str("mnuViewMsgPane"), str("Display Message Pane"),
                             QKeySequence(Qt::Key_F12), true);
}

void MainCommands::buildActionMenu(QMenuBar *bar)
{
    QMenu *m = addMenu(bar, str("mnuAction"), str("&Action"));
    mnuActionParse = addItem(m, str("mnuActionParse"), str("&Parse"), QKeySequence(Qt::Key_F8));
    mnuActionRun = addItem(m, str("mnuActionRun"), str("&Run"), QKeySequence(Qt::Key_F5));
    mnuActionRunStatement = addItem(m, str("mnuActionRunStatement"), str("Run &Statement"),
                                    QKeySequence(Qt::CTRL | Qt::Key_Return));
    // The keypad's Enter as well.
    mnuActionRunStatement->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    addSeparator(m, str("mnuActionSep"));
    // This item and the next are enabled together, when the last run left failures and no run is
    // going on.
    mnuActionNextFailure = addItem(m, str("mnuActionNextFailure"), str("&Next Failure"),
                                   QKeySequence(Qt::Key_F7));
    mnuActionPreviousFailure = addItem(m, str("mnuActionPreviousFailure"),
                                       str("Pre&vious Failure"), QKeySequence(Qt::SHIFT | Qt::Key_F7));
}

void MainCommands::buildToolsMenu(QMenuBar *bar)
{
    QMenu *m = addMenu(bar, str("mnuTools"), str("&Tools"));
    mnuToolsOptions = addItem(m, str("mnuToolsOptions"), str("&Options..."));
    // The empty braces stand for no shortcut and are needed to reach the checkable argument.
    // apply() does not touch this mark, so whoever shows or hides the history has to keep it
    // right.
    mnuToolsHistory = addItem(m, str("mnuToolsHistory"), str("&History"), {}, true);
}

void MainCommands::buildHelpMenu(QMenuBar *bar)
{
    QMenu *m = addMenu(bar, str("mnuHelp"), str("&Help"));
    mnuHelpHelp = addItem(m, str("mnuHelpHelp"), str("&Help"), QKeySequence(Qt::Key_F1));
    addSeparator(m, str("mnuHelpSep"));
    mnuHelpOnline = addItem(m, str("mnuHelpOnline"), str("Pellandine &Online"));
    addSeparator(m, str("mnuHelpSep2"));
    mnuHelpAbout = addItem(m, str("mnuHelpAbout"), str("&About..."));
}

void MainCommands::buildToolbar()
{
    // QMainWindow::saveState() and restoreState() identify a toolbar by its object name, so a
    // changed name would no longer match a saved state.
    mToolbar->setObjectName(str("Toolbar1"));
    mToolbar->setMovable(false);
    mToolbar->setFloatable(false);
    mToolbar->setIconSize(QSize(16, 16));
    mToolbar->setFocusPolicy(Qt::NoFocus);
    for (const ToolbarEntry &e : kToolbar) {
        if (!e.key) {
            mToolbar->addSeparator();
            continue;
        }
        // Made once per button and captured by value below, because the connection outlives this
        // loop.
        const QString key = str(e.key);
        // No text, only the image: the tip set below is what tells the user what the button does.
        QAction *a = mToolbar->addAction(ToolbarImage(str(e.image)), QString());
        a->setObjectName(QStringLiteral("tb") + key);
        a->setData(key);
        a->setToolTip(str(e.tip));
        a->setCheckable(e.check);
        // triggered comes from a user's click, not from setChecked(), so apply() can press and
        // release buttons without sending click signals back.
        connect(a, &QAction::triggered, this, [this, key] { Q_EMIT toolbarButtonClicked(key); });
        mToolButtons.insert(key, a);
    }
    // The count of 4 in the loop below has to follow this list. FIND and HELP are not fetched,
    // since apply() does not change them.
    const char *alwaysOn[] = {"SAVE", "COPY", "CUT", "PASTE"};
    for (int i = 0; i < 4; ++i)
        mToolAlwaysOn[i] = toolButton(str(alwaysOn[i]));
    mToolNew = toolButton(str("NEW"));
    mToolOpen = toolButton(str("OPEN"));
    mToolConnect = toolButton(str("CONNECT"));
    mToolParse = toolButton(str("PARSE"));
    mToolHide = toolButton(str("HIDE"));
    mToolPaneSQL = toolButton(str("PANESQL"));
    mToolPaneData = toolButton(str("PANEDATA"));
    mToolPaneMsg = toolButton(str("PANEMSG"));
    mToolRun = toolButton(str("RUN"));
    mToolRunStatement = toolButton(str("RUNSTATEMENT"));
}

// Copies the flags onto the actions and decides nothing itself. A new flag needs a line here as
// well as one in ComputeCommandState(), or the action keeps the state it was built with.
void MainCommands::apply(const CommandState &s)
{
    // Rows in the order the later ones rely on.
    mnuFileNew->setEnabled(s.mnuFileNew);
    // Starts at 1 because entry 0 is the separator. One flag serves all four files; whether each
    // is visible is a separate matter and stays as it is.
    for (int i = 1; i <= 4; ++i)
        mnuFileMRU[i]->setEnabled(s.mnuFileMRU);
    mnuFileOpen->setEnabled(s.mnuFileOpen);
    mnuFileConnect->setEnabled(s.mnuFileConnect);
    mnuFileConnectString->setEnabled(s.mnuFileConnectString);
    mnuToolsOptions->setEnabled(s.mnuToolsOptions);
    mnuFileSave->setEnabled(s.mnuFileSave);
    mnuFileSaveAs->setEnabled(s.mnuFileSaveAs);
    mnuEditCopy->setEnabled(s.mnuEditCopy);
    mnuEditCut->setEnabled(s.mnuEditCut);
    mnuEditPaste->setEnabled(s.mnuEditPaste);
    mnuEditUndo->setEnabled(s.mnuEditUndo);
    mnuEditRedo->setEnabled(s.mnuEditRedo);
    // From here to the message pane the flags are check marks, not enabled states: these items can
    // be chosen at any time, also during a run.
    mnuViewHideOutput->setChecked(s.mnuViewHideOutput);
    mnuViewSQLPane->setChecked(s.mnuViewSQLPane);
    mnuViewGridPane->setChecked(s.mnuViewGridPane);
    mnuViewMsgPane->setChecked(s.mnuViewMsgPane);
    mnuActionRun->setEnabled(s.mnuActionRun);
    mnuActionParse->setEnabled(s.mnuActionParse);
    // These four stay enabled even when their menu items are off, so a click on SAVE or PASTE can
    // arrive with nothing to save or paste, and the receiver of toolbarButtonClicked() has to cope
    // with that.
    for (QAction *a : mToolAlwaysOn)
        a->setEnabled(true);
    mToolNew->setEnabled(s.toolNew);
    mToolOpen->setEnabled(s.toolOpen);
    mToolConnect->setEnabled(s.toolConnect);
    mToolParse->setEnabled(s.toolParse);
    // The four output buttons follow the same pattern as their menu items: pressed or not, but not
    // disabled.
    mToolHide->setChecked(s.toolHide);
    mToolPaneSQL->setChecked(s.toolPaneSQL);
    mToolPaneData->setChecked(s.toolPaneData);
    mToolPaneMsg->setChecked(s.toolPaneMsg);
    mToolRun->setEnabled(s.toolRun);
    mnuActionRunStatement->setEnabled(s.mnuActionRunStatement);
    mnuActionNextFailure->setEnabled(s.mnuActionNextFailure);
    mnuActionPreviousFailure->setEnabled(s.mnuActionPreviousFailure);
    // Carries the same value as the menu item's flag, so the button and Ctrl+Enter go on and off
    // together.
    mToolRunStatement->setEnabled(s.toolRunStatement);
}

} // namespace cvls
