// The main window's geometry, splitter and view commands, and the command state.
#include "mainwindow/frmMain.h"

#include "documents/PathParts.h"
#include "mainwindow/CommandState.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/SplitterBar.h"
#include "panes/OutputPanes.h"
#include "panes/StatementTabStrip.h"
#include "settings/clsAppOptions.h"
#include "ui/ScriptEditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace cvls {

// ---- Layout ---------------------------------------------------------------

LayoutMetrics frmMain::layoutMetrics() const
{
    // The layout counts in twips and Qt in pixels, so each size is converted here. The status
    // bar's height comes from its size hint, not its geometry, so it does not matter whether the
    // bar has been placed yet.
    LayoutMetrics m;
    m.ScaleWidth = pixelsToTwips(mClient->width());
    m.ScaleHeight = pixelsToTwips(mClient->height());
    m.StatusBarHeight = pixelsToTwips(mStatusBar->sizeHint().height());
    m.TabRowHeight = pixelsToTwips(mTabs->tabRowHeight());
    m.Minimized = isMinimized();
    return m;
}

void frmMain::placeDockedBars()
{
    const int toolbarHeight = mToolbar->sizeHint().height();
    const int statusHeight = mStatusBar->sizeHint().height();
    mToolbar->setGeometry(0, 0, mClient->width(), toolbarHeight);
    mStatusBar->setGeometry(0, mClient->height() - statusHeight, mClient->width(), statusHeight);
}

// Computes the rectangles into mGeometry, then moves the widgets to them, then refreshes the
// commands. A minimized window is left alone and keeps its last layout.
void frmMain::ArrangePanes(ArrangeReason reason)
{
    if (isMinimized())
        return;
    // The cvls:: is needed: without it the name would find this member, which takes only a reason.
    cvls::ArrangePanes(mGeometry, layoutMetrics(), mOutputHidden, reason);
    applyGeometry();
    RefreshCommandState();
}

void frmMain::applyGeometry()
{
    const auto pixels = [](const TwipRect &r) {
        // A width or height that comes out negative becomes 0, so no widget is given a negative
        // size.
        return QRect(twipsToPixels(r.Left), twipsToPixels(r.Top),
                     std::max(0, twipsToPixels(r.Width)), std::max(0, twipsToPixels(r.Height)));
    };
    const auto place = [&](QWidget *w, const TwipRect &r) { w->setGeometry(pixels(r)); };
    place(mEditor, mGeometry.rtbSQLScript);
    place(mTabs, mGeometry.tabs);
    // The bar takes the mouse over the whole gap between editor and tab strip.
    const QRect bar = pixels(mGeometry.picSeperator);
    // QRect::bottom() is the last row inside, hence the +1 and -1 here and the +1 in the height.
    // With the bar between an editor ending at row 299 and tabs starting at 306, the grab area is
    // rows 300 to 305, 6 high.
    const int grabTop = std::min(bar.top(), mEditor->geometry().bottom() + 1);
    const int grabBottom = std::max(bar.bottom(), mTabs->geometry().top() - 1);
    mSplitter->place(bar, QRect(bar.left(), grabTop, bar.width(), grabBottom - grabTop + 1));
    place(mPanes, mGeometry.Frame1);
    place(mPanes->rtbStatement, mGeometry.rtbStatement);
    mPanes->placeGrid(pixels(mGeometry.lvwData));
    // The editor is not in this list: it shows with or without the output.
    for (QWidget *w : {static_cast<QWidget *>(mSplitter), static_cast<QWidget *>(mTabs),
                       static_cast<QWidget *>(mPanes)})
        w->setVisible(mGeometry.OutputVisible);
}

void frmMain::picSeperator_MouseDown()
{
    mDragging = true;
}

void frmMain::picSeperator_MouseMove(double yPixels)
{
    if (!mDragging)
        return;
    const LayoutMetrics m = layoutMetrics();
    const int buttonHeight = pixelsToTwips(mPanes->radGrid->height());
    mGeometry.picSeperator.Top = SplitterDragTop(mGeometry.picSeperator.Top,
                                                 yPixels * kTwipsPerPixel, buttonHeight,
                                                 LayoutBottom(m));
    // Kept as a share of the height: a top of 3000 in 6000 twips is stored as 0.5. The check
    // avoids a division by zero.
    if (m.ScaleHeight > 0)
        mOptions.setDividorPosition(float(mGeometry.picSeperator.Top) / float(m.ScaleHeight));
    ArrangePanes(ArrangeReason::Splitter);
}

void frmMain::picSeperator_MouseUp()
{
    mDragging = false;
}

// ---- View commands and command state ---------------------------------------

void frmMain::mnuViewHideOutput_Click()
{
    // Flipped first: the check mark and ArrangePanes both read the new value.
    mOutputHidden = !mOutputHidden;
    mCommands->menuItem(QStringLiteral("mnuViewHideOutput"))->setChecked(mOutputHidden);
    ArrangePanes(ArrangeReason::Full);
}

void frmMain::showPane(int32_t pane)
{
    mOutputHidden = false;
    mCommands->menuItem(QStringLiteral("mnuViewHideOutput"))->setChecked(false);
    QToolButton *button = mPanes->button(pane);
    // setChecked() does not emit clicked(), so the handler is called by hand. A pane already
    // chosen is not filled again.
    if (!button->isChecked()) {
        button->setChecked(true);
        mRun->PaneButton_Click(pane);
    }
    ArrangePanes(ArrangeReason::Full);
}

void frmMain::showOutput()
{
    mOutputHidden = false;
    ArrangePanes(ArrangeReason::Full);
}

void frmMain::mnuViewSQLPane_Click()
{
    showPane(opSQL);
}

void frmMain::mnuViewGridPane_Click()
{
    showPane(opData);
}

void frmMain::mnuViewMsgPane_Click()
{
    showPane(opMessage);
}

} // namespace cvls
