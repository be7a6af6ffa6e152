#include "mainwindow/SplitterBar.h"

#include <QMouseEvent>

namespace cvls {

SplitterBar::SplitterBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picSeperator"));
    setCursor(Qt::SizeVerCursor);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::NoFocus);
}

void SplitterBar::mousePressEvent(QMouseEvent *event)
{
    // Any button starts a drag; Qt keeps sending moves to the pressed widget.
    Q_EMIT buttonDown();
    event->accept();
}

void SplitterBar::mouseMoveEvent(QMouseEvent *event)
{
    Q_EMIT mouseMoved(event->position().y());
    event->accept();
}

void SplitterBar::mouseReleaseEvent(QMouseEvent *event)
{
    Q_EMIT buttonUp();
    event->accept();
}

} // namespace cvls
