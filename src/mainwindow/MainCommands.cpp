#include "mainwindow/MainCommands.h"

#include "ui/Icons.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace cvls {

namespace {

struct ToolbarEntry
{
    const char *key; // nullptr: a separator
    const char *image;
    bool check;
    const char *tip;
};

// Left to right, as the toolbar shows them once every command exists.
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
    {nullptr, nullptr, false, nullptr},
    {"HIDE", "HIDE", true, "Do not display output panels  F4"},
    {"PANESQL", "SQL", true, "Flip to SQL panel  F9"},
    {"PANEDATA", "GRID", true, "Flip to data panel  F11"},
    {"PANEMSG", "MSG", true, "Flip to message panel  F12"},
    {nullptr, nullptr, false, nullptr},
    {"HELP", "HELP", false, "Open online help"},
};

} // namespace

MainCommands::MainCommands(QMenuBar *menuBar, QToolBar *toolbar, const QSet<QString> &toolbarKeys,
                           QObject *parent)
    : QObject(parent), mToolbar(toolbar)
{
    // File and Edit come before View, Tools and Help after Action.
    buildViewMenu(menuBar);
    buildActionMenu(menuBar);
    buildToolbar(toolbarKeys);
}

QMenu *MainCommands::addMenu(QMenuBar *bar, const QString &name, const QString &caption)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(name);
    mMenus.insert(name, menu);
    return menu;
}

QAction *MainCommands::addItem(QMenu *menu, const QString &name, const QString &caption,
                               const QKeySequence &shortcut, bool checkable)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [this, name] { Q_EMIT menuItemClicked(name); });
    mMenuItems.insert(name, a);
    return a;
}

void MainCommands::buildViewMenu(QMenuBar *bar)
{
    QMenu *m = addMenu(bar, QStringLiteral("mnuView"), QStringLiteral("&View"));
    addItem(m, QStringLiteral("mnuViewHideOutput"), QStringLiteral("&Hide Output Pane"),
            QKeySequence(Qt::Key_F4), true);
    m->addSeparator()->setObjectName(QStringLiteral("mnuViewSep"));
    addItem(m, QStringLiteral("mnuViewSQLPane"), QStringLiteral("Display SQL Pane"),
            QKeySequence(Qt::Key_F9), true);
    addItem(m, QStringLiteral("mnuViewGridPane"), QStringLiteral("Display Data Pane"),
            QKeySequence(Qt::Key_F11), true);
    addItem(m, QStringLiteral("mnuViewMsgPane"), QStringLiteral("Display Message Pane"),
            QKeySequence(Qt::Key_F12), true);
}

void MainCommands::buildActionMenu(QMenuBar *bar)
{
    QMenu *m = addMenu(bar, QStringLiteral("mnuAction"), QStringLiteral("&Action"));
    addItem(m, QStringLiteral("mnuActionParse"), QStringLiteral("&Parse"),
            QKeySequence(Qt::Key_F8));
    addItem(m, QStringLiteral("mnuActionRun"), QStringLiteral("&Run"), QKeySequence(Qt::Key_F5));
}

void MainCommands::buildToolbar(const QSet<QString> &keys)
{
    mToolbar->setObjectName(QStringLiteral("Toolbar1"));
    mToolbar->setMovable(false);
    mToolbar->setFloatable(false);
    mToolbar->setIconSize(QSize(16, 16));
    mToolbar->setFocusPolicy(Qt::NoFocus);
    bool separatorDue = false;
    for (const ToolbarEntry &e : kToolbar) {
        if (!e.key) {
            separatorDue = !mToolButtons.isEmpty();
            continue;
        }
        const QString key = QString::fromLatin1(e.key);
        if (!keys.contains(key))
            continue;
        if (separatorDue)
            mToolbar->addSeparator();
        separatorDue = false;
        QAction *a = mToolbar->addAction(ToolbarImage(QString::fromLatin1(e.image)), QString());
        a->setObjectName(QStringLiteral("tb") + key);
        a->setData(key);
        a->setToolTip(QString::fromLatin1(e.tip));
        a->setCheckable(e.check);
        connect(a, &QAction::triggered, this, [this, key] { Q_EMIT toolbarButtonClicked(key); });
        mToolButtons.insert(key, a);
    }
}

void MainCommands::apply(const CommandState &s)
{
    const auto enable = [this](const char *name, bool on) {
        if (QAction *a = mMenuItems.value(QString::fromLatin1(name)))
            a->setEnabled(on);
    };
    const auto check = [](QAction *a, bool on) {
        if (a)
            a->setChecked(on);
    };
    for (const char *name : {"mnuFileNew", "mnuFileOpen"})
        enable(name, true);
    enable("mnuFileSave", s.mnuFileSave);
    enable("mnuFileSaveAs", s.mnuFileSaveAs);
    enable("mnuEditCopy", s.mnuEditCopy);
    enable("mnuEditCut", s.mnuEditCut);
    enable("mnuEditPaste", s.mnuEditPaste);
    check(menuItem(QStringLiteral("mnuViewHideOutput")), s.mnuViewHideOutput);
    check(menuItem(QStringLiteral("mnuViewSQLPane")), s.mnuViewSQLPane);
    check(menuItem(QStringLiteral("mnuViewGridPane")), s.mnuViewGridPane);
    check(menuItem(QStringLiteral("mnuViewMsgPane")), s.mnuViewMsgPane);
    enable("mnuActionRun", s.mnuActionRun);
    enable("mnuActionParse", s.mnuActionParse);
    for (const char *key : {"NEW", "OPEN", "SAVE", "COPY", "CUT", "PASTE"})
        if (QAction *a = toolButton(QString::fromLatin1(key)))
            a->setEnabled(true);
    check(toolButton(QStringLiteral("HIDE")), s.toolHide);
    check(toolButton(QStringLiteral("PANESQL")), s.toolPaneSQL);
    check(toolButton(QStringLiteral("PANEDATA")), s.toolPaneData);
    check(toolButton(QStringLiteral("PANEMSG")), s.toolPaneMsg);
    if (QAction *run = toolButton(QStringLiteral("RUN")))
        run->setEnabled(s.toolRun);
}

} // namespace cvls
