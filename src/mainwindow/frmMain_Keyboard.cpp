// Moving around the window without the mouse: Ctrl+Tab walks the statement
// tabs, F6 walks the focus between the editor, the tab row and the pane that
// shows. Tab itself stays with the editor, which inserts it.
#include "mainwindow/frmMain.h"

#include "mainwindow/RunController.h"
#include "panes/OutputPanes.h"
#include "panes/StatementTabStrip.h"
#include "ui/ScriptEditor.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTabBar>

namespace cvls {

void frmMain::createKeyboardShortcuts()
{
    const auto add = [this](const QKeySequence &keys, const char *name, auto slot) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QLatin1String(name));
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), "nextTabShortcut", [this] { stepStatementTab(1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), "previousTabShortcut",
        [this] { stepStatementTab(-1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), "previousTabShortcut2",
        [this] { stepStatementTab(-1); });
    add(QKeySequence(Qt::Key_F6), "nextAreaShortcut", [this] { moveFocusArea(true); });
    add(QKeySequence(Qt::SHIFT | Qt::Key_F6), "previousAreaShortcut",
        [this] { moveFocusArea(false); });
}

void frmMain::stepStatementTab(int step)
{
    const int count = mTabs->count();
    if (mOutputHidden || count < 2)
        return;
    const int current = mTabs->selectedIndex();
    // Round the row, as a click on the tab would choose it.
    mTabs->select(((current < 0 ? 0 : current + step) % count + count) % count);
}

QList<QWidget *> frmMain::focusAreas() const
{
    QList<QWidget *> areas{mEditor};
    if (mOutputHidden)
        return areas;
    if (QWidget *runs = mRun->cboRuns(); runs && runs->isVisible())
        areas.append(runs);
    if (mTabs->count() > 0 && mTabs->tabBar()->isVisible())
        areas.append(mTabs->tabBar());
    if (mPanes->lvwData->isVisible())
        areas.append(mPanes->lvwData);
    else if (mPanes->rtbStatement->isVisible())
        areas.append(mPanes->rtbStatement);
    return areas;
}

void frmMain::moveFocusArea(bool forward)
{
    const QList<QWidget *> areas = focusAreas();
    QWidget *focused = focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        if (focused && (areas[i] == focused || areas[i]->isAncestorOf(focused)))
            at = i;
    }
    const qsizetype n = areas.size();
    const qsizetype next = at < 0 ? 0 : ((at + (forward ? 1 : -1)) % n + n) % n;
    // The tab row and the panes take no focus by a click or Tab; F6 gives it.
    areas[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace cvls
