#include "mainwindow/SplitterBar.h"

#include <QMouseEvent>

#include <algorithm>

namespace cvls {

SplitterBar::SplitterBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picSeperator"));
    setCursor(Qt::SizeVerCursor);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::NoFocus);
}

void SplitterBar::place(const QRect &bar, const QRect &grab)
{
    mBar = bar;
    setGeometry(grab.united(bar));
}

double SplitterBar::barY(double widgetY) const
{
    return widgetY + (y() - mBar.y());
}

void SplitterBar::mousePressEvent(QMouseEvent *event)
{
    // Any button starts a drag; Qt keeps sending moves to the pressed widget.
    // Pressed beside the bar, the drag acts as if pressed on its nearest
    // edge, so the bar does not jump to the pointer.
    const double y = barY(event->position().y());
    mPressCorrection = y - std::clamp(y, 0.0, double(std::max(0, mBar.height() - 1)));
    Q_EMIT buttonDown();
    event->accept();
}

void SplitterBar::mouseMoveEvent(QMouseEvent *event)
{
    Q_EMIT mouseMoved(barY(event->position().y()) - mPressCorrection);
    event->accept();
}

void SplitterBar::mouseReleaseEvent(QMouseEvent *event)
{
    Q_EMIT buttonUp();
    event->accept();
}

} // namespace cvls
