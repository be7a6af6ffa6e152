/*
 * Wraps a QTabBar in a widget that also draws the frame below it and can hold a header above it.
 * Both a user's click and select() end in the selected() signal, while mBuilding mutes the bar's
 * own signals during a rebuild. A rebuild runs clear(), addTab() for each tab, finishBuilding(),
 * then select(). Placing and painting both work from tabRowHeight(), so the bar and the frame stay
 * aligned.
 */
#include "panes/StatementTabStrip.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QToolTip>

namespace cvls {

QString PlainTipMarkup(const QString &text)
{
    // Kept as typed, line breaks and blanks included, but long lines wrap
    // instead of running off the screen.
    return QStringLiteral("<p style=\"white-space:pre-wrap; font-family:monospace\">")
        + text.toHtmlEscaped() + QStringLiteral("</p>");
}

namespace {

// Shows a tab's tooltip as plain text: statement text must never be taken
// for markup.
class PlainTipTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    bool event(QEvent *e) override
    {
        // Tooltips are handled here in full and never reach QTabBar, which would hand the raw text
        // to QToolTip, where it could be read as rich text.
        if (e->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(e);
            const int index = tabAt(help->pos());
            const QString tip = index >= 0 ? tabToolTip(index) : QString();
            if (tip.isEmpty()) {
                QToolTip::hideText();
                e->ignore();
            } else {
                // Passing the tab's rectangle makes the tip go away once the mouse leaves that
                // tab.
                QToolTip::showText(help->globalPos(), PlainTipMarkup(tip), this, tabRect(index));
            }
            return true;
        }
        return QTabBar::event(e);
    }
};

} // namespace

StatementTabStrip::StatementTabStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tabs"));
    mBar = new PlainTipTabBar(this);
    mBar->setObjectName(QStringLiteral("tabsRow"));
    mBar->setFocusPolicy(Qt::NoFocus);
    mBar->setExpanding(false);
    mBar->setUsesScrollButtons(true);
    // The line under the tabs is part of the frame drawn in paintEvent, so the bar draws none of
    // its own.
    mBar->setDrawBase(false);
    mBar->setElideMode(Qt::ElideNone);
    mBar->setIconSize(QSize(16, 16));
    // The row's height with a tab in it, also while it is empty.
    mBar->addTab(QIcon(), QStringLiteral("SQL 01"));
    mRowHeight = mBar->sizeHint().height();
    mBar->removeTab(0);
    // Connected after the sample tab is gone, so measuring the row reports nothing.
    connect(mBar, &QTabBar::currentChanged, this, [this](int index) {
        if (!mBuilding && index >= 0)
            Q_EMIT selected(index);
    });
    // A click on the tab that is already selected selects it again, so the
    // caret can go back to its statement.
    connect(mBar, &QTabBar::tabBarClicked, this, [this](int index) {
        // The bar emits tabBarClicked before it changes its current tab, so a click on another tab
        // fails this test and is reported once, through currentChanged. Other mouse buttons emit
        // it too, hence the button check.
        if (!mBuilding && index >= 0 && index == mBar->currentIndex()
            && (QGuiApplication::mouseButtons() & Qt::LeftButton))
            Q_EMIT selected(index);
    });
}

void StatementTabStrip::clear()
{
    mBuilding = true;
    // Hidden, the bar defers its layout to the end instead of redoing it per tab.
    mBar->hide();
    while (mBar->count() > 0)
        mBar->removeTab(mBar->count() - 1);
}

void StatementTabStrip::addTab(const QString &key, const QString &caption, const QIcon &icon,
                               const QString &toolTip)
{
    // The old value is put back instead of false, so adding a tab in the middle of a rebuild does
    // not end the silence. Outside a rebuild it is needed as well: the first tab added to an empty
    // bar becomes current and would be reported.
    const bool wasBuilding = mBuilding;
    mBuilding = true;
    const int index = mBar->addTab(icon, caption);
    mBar->setTabData(index, key);
    if (!toolTip.isEmpty())
        mBar->setTabToolTip(index, toolTip);
    mBuilding = wasBuilding;
}

void StatementTabStrip::finishBuilding()
{
    // The tab that became current while building has not been reported; a select() after this does
    // that, even for the same index.
    mBuilding = false;
    mBar->show();
    placeRow();
}

void StatementTabStrip::setHeader(QWidget *header)
{
    mHeader = header;
    if (mHeader)
        mHeader->setParent(this);
    placeRow();
}

int StatementTabStrip::headerHeight() const
{
    // isHidden() rather than isVisible(), so the header already counts before the strip itself is
    // on screen.
    return mHeader && !mHeader->isHidden() ? mHeader->sizeHint().height() : 0;
}

void StatementTabStrip::placeRow()
{
    const int top = headerHeight();
    if (top > 0)
        mHeader->setGeometry(0, 0, width(), top);
    // tabRowHeight() includes the header, so it is taken off again: with a header of 30 and a row
    // of 26, the bar starts at 30 and is 26 high.
    mBar->setGeometry(0, top, width(), tabRowHeight() - top);
}

int StatementTabStrip::count() const
{
    return mBar->count();
}

int StatementTabStrip::selectedIndex() const
{
    return mBar->currentIndex();
}

void StatementTabStrip::select(int index)
{
    if (index < 0 || index >= mBar->count())
        return;
    // QTabBar emits nothing when the current index is set again, so that case is reported here;
    // otherwise currentChanged does it.
    if (mBar->currentIndex() == index)
        Q_EMIT selected(index);
    else
        mBar->setCurrentIndex(index);
}

QString StatementTabStrip::key(int index) const
{
    return index >= 0 && index < mBar->count() ? mBar->tabData(index).toString() : QString();
}

QString StatementTabStrip::caption(int index) const
{
    return mBar->tabText(index);
}

QString StatementTabStrip::toolTip(int index) const
{
    return mBar->tabToolTip(index);
}

QIcon StatementTabStrip::icon(int index) const
{
    return mBar->tabIcon(index);
}

int StatementTabStrip::tabRowHeight() const
{
    // The height measured in the constructor is the minimum, so the panes do not jump when the
    // last tab goes.
    return headerHeight() + std::max(mRowHeight, mBar->count() > 0 ? mBar->sizeHint().height() : 0);
}

void StatementTabStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts one pixel inside the tab row, so the tabs overlap its top edge. With a row
    // of 26 in a height of 300, it begins at 25 and is 275 high.
    frame.rect = QRect(0, tabRowHeight() - 1, width(), height() - tabRowHeight() + 1);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = mBar->sizeHint();
    frame.tabBarRect = mBar->geometry();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
}

void StatementTabStrip::resizeEvent(QResizeEvent *)
{
    placeRow();
}

void StatementTabStrip::setIcon(int index, const QIcon &icon)
{
    mBar->setTabIcon(index, icon);
}

} // namespace cvls
