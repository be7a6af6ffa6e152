// The run history panel: Tools > History shows and hides it; a statement
// taken from it goes into the script at the caret.
#include "history/RunHistory.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/RunController.h"
#include "mainwindow/frmMain.h"
#include "panes/HistoryPanel.h"
#include "ui/ScriptEditor.h"

#include <QAction>
#include <QLineEdit>

namespace cvls {

void frmMain::createHistoryPanel()
{
    mHistoryPanel = new HistoryPanel(RunHistory::DefaultPath(), this);
    addDockWidget(Qt::RightDockWidgetArea, mHistoryPanel);
    // Hidden until asked for: the window looks as it always did.
    mHistoryPanel->hide();
    QAction *item = mCommands->mnuToolsHistory;
    connect(item, &QAction::triggered, this, [this](bool on) {
        mHistoryPanel->setVisible(on);
        if (on) {
            // Rows a cvls-run left are searched directly until indexed.
            if (!mRun->isRunning())
                mRun->openHistory();
            mHistoryPanel->searchBox()->setFocus();
        }
    });
    // Not through this window: the panel is hidden while the window is
    // being destroyed, when it is no longer a frmMain.
    connect(mHistoryPanel, &QDockWidget::visibilityChanged, item, [panel = mHistoryPanel, item] {
        item->setChecked(!panel->isHidden());
    });
    connect(mRun, &RunController::runFinished, mHistoryPanel, [this] {
        if (mHistoryPanel->isVisible())
            mHistoryPanel->refresh();
    });
    connect(mHistoryPanel, &HistoryPanel::insertRequested, this, [this](const QString &statement) {
        if (mRun->isRunning())
            return;
        QTextCursor caret = mEditor->textCursor();
        caret.insertText(statement);
        mEditor->setTextCursor(caret);
        mEditor->setFocus();
    });
}

} // namespace cvls
